#include "tabrex/formats/format_words.h"

#include "common/crc_exception.h"
#include "common/options.h"

FormatKind FormatOfWord(const char* word, TransferSettings& settings) {
    if (word == nullptr || *word == '\0') return FormatKind::kUnknown;
    for (const FormatWord& entry : kFormatWords) {
        if (MatchKeyword(entry.pattern, word) == nullptr) continue;
        if (entry.colDelim != '\0') settings.colDelim = entry.colDelim;
        return entry.format;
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
