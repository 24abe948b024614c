/*
 * Compares the end of the output name with the table's suffixes in order, ignoring case, and falls
 * back to the first entry, also for null.
 */
#include "chartle/canvas/output_format.h"

#include <strings.h>

#include <cstring>

ImageFormat FormatForOutput(const char* path) {
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    for (const OutputFormat& entry : kOutputFormats) {
        if (entry.suffix == nullptr) continue;
        const size_t suffix = std::strlen(entry.suffix);
        if (length >= suffix && strcasecmp(path + length - suffix, entry.suffix) == 0) {
            return entry.format;
        }
    }
    return kOutputFormats[0].format;
}
