#include "tabrex/formats/resolve.h"

#include <strings.h>
#include <cctype>
#include <utility>

#include "common/crc_exception.h"
#include "common/options.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/formats/fixed.h"
#include "tabrex/formats/format_words.h"
#include "tabrex/formats/hooks.h"

namespace {

// Returned for a negated option, told apart from any written value by its address.
const char kNegated[] = "";

// A delimiter value: its first decoded character, where a bare ";" (the delimiter of option
// lists, which would end the value at once) is that character itself.
char DelimiterChar(const char* value) {
    if (value[0] == ';' && value[1] == '\0') return ';';
    return DecodeOptionChar(value);
}

// A one-character option: absent keeps `current`, negated gives '\0'.
char CharOption(const char* pattern, char current) {
    const char* value = GetOption(pattern, nullptr, kNegated);
    if (value == nullptr) return current;
    if (value == kNegated) return '\0';
    return DelimiterChar(value);
}

// The cast matters because std::isspace is undefined for negative values, which bytes above 0x7f
// have where char is signed.
bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

const char* GetRequiredOption(const char* pattern) {
    const char* value = GetOption(pattern, nullptr, nullptr);
    if (value != nullptr && *value == '\0') throw MakeError(10, pattern);
    return value;
}

void ResolveFormatOptions() {
    TransferSettings& s = Settings();

    const char* parameters = GetOption("par*ameters", nullptr, nullptr);
    if (parameters != nullptr) {
        s.parameters = parameters;
    } else {
        s.parameters.reset();
    }

    if (const char* word = GetRequiredOption("f*ormat")) s.format = FormatOfWord(word, s);

    if (const char* fixed = GetRequiredOption("fix*ed")) {
        s.fixedSpec = fixed;
        if (s.format != FormatKind::kUnknown && s.format != FormatKind::kFixed) {
            throw MakeError(16, "fixed", FormatName(s.format));
        }
        s.format = FormatKind::kFixed;
    }

    switch (s.format) {
        case FormatKind::kFixed:
            s.names = 0;
            s.colDelim = '\0';
            s.padChar = CharOption("pad*char", ' ');
            ParseFixedSpec(s.fixedColumns, s.fixedSpec ? s.fixedSpec->c_str() : nullptr, s.padChar);
            break;
        case FormatKind::kEscaped:
            if (s.names == -1) s.names = 1;
            s.escapeChar = '\\';
            s.stringDelim = '\0';
            if (s.colDelim == '\0') s.colDelim = ',';
            break;
        case FormatKind::kCsv:
            if (s.names == -1) s.names = 1;
            if (s.stringDelim == '\0') s.stringDelim = '"';
            if (s.colDelim == '\0') s.colDelim = ',';
            break;
        case FormatKind::kUnknown:
        case FormatKind::kCat:
            break;
    }

    s.rowDelim = CharOption("r*owdelim", s.rowDelim);
    s.colDelim = CharOption("c*oldelim", s.colDelim);

    if (const char* value = GetOption("str*ingdelim", nullptr, kNegated)) {
        if (s.format != FormatKind::kUnknown && s.format != FormatKind::kCsv) {
            throw MakeError(16, "string", FormatName(s.format));
        }
        s.format = FormatKind::kCsv;
        s.stringDelim = value == kNegated ? '\0' : DelimiterChar(value);
    }

    s.tailDelim = GetBoolOption("tail*delim", s.tailDelim) != 0;

    if (s.updateList && !s.updateList->empty()) s.updateList.reset();
    const char* update = GetOption("upd*ate", s.updateList ? "" : nullptr, nullptr);
    if (update != nullptr) {
        s.updateList = update;
    } else {
        s.updateList.reset();
    }

    s.synchronize = GetBoolOption("syn*chronize", s.synchronize) != 0;

    const char* stamp = GetOption(
        "ti*mestamp", s.timestampField.empty() ? nullptr : s.timestampField.c_str(), nullptr);
    if (stamp == nullptr) {
        s.timestampField.clear();
    } else if (*stamp == '\0') {
        s.timestampField = "timestamp";
    } else {
        s.timestampField = std::string(stamp);
    }

    s.names = GetBoolOption("n*ames", s.names);
}

// The tests run from the strongest sign to the weakest. With "|" as delimiter, a|"b"|c is csv
// because a quote stands before a delimiter. With no delimiter set, "a,b|c" is csv because the
// comma is looked for before the pipe.
FormatKind DetectFormat(const std::string& line) {
    TransferSettings& s = Settings();
    // A missing column delimiter ends the two-character pattern at the quote.
    const bool quoteThenDelimiter =
        s.colDelim == '\0' ? line.find('"') != std::string::npos
                           : line.find(std::string{'"', s.colDelim}) != std::string::npos;
    if (quoteThenDelimiter) return FormatKind::kCsv;
    if (s.colDelim == '|') return FormatKind::kEscaped;
    if (line.find(',') != std::string::npos) return FormatKind::kCsv;
    if (line.find('|') != std::string::npos) {
        s.colDelim = '|';
        s.escapeChar = '\\';
        return FormatKind::kEscaped;
    }
    if (line.find('"') != std::string::npos) return FormatKind::kCsv;
    const char* text = line.c_str();
    // The first three words must be the whole line, while the line count words need only start it:
    // "LineCount 5" matches, "output x" does not.
    if (strcasecmp(text, "output") == 0 || strcasecmp(text, "input") == 0 ||
        strcasecmp(text, "sql") == 0 || strncasecmp(text, "linecount", 9) == 0 ||
        strncasecmp(text, "linect", 6) == 0) {
        return FormatKind::kCat;
    }
    // Nothing in the line decides, as with a single plain column, so the string delimiter in the
    // settings does.
    return s.stringDelim != '\0' ? FormatKind::kCsv : FormatKind::kEscaped;
}

std::optional<std::string> FirstDataLine() {
    TransferSettings& s = Settings();
    std::string line;
    // The flag is cleared even if no line follows, so the mark is looked for in the first line
    // only. It is removed before the blank test, so a line holding nothing else is skipped.
    bool fileStart = std::exchange(Reading().fileStart, false);
    while (Hooks().ReadLine(s.input, s.rowDelim, line)) {
        // Editors and spreadsheets put a UTF-8 byte-order mark before the first field name.
        if (std::exchange(fileStart, false) && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
        size_t start = 0;
        while (start < line.size() && IsSpace(line[start])) ++start;
        if (start < line.size()) return line.substr(start);
    }
    return std::nullopt;
}
