/*
 * Builds the option list of a help page from the keyword table. OptionLines walks the table in
 * order and asks OptionForm for the shortest spelling of each keyword. That spelling is tested
 * with MatchKeyword, the matcher the option scanner itself uses, so the order of the table affects
 * the result.
 */
#include "common/help_page.h"

#include <cstring>

#include "common/options.h"

namespace {

constexpr size_t kTextColumn = 28;

const OptionHelp* HelpFor(const char* pattern, std::span<const OptionHelp> help) {
    for (const OptionHelp& entry : help) {
        if (std::strcmp(entry.pattern, pattern) == 0) return &entry;
    }
    return nullptr;
}

}  // namespace

// The letters before the star are the minimum, and more are added while an earlier keyword also
// accepts the short form. For "wid*th" after "wid*e", "wid" is claimed but "widt" is not, which
// gives "/widt[h]".
std::string OptionForm(const char* pattern, std::span<const char* const> earlier) {
    std::string word(pattern);
    const size_t star = word.find('*');
    // Without a star the whole word is required and the search loop does not run.
    size_t required = word.size();
    if (star != std::string::npos) {
        word.erase(star, 1);
        required = star;
    }
    // Stays at the full word when each shorter form is claimed.
    size_t letters = word.size();
    for (size_t length = required; length < word.size(); ++length) {
        const std::string typed = word.substr(0, length);
        bool claimed = false;
        for (const char* other : earlier) {
            claimed = claimed || MatchKeyword(other, typed.c_str()) != nullptr;
        }
        if (!claimed) {
            letters = length;
            break;
        }
    }
    std::string form = "/" + word.substr(0, letters);
    if (letters < word.size()) form += "[" + word.substr(letters) + "]";
    return form;
}

std::string OptionLines(std::span<const char* const> keywords, std::span<const OptionHelp> help) {
    std::string lines;
    for (size_t i = 0; i < keywords.size(); ++i) {
        const auto before = keywords.first(i);
        bool repeated = false;
        for (const char* other : before)
            repeated = repeated || std::strcmp(other, keywords[i]) == 0;
        if (repeated) continue;
        const OptionHelp* entry = HelpFor(keywords[i], help);
        std::string line = "  " + OptionForm(keywords[i], before);
        if (entry != nullptr && entry->value != nullptr) {
            // "[FILE]": the value may be left out, with its "=".
            const std::string value = entry->value;
            line += value.starts_with('[') ? "[=" + value.substr(1) : "=" + value;
        }
        if (entry != nullptr && entry->text != nullptr) {
            // Text starts at column 28 while the form has at most 26 characters; a longer one is
            // followed by two blanks.
            line += line.size() + 2 <= kTextColumn ? std::string(kTextColumn - line.size(), ' ')
                                                   : std::string("  ");
            line += entry->text;
        }
        lines += line + "\n";
    }
    return lines;
}
