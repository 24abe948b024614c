#pragma once

#include "tabrex/settings.h"

// The format kind a format word names ("cs*v", "p*iped", "e*scaped", "ca*t", "s*cript",
// "f*ixed", "t*abbed"); pipe and tabbed also set the column delimiter. An empty or absent word
// is unknown; any other word raises 13.
FormatKind FormatOfWord(const char* word, TransferSettings& settings);

// "unknown", "csv", "escaped", "cat" or "fixed", as message 16 names them.
const char* FormatName(FormatKind format);
