#include "tabrex/formats/csv.h"

#include <cstring>

#include "tabrex/settings.h"

int32_t SplitCsvRow(std::string_view line, char colDelim, char rowDelim, char stringDelim,
                    bool tailDelim, RowValues& fields) {
    fields.Refill();
    const auto ends = [&](char c) {
        return (colDelim != '\0' && c == colDelim) || (rowDelim != '\0' && c == rowDelim);
    };
    const size_t end = line.size();
    size_t pos = 0;
    while (pos < end) {
        while (pos < end && line[pos] == ' ') ++pos;
        if (pos == end) break;

        std::string& value = fields.Next(false);
        bool quoted = false;
        if (stringDelim != '\0' && line[pos] == stringDelim) {
            quoted = true;
            ++pos;
            while (pos < end) {
                const char* start = line.data() + pos;
                const void* found = memchr(start, stringDelim, end - pos);
                if (found == nullptr) {
                    value.append(start, end - pos);
                    pos = end;
                    break;
                }
                const size_t at = static_cast<const char*>(found) - line.data();
                value.append(start, at - pos);
                pos = at + 1;
                if (pos < end && line[pos] == stringDelim) {
                    value += stringDelim;
                    ++pos;
                    continue;
                }
                break;
            }
            while (pos < end && !ends(line[pos])) ++pos;
        } else {
            const size_t start = pos;
            while (pos < end && !ends(line[pos])) ++pos;
            value.assign(line.data() + start, pos - start);
        }
        fields.SetNull(!quoted && value.empty());

        if (pos == end || line[pos] != colDelim) break;
        ++pos;
        if (pos == end) {
            if (!tailDelim) fields.Next(true);
            break;
        }
    }
    fields.Finish();
    return static_cast<int32_t>(fields.size());
}

void WriteCsvValue(FILE* out, const char* bytes, size_t length, char stringDelim) {
    if (bytes == nullptr) return;
    if (stringDelim == '\0') {
        fwrite(bytes, 1, length, out);
        return;
    }
    putc_unlocked(stringDelim, out);
    const char* rest = bytes;
    size_t left = length;
    while (left > 0) {
        const void* found = memchr(rest, stringDelim, left);
        if (found == nullptr) {
            fwrite(rest, 1, left, out);
            break;
        }
        const size_t upTo = static_cast<const char*>(found) - rest + 1;
        fwrite(rest, 1, upTo, out);
        putc_unlocked(stringDelim, out);
        rest += upTo;
        left -= upTo;
    }
    putc_unlocked(stringDelim, out);
}

int32_t SplitCsvRowHook(RowValues& fields, std::string& line) {
    const TransferSettings& settings = Settings();
    return SplitCsvRow(line, settings.colDelim, settings.rowDelim, settings.stringDelim,
                       settings.tailDelim, fields);
}

void WriteCsvValueHook(FILE* out, const char* bytes, size_t length) {
    WriteCsvValue(out, bytes, length, Settings().stringDelim);
}
