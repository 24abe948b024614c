#pragma once

#include "tabrex/settings/settings.h"

struct CommandWord {
    const char* pattern;
    CommandKind command;
};

inline constexpr CommandWord kCommandWords[] = {
    {"i*nput", CommandKind::kInput},
    {"o*utput", CommandKind::kOutput},
    {"s*ql", CommandKind::kSql},
};

// The command a word of kCommandWords names (optionally after "-" or "/"), or none.
CommandKind CommandOfWord(const char* word);
