#pragma once

// Checks a tool's generated "--help" page against the keyword table its scanner reads: each
// keyword shows once, shortened as far as the page says, and that short form is taken by that
// keyword and by none read before it; the page shows no other option.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "common/help_page.h"
#include "common/options.h"

inline void ExpectPageMatchesKeywords(const std::string& page,
                                      std::span<const char* const> keywords,
                                      KeywordMatch match = KeywordMatch::Strict) {
    std::set<std::string> forms;
    for (size_t i = 0; i < keywords.size(); ++i) {
        const auto earlier = keywords.first(i);
        bool repeated = false;
        for (const char* other : earlier) repeated = repeated || !std::strcmp(other, keywords[i]);
        if (repeated) continue;
        const std::string form = OptionForm(keywords[i], earlier);
        forms.insert(form);
        EXPECT_NE(page.find("\n  " + form), std::string::npos) << form;

        std::string shortest = form.substr(0, form.find('['));
        std::vector<char*> argv = {const_cast<char*>("prog"), shortest.data(), nullptr};
        int argc = 2;
        SetArgs(&argc, argv.data(), match);
        for (const char* other : earlier) {
            EXPECT_EQ(GetOption(other, nullptr, nullptr), nullptr) << shortest << " is " << other;
        }
        EXPECT_NE(GetOption(keywords[i], nullptr, nullptr), nullptr) << shortest;
    }
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("  /")) continue;
        std::string form = line.substr(2, line.find(' ', 2) - 2);
        form = form.substr(0, std::min(form.find("[="), form.find('=')));
        EXPECT_TRUE(forms.count(form)) << "the page shows " << form;
    }
}
