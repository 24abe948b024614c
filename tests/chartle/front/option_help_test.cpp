/*
 * Checks the help page against the keyword table, the output formats and the table of option
 * descriptions, so that an option added in one place cannot be forgotten in another.
 */
#include "chartle/option_help.h"

#include <gtest/gtest.h>

#include "chartle/canvas/output_format.h"
#include "chartle/option_keywords.h"
#include "tests/support/help_page_check.h"

namespace {

TEST(ChartleHelpPage, ShowsEveryKeywordAsTheScannerTakesIt) {
    const std::string page = ChartleHelpPage();
    ExpectPageMatchesKeywords(page, kChartleKeywords, KeywordMatch::BlankTolerant);
    EXPECT_TRUE(page.starts_with("Usage: chartle "));
    EXPECT_NE(page.find("\n  /bac[kground]="), std::string::npos);  // /ba is the bar chart
    EXPECT_NE(page.find("\n  /i[nput]=FILE"), std::string::npos);
    for (const OutputFormat& format : kOutputFormats) {
        EXPECT_NE(page.find(std::string("\n  ") + format.name + " ("), std::string::npos);
    }
    for (const char* keyword : kChartleKeywords) {
        bool described = false;
        // Compares the text, not the pointer, so a description has to spell its pattern exactly
        // like the keyword, brackets included.
        for (const OptionHelp& help : kChartleOptionHelp) {
            described = described || std::string(help.pattern) == keyword;
        }
        EXPECT_TRUE(described) << keyword;
    }
}

}  // namespace
