/*
 * Finds the standard long options without changing the arguments, and checks that a printed page
 * got out.
 */
#include "common/long_options.h"

#include <cstdio>
#include <cstring>

LongOption FindLongOption(int argc, char** argv, bool shortHelp) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (std::strcmp(arg, "--help") == 0 || (shortHelp && std::strcmp(arg, "-h") == 0)) {
            return LongOption::Help;
        }
        if (std::strcmp(arg, "--version") == 0) return LongOption::Version;
    }
    return LongOption::None;
}

bool StandardOutputWritten() {
    // Flushing comes first because buffered text can fail only now; ferror also reports earlier
    // failures.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}
