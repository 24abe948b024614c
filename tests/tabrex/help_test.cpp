#include "tabrex/help.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tabrex/option_keywords.h"
#include "tests/support/help_page_check.h"

namespace {

TEST(GeneratedHelp, ShowsEveryKeywordAsTheScannerTakesIt) {
    const std::string page = GeneratedHelpPage();
    ExpectPageMatchesKeywords(page, kTabrexKeywords);
    EXPECT_TRUE(page.starts_with("Usage: tabrex "));
    EXPECT_EQ(page.find(".exe"), std::string::npos);
    EXPECT_NE(page.find("\n  /va[lidate]"), std::string::npos);      // /v is the version
    EXPECT_NE(page.find("\n  /re[name]=T1;T2"), std::string::npos);  // /r is the row delimiter
    EXPECT_NE(page.find("cs[v] p[iped] e[scaped] ca[t] s[cript] f[ixed] t[abbed]\n"),
              std::string::npos);
}

TEST(GeneratedHelp, EveryKeywordIsDescribed) {
    for (const char* keyword : kTabrexKeywords) {
        bool described = false;
        for (const OptionHelp& help : kTabrexOptionHelp) {
            described = described || std::strcmp(help.pattern, keyword) == 0;
        }
        EXPECT_TRUE(described) << keyword;
    }
    for (const OptionHelp& help : kTabrexOptionHelp) {
        bool read = false;
        for (const char* keyword : kTabrexKeywords) {
            read = read || std::strcmp(help.pattern, keyword) == 0;
        }
        EXPECT_TRUE(read) << help.pattern;
    }
}

}  // namespace
