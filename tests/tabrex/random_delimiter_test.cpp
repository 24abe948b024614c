/*
 * Checks that RandomDelimiter gives two dashes followed by the requested number of printable,
 * non-blank characters, and that repeated calls differ.
 */
#include "tabrex/random_delimiter.h"

#include <gtest/gtest.h>

#include <set>

TEST(RandomDelimiter, TwoDashesAndPrintableCharacters) {
    for (size_t length : {0u, 1u, 70u, 128u}) {
        const std::string delimiter = RandomDelimiter(length);
        ASSERT_EQ(delimiter.size(), length + 2);
        EXPECT_EQ(delimiter.substr(0, 2), "--");
        for (char c : delimiter.substr(2)) EXPECT_TRUE(c >= '!' && c <= '~') << int(c);
    }
    // Lengths are capped at 128, plus the two dashes.
    EXPECT_EQ(RandomDelimiter(500).size(), 130u);
}

TEST(RandomDelimiter, DelimitersOfOneSecondDiffer) {
    std::set<std::string> drawn;
    for (int i = 0; i < 20; ++i) drawn.insert(RandomDelimiter(70));
    EXPECT_EQ(drawn.size(), 20u);
    // The characters spread over the whole range.
    std::set<char> seen;
    for (char c : RandomDelimiter(128) + RandomDelimiter(128) + RandomDelimiter(128)) {
        seen.insert(c);
    }
    // The range from '!' to '~' holds 94 characters, so 80 leaves room for chance.
    EXPECT_GT(seen.size(), 80u);
}
