#pragma once

#include "tabrex/settings.h"

// The command a word names ("i*nput", "o*utput", "s*ql", optionally after "-" or "/"), or
// none.
CommandKind CommandOfWord(const char* word);
