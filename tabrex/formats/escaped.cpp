#include "tabrex/formats/escaped.h"

#include "tabrex/formats/escapes.h"
#include "tabrex/settings/settings.h"

int32_t SplitEscapedRow(std::string_view line, char colDelim, char rowDelim, char escape,
                        bool tailDelim, RowValues& fields) {
    fields.Refill();
    const auto isDelimiter = [](char c, char delimiter) {
        return delimiter != '\0' && c == delimiter;
    };
    size_t pos = 0;
    bool endedAtColumn = false;
    while (pos < line.size() && !isDelimiter(line[pos], rowDelim)) {
        std::string& value = fields.Next(false);
        pos = DecodeField(line, pos, colDelim, rowDelim, escape, value);
        // Noted before `pos` steps over the delimiter, because a row delimiter at this place must
        // not lead to a further field below.
        endedAtColumn = pos < line.size() && isDelimiter(line[pos], colDelim);
        if (pos < line.size()) ++pos;
        fields.SetNull(value.empty());
    }
    // With `|` as the column delimiter, `a|` gives `a` and a field without a value, or just `a`
    // when `tailDelim` is set.
    if (endedAtColumn && pos == line.size() && !tailDelim) fields.Next(true);
    fields.Finish();
    return static_cast<int32_t>(fields.size());
}

void WriteEscapedValue(FILE* out, const char* bytes, size_t length, char colDelim, char rowDelim,
                       char escape) {
    if (bytes == nullptr) return;
    static std::string encoded;
    // The buffer outlives the call so its memory can be reused; the previous value must therefore
    // be cleared out first.
    encoded.clear();
    EncodeEscapesTo(bytes, length, colDelim, rowDelim, escape, encoded);
    fwrite(encoded.data(), 1, encoded.size(), out);
}

int32_t SplitEscapedRowHook(RowValues& fields, std::string& line) {
    const TransferSettings& settings = Settings();
    return SplitEscapedRow(line, settings.colDelim, settings.rowDelim, settings.escapeChar,
                           settings.tailDelim, fields);
}

void WriteEscapedValueHook(FILE* out, const char* bytes, size_t length) {
    const TransferSettings& settings = Settings();
    WriteEscapedValue(out, bytes, length, settings.colDelim, settings.rowDelim,
                      settings.escapeChar);
}
