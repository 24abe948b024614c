/*
 * Holds the one TransferSettings record, built with its defaults on first use.
 */
#include "tabrex/settings.h"

TransferSettings& Settings() {
    static TransferSettings settings;
    return settings;
}
