#pragma once

#include "tabrex/settings/settings.h"

struct FormatWord {
    const char* pattern;
    FormatKind format;
    char colDelim;  // set by the word; '\0' leaves it
};

// The format words, in the order they are tried.
inline constexpr FormatWord kFormatWords[] = {
    {"cs*v", FormatKind::kCsv, '\0'},         {"p*iped", FormatKind::kEscaped, '|'},
    {"e*scaped", FormatKind::kEscaped, '\0'}, {"ca*t", FormatKind::kCat, '\0'},
    {"s*cript", FormatKind::kCat, '\0'},      {"f*ixed", FormatKind::kFixed, '\0'},
    {"t*abbed", FormatKind::kCsv, '\t'},
};

// The format kind a format word names ("cs*v", "p*iped", "e*scaped", "ca*t", "s*cript",
// "f*ixed", "t*abbed"); pipe and tabbed also set the column delimiter. An empty or absent word
// is unknown; any other word raises 13.
FormatKind FormatOfWord(const char* word, TransferSettings& settings);

// "unknown", "csv", "escaped", "cat" or "fixed", as message 16 names them.
const char* FormatName(FormatKind format);
