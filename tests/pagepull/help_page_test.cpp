/*
 * Checks that the pagepull usage page agrees with the scanner's keyword list and that each keyword
 * has an entry in the help table.
 */
#include "pagepull/help_page.h"

#include <gtest/gtest.h>

#include "pagepull/option_keywords.h"
#include "tests/support/help_page_check.h"

namespace {

TEST(PagepullHelpPage, ShowsEveryKeywordAsTheScannerTakesIt) {
    const std::string page = PagepullHelpPage();
    ExpectPageMatchesKeywords(page, kPagepullKeywords);
    EXPECT_TRUE(page.starts_with("Usage: pagepull "));
    EXPECT_NE(page.find("\n  /post[=FILE] "), std::string::npos);
    EXPECT_NE(page.find("\n  /fol[llow] "), std::string::npos);
    for (const char* keyword : kPagepullKeywords) {
        bool described = false;
        for (const OptionHelp& help : kPagepullOptionHelp) {
            // The std::string makes this compare text; two char pointers would compare addresses.
            described = described || std::string(help.pattern) == keyword;
        }
        EXPECT_TRUE(described) << keyword;
    }
}

}  // namespace
