#include "tabrex/command_word.h"

#include "common/options.h"

CommandKind CommandOfWord(const char* word) {
    if (word == nullptr) return CommandKind::kNone;
    if (*word == '-' || *word == '/') ++word;
    for (const CommandWord& entry : kCommandWords) {
        if (MatchKeyword(entry.pattern, word)) return entry.command;
    }
    return CommandKind::kNone;
}
