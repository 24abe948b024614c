#include "tabrex/formats/csv.h"

#include <cstring>

#include "tabrex/formats/hooks.h"
#include "tabrex/settings/settings.h"

namespace {

// Copies the quoted value that starts at `pos` (after its opening quote), a doubled quote as
// one; returns the position after the closing quote, or end + 1 when the text ends first.
// `value` may be null to only find the end.
size_t CopyQuoted(std::string_view line, size_t pos, char quote, std::string* value) {
    const size_t end = line.size();
    while (pos < end) {
        const char* start = line.data() + pos;
        const void* found = memchr(start, quote, end - pos);
        if (found == nullptr) break;
        const size_t at = static_cast<const char*>(found) - line.data();
        if (value) value->append(start, at - pos);
        pos = at + 1;
        // A lone quote closes the value and a pair stands for one quote: from `a""b",c` the value
        // is `a"b` and the position returned is that of the comma.
        if (pos == end || line[pos] != quote) return pos;
        if (value) *value += quote;
        ++pos;
    }
    if (value) value->append(line.data() + pos, end - pos);
    return end + 1;
}

// A delimiter of '\0' means there is none, so a zero byte in the data does not end a field.
bool EndsField(char c, char colDelim, char rowDelim) {
    return (colDelim != '\0' && c == colDelim) || (rowDelim != '\0' && c == rowDelim);
}

}  // namespace

int32_t SplitCsvRow(std::string_view line, char colDelim, char rowDelim, char stringDelim,
                    bool tailDelim, RowValues& fields) {
    fields.Refill();
    const auto ends = [&](char c) { return EndsField(c, colDelim, rowDelim); };
    const size_t end = line.size();
    size_t pos = 0;
    while (pos < end) {
        while (pos < end && line[pos] == ' ') ++pos;
        if (pos == end) break;

        std::string& value = fields.Next(false);
        bool quoted = false;
        if (stringDelim != '\0' && line[pos] == stringDelim) {
            quoted = true;
            pos = CopyQuoted(line, pos + 1, stringDelim, &value);
            if (pos > end) {
                fields.openQuote = true;
                pos = end;
            }
            while (pos < end && !ends(line[pos])) ++pos;
        } else {
            const size_t start = pos;
            while (pos < end && !ends(line[pos])) ++pos;
            value.assign(line.data() + start, pos - start);
        }
        // With commas, `a,,""` gives a text, no value and an empty text.
        fields.SetNull(!quoted && value.empty());

        if (pos == end || line[pos] != colDelim) break;
        ++pos;
        if (pos == end) {
            // A column delimiter at the end of the line announces one more field: `a,` gives two,
            // the second without a value. With `tailDelim` it merely closes the last field, so
            // `a,` gives one.
            if (!tailDelim) fields.Next(true);
            break;
        }
    }
    fields.Finish();
    return static_cast<int32_t>(fields.size());
}

CsvQuoteEnd ScanContinuedCsvLine(std::string_view line, char colDelim, char rowDelim,
                                 char stringDelim) {
    const size_t end = line.size();
    // The line starts inside a value, so the search for the closing quote begins at 0, with no
    // opening quote to skip.
    size_t pos = CopyQuoted(line, 0, stringDelim, nullptr);
    bool reopened = false;
    for (;;) {
        if (pos > end) return reopened ? CsvQuoteEnd::kOpenedAgain : CsvQuoteEnd::kStillOpen;
        while (pos < end && !EndsField(line[pos], colDelim, rowDelim)) ++pos;
        if (pos == end || line[pos] != colDelim) return CsvQuoteEnd::kClosed;
        ++pos;
        while (pos < end && line[pos] == ' ') ++pos;
        if (pos < end && line[pos] == stringDelim) {
            pos = CopyQuoted(line, pos + 1, stringDelim, nullptr);
            reopened = true;
        }
    }
}

int64_t JoinQuotedLines(FILE* in, std::string& line) {
    const TransferSettings& settings = Settings();
    LineReading& reading = Reading();
    // The line read last holds the open quote. The number moves on only when a later line closes
    // that value and leaves another one open.
    int64_t openedAt = reading.linesRead;
    std::string next;
    for (;;) {
        // The line end that was read belongs to the value.
        line += reading.lineEnd;
        if (!Hooks().ReadLine(in, settings.rowDelim, next)) return openedAt;
        // Checked before appending, since a missing closing quote would otherwise let the row grow
        // up to the end of the input.
        CheckRowSize(line.size() + next.size());
        line += next;
        switch (ScanContinuedCsvLine(next, settings.colDelim, settings.rowDelim,
                                     settings.stringDelim)) {
            case CsvQuoteEnd::kClosed:
                return 0;
            case CsvQuoteEnd::kOpenedAgain:
                openedAt = reading.linesRead;
                break;
            case CsvQuoteEnd::kStillOpen:
                break;
        }
    }
}

void WriteCsvValue(FILE* out, const char* bytes, size_t length, char stringDelim) {
    if (bytes == nullptr) return;
    if (stringDelim == '\0') {
        fwrite_unlocked(bytes, 1, length, out);
        return;
    }
    putc_unlocked(stringDelim, out);
    const char* rest = bytes;
    size_t left = length;
    while (left > 0) {
        const void* found = memchr(rest, stringDelim, left);
        if (found == nullptr) {
            fwrite_unlocked(rest, 1, left, out);
            break;
        }
        const size_t upTo = static_cast<const char*>(found) - rest + 1;
        fwrite_unlocked(rest, 1, upTo, out);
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
