/*
 * Holds a PagepullSettings record in a function-local static, built on the first call.
 */
#include "pagepull/settings.h"

PagepullSettings& Settings() {
    static PagepullSettings settings;
    return settings;
}
