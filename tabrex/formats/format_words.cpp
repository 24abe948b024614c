/*
 * Maps format words to format kinds and kinds back to names for messages. Two words stand for a
 * kind plus a column delimiter, which is the only setting FormatOfWord changes.
 */
#include "tabrex/formats/format_words.h"

#include "common/crc_exception.h"
#include "common/options.h"

FormatKind FormatOfWord(const char* word, TransferSettings& settings) {
    if (word == nullptr || *word == '\0') return FormatKind::kUnknown;
    const auto is = [word](const char* pattern) { return MatchKeyword(pattern, word) != nullptr; };
    if (is("cs*v")) return FormatKind::kCsv;
    if (is("p*iped")) {
        // ResolveFormatOptions fills in a comma only where the delimiter is still '\0', so this
        // choice survives its defaults, yet a column delimiter option read later replaces it.
        settings.colDelim = '|';
        return FormatKind::kEscaped;
    }
    if (is("e*scaped")) return FormatKind::kEscaped;
    if (is("ca*t") || is("s*cript")) return FormatKind::kCat;
    if (is("f*ixed")) return FormatKind::kFixed;
    if (is("t*abbed")) {
        settings.colDelim = '\t';
        return FormatKind::kCsv;
    }
    throw MakeError(13, word);
}

const char* FormatName(FormatKind format) {
    switch (format) {
        case FormatKind::kCsv:
            return "csv";
        case FormatKind::kEscaped:
            return "escaped";
        case FormatKind::kCat:
            return "cat";
        case FormatKind::kFixed:
            return "fixed";
        case FormatKind::kUnknown:
            break;
    }
    return "unknown";
}
