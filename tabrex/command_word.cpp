/*
 * Maps a command-line word to the command it names, skipping at most one leading dash or slash
 * before the keywords are compared.
 */
#include "tabrex/command_word.h"

#include "common/options.h"

CommandKind CommandOfWord(const char* word) {
    if (word == nullptr) return CommandKind::kNone;
    if (*word == '-' || *word == '/') ++word;
    if (MatchKeyword("i*nput", word)) return CommandKind::kInput;
    if (MatchKeyword("o*utput", word)) return CommandKind::kOutput;
    if (MatchKeyword("s*ql", word)) return CommandKind::kSql;
    return CommandKind::kNone;
}
