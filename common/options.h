#pragma once

#include <span>

// The command-line scanner shared by tabrex, chartle and pagepull. It works in place on the
// process's argument vector: each option found is removed, so what remains after all lookups
// are the positional arguments and whatever no keyword claimed.
//
// A keyword pattern such as "p*assword" carries its shortest accepted abbreviation before the
// "*". Values are pointers into the argument strings, never copies.

enum class KeywordMatch {
    Strict,         // the keyword must be followed by the end, ":" or "="
    BlankTolerant,  // chartle: white space may stand between the keyword and that end
};

// Registers the argument count and vector; call once before any other scanner function.
// A "--" ends the options: it is removed, and every argument after it is positional.
void SetArgs(int* argc, char** argv, KeywordMatch match = KeywordMatch::Strict);

// Whether entry `index` of the vector is an option: it begins with "/" or "-", stands before
// any "--", is not a lone "-" (standard input or output, positional), and is not an absolute path
// ("/srv/db.sqlite": a "/" follows before any ":" or
// "=", while "/q=select a/b" and "/d=/srv/db" stay options).
bool IsOptionArgument(int index);

// The value inside `text` (an option without its lead character) when it names `pattern`,
// else null. An option written without a value yields a pointer to its terminating null.
const char* MatchKeyword(const char* pattern, const char* text);

// The value of the first option naming `pattern` (removed from the vector), `negated` when that
// option is written with a leading "no" or "!", or `fallback` when none names it.
const char* GetOption(const char* pattern, const char* fallback, const char* negated);

// 0 or 1 from the first option naming `pattern`, or `fallback` when none does (or its value
// begins with "-").
int GetBoolOption(const char* pattern, int fallback);

// The first option argument that names none of `keywords`, plainly or negated, or null: for a
// tool that reads some options late and must refuse a mistyped one before it starts.
const char* FindUnknownOption(std::span<const char* const> keywords);

// Index in the vector of positional argument `n` (the program name is number 0), or the
// count when there are not that many.
int FindArg(int n);

// Positional argument `n`, left in place, or null when there is none.
const char* PeekArg(int n);

// Removes positional argument `n` and returns it, or returns `fallback` when there is none.
const char* TakeArg(int n, const char* fallback);
