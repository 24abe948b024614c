// Splits a line as csv with delimiters chosen by the first byte, then writes the fields back
// quoted and splits that again: every field must come back as the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tabrex/formats/csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char kColumns[] = {',', ';', '\t', '|'};
    const char colDelim = kColumns[data[0] & 3];
    const char stringDelim = (data[0] & 4) ? '\'' : '"';
    const bool tailDelim = (data[0] & 8) != 0;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

    RowValues fields;
    const int32_t count = SplitCsvRow(line, colDelim, '\n', stringDelim, tailDelim, fields);
    if (count != static_cast<int32_t>(fields.size()) || fields.isNull.size() != fields.size()) {
        __builtin_trap();
    }
    if (count == 0) return 0;

    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) fputc(colDelim, out);
        WriteCsvValue(out, fields.text[i].data(), fields.text[i].size(), stringDelim);
    }
    fclose(out);
    RowValues again;
    SplitCsvRow(std::string(buffer, length), colDelim, '\n', stringDelim, false, again);
    free(buffer);
    if (again.text != fields.text) __builtin_trap();
    for (char null : again.isNull) {
        if (null) __builtin_trap();
    }
    return 0;
}
