/*
 * Keeps the run's settings in one function-local static, built on first use, and gates verbose
 * output on it.
 */
#include "pagepull/http/settings.h"

#include <cstdio>

PagepullSettings& Settings() {
    static PagepullSettings settings;
    return settings;
}

void ReportVerbose(const std::string& line) {
    if (Settings().verbose) std::fprintf(stderr, "pagepull: %s\n", line.c_str());
}
