/*
 * Holds the run's single settings record, built on the first call.
 */
#include "tabrex/settings/settings.h"

TransferSettings& Settings() {
    static TransferSettings settings;
    return settings;
}
