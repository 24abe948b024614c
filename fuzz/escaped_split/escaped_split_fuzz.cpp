// Splits a line as escaped text with a column delimiter chosen by the first byte, then encodes
// the fields and joins them again: splitting that must give the same texts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tabrex/formats/escaped.h"
#include "tabrex/formats/escapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char kColumns[] = {',', ';', '\t', '|'};
    const char colDelim = kColumns[data[0] & 3];
    const char rowDelim = (data[0] & 4) ? '\n' : '\r';
    const bool tailDelim = (data[0] & 8) != 0;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);

    RowValues fields;
    const int32_t count = SplitEscapedRow(line, colDelim, rowDelim, '\\', tailDelim, fields);
    if (count != static_cast<int32_t>(fields.size())) __builtin_trap();
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields.Null(i) != fields.text[i].empty()) __builtin_trap();
    }
    // A lone empty field joins to an empty line, which holds no fields.
    if (count == 0 || (count == 1 && fields.text[0].empty())) return 0;

    std::string joined;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) joined += colDelim;
        EncodeEscapesTo(fields.text[i].data(), fields.text[i].size(), colDelim, rowDelim, '\\',
                        joined);
    }
    RowValues again;
    SplitEscapedRow(joined, colDelim, rowDelim, '\\', false, again);
    if (again.text != fields.text) __builtin_trap();
    return 0;
}
