/*
 * Turns a caught error into output text and an exit code.
 */
#include "common/top_level.h"

void WriteMessage(FILE* out, const CRCException& error) {
    fwrite(error.message.data(), 1, error.message.size(), out);
    if (!error.reason.empty()) std::fprintf(out, "%s\n", error.reason.c_str());
}

void WriteChartleMessage(FILE* out, const CRCException& error) {
    WriteMessage(out, error);
    fputc('\n', out);
}

int PagepullExitCode(int32_t number) {
    int64_t code = number;
    // For example, -5001 becomes 2999 and is returned as 2999, while -5000 skips the shift and
    // returns 5000.
    if (code < -5000) code += 8000;
    return static_cast<int>(code < 0 ? -code : code);
}
