/*
 * Scans the command line in place. SetArgs must come first: it keeps pointers to the caller's
 * count and vector, and the other functions work on those. GetOption and TakeArg remove what they
 * return, so the vector shrinks as it is read and positions must be looked up afresh after each
 * removal. Returned texts point into the argument strings and are not copies.
 */
#include "common/options.h"

#include <climits>
#include <cstring>

namespace {

// Points at the caller's own count, so removals show there too.
int* g_argc = nullptr;
char** g_argv = nullptr;
KeywordMatch g_match = KeywordMatch::Strict;
// Index of the first argument that followed "--" (which is removed); everything from there on
// is positional. INT_MAX when there was no "--".
int g_optionsEnd = INT_MAX;

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// "/srv/db.sqlite" is a path: a "/" follows before any ":" or "=" ends a keyword.
bool IsAbsolutePath(const char* arg) {
    return arg[0] == '/' && arg[1 + std::strcspn(arg + 1, "/:=")] == '/';
}

// A lone "-" names standard input or output, as a file name.
bool IsOptionText(const char* arg) {
    if (arg[0] == '-' && arg[1] == '\0') return false;
    return (arg[0] == '/' || arg[0] == '-') && !IsAbsolutePath(arg);
}

void RemoveArg(int index) {
    // Moves the terminating null down too, so the vector stays null-terminated.
    for (int i = index; i < *g_argc; ++i) g_argv[i] = g_argv[i + 1];
    --*g_argc;
    // The boundary moves with the arguments in front of it: at 3, removing argument 1 makes it 2,
    // while removing argument 3 leaves it. INT_MAX means no boundary and must stay unchanged.
    if (index < g_optionsEnd && g_optionsEnd != INT_MAX) --g_optionsEnd;
}

// Something must follow the "no", so "/no" alone is not a negation.
bool StartsWithNo(const char* text) {
    return FoldAscii(text[0]) == 'n' && FoldAscii(text[1]) == 'o' && text[2] != '\0';
}

}  // namespace

void SetArgs(int* argc, char** argv, KeywordMatch match) {
    g_argc = argc;
    g_argv = argv;
    g_match = match;
    // Reset before the loop because RemoveArg reads it, and a boundary from an earlier call would
    // be wrong here.
    g_optionsEnd = INT_MAX;
    for (int i = 1; i < *argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            RemoveArg(i);
            // After the removal, index i holds the argument that followed "--".
            g_optionsEnd = i;
            break;
        }
    }
}

bool IsOptionArgument(int index) {
    // Index 0 is the program name and never counts as an option.
    return index > 0 && index < g_optionsEnd && index < *g_argc && IsOptionText(g_argv[index]);
}

// Returns the text after ":" or "=", an empty string when nothing follows the keyword, or null for
// no match. With "wid*th", "WID=5" gives "5" and "widt" gives an empty string, while "wi" and
// "widths" give null. Only the typed text is folded, so patterns must be in lower case.
const char* MatchKeyword(const char* pattern, const char* text) {
    if (text == nullptr) return nullptr;
    while (*text != '\0' && *pattern != '\0' && FoldAscii(*text) == *pattern) {
        ++text;
        ++pattern;
    }
    bool good;
    if (*pattern == '*') {
        ++pattern;
        while (*text != '\0' && *pattern != '\0' && FoldAscii(*text) == *pattern) {
            ++text;
            ++pattern;
        }
        good = true;
    } else {
        good = *pattern == '\0';
    }
    if (!good) return nullptr;
    if (g_match == KeywordMatch::BlankTolerant) {
        while (IsBlank(*text)) ++text;
    }
    if (*text == '\0') return text;
    if (*text == ':' || *text == '=') return text + 1;
    return nullptr;
}

// Takes the first matching argument and leaves later repeats for another call. The result is its
// value, `negated` for a "no" or "!" form, or `fallback` when none matches.
const char* GetOption(const char* pattern, const char* fallback, const char* negated) {
    for (int i = 1; i < *g_argc && g_argv[i] != nullptr; ++i) {
        const char* arg = g_argv[i];
        if (!IsOptionArgument(i)) continue;
        const char* text = arg + 1;
        // The plain form is tried first, so a keyword that itself begins with "no" is not mistaken
        // for a negation.
        if (const char* value = MatchKeyword(pattern, text)) {
            RemoveArg(i);
            return value;
        }
        const char* rest = nullptr;
        if (StartsWithNo(text)) {
            rest = text + 2;
        } else if (text[0] == '!' && text[1] != '\0') {
            rest = text + 1;
        }
        // A value on a negated option is dropped: "/nogrid=5" gives `negated`, just as "/nogrid"
        // does.
        if (rest != nullptr && MatchKeyword(pattern, rest) != nullptr) {
            RemoveArg(i);
            return negated;
        }
    }
    return fallback;
}

// Removes nothing. An argument is known when its plain or its negated form matches one of the
// keywords; MatchKeyword accepts the null of an argument that has no negated form.
const char* FindUnknownOption(std::span<const char* const> keywords) {
    for (int i = 1; i < *g_argc; ++i) {
        if (!IsOptionArgument(i)) continue;
        const char* text = g_argv[i] + 1;
        const char* negated = StartsWithNo(text)                  ? text + 2
                              : text[0] == '!' && text[1] != '\0' ? text + 1
                                                                  : nullptr;
        bool known = false;
        for (const char* pattern : keywords) {
            known = known || MatchKeyword(pattern, text) || MatchKeyword(pattern, negated);
        }
        if (!known) return g_argv[i];
    }
    return nullptr;
}

int GetBoolOption(const char* pattern, int fallback) {
    static const char kDefault[] = "-";
    const char* value = GetOption(pattern, kDefault, nullptr);
    // Compared by address, so a missing option is told apart from a typed "-". A null value can
    // then only come from a negated form.
    if (value == kDefault) return fallback;
    if (value == nullptr) return 0;
    switch (value[0]) {
        case '-':
            return fallback;
        case '0':
        case 'F':
        case 'f':
            return 0;
        // An empty value lands here too, so a bare switch turns the option on.
        default:
            return 1;
    }
}

// Counts the arguments that are not options, with the program name as 0. In "tool /w=5 in.txt",
// number 1 is at index 2. When there are too few, the result is the argument count, which callers
// test for.
int FindArg(int n) {
    int seen = 0;
    for (int i = 0; i < *g_argc; ++i) {
        // The program name is positional argument 0 even when started by an absolute path.
        if (IsOptionArgument(i)) continue;
        if (seen == n) return i;
        ++seen;
    }
    return *g_argc;
}

const char* PeekArg(int n) {
    int index = FindArg(n);
    return index < *g_argc ? g_argv[index] : nullptr;
}

// Removal renumbers the rest, so asking for number 1 twice gives the first and then the second
// positional argument.
const char* TakeArg(int n, const char* fallback) {
    int index = FindArg(n);
    if (index >= *g_argc) return fallback;
    const char* arg = g_argv[index];
    RemoveArg(index);
    return arg;
}
