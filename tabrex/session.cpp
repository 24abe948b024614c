/*
 * Holds the one EngineSession, built on the first call to Session().
 */
#include "tabrex/session.h"

EngineSession& Session() {
    static EngineSession session;
    return session;
}
