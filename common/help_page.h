#pragma once

#include <span>
#include <string>

// The option list of a tool's "--help" page, made from the keyword table its scanner reads, so
// that the page shows every option and only those, shortened as far as the scanner takes them.

struct OptionHelp {
    const char* pattern;  // as in the keyword table
    const char* value;    // what follows "=", or null for a switch
    const char* text;     // one line
};

// "/ab[breviation]" for `pattern`: the fewest letters the scanner takes for it when the
// keywords of `earlier` are looked up before it (a letter an earlier keyword claims is needed
// too).
std::string OptionForm(const char* pattern, std::span<const char* const> earlier);

// One line for each keyword of `keywords` (in that order, each once): its form, its value and
// the text that `help` has for it.
std::string OptionLines(std::span<const char* const> keywords, std::span<const OptionHelp> help);
