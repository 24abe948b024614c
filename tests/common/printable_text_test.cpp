#include "common/printable_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(PrintableLength, OneCharacterAtATime) {
    struct Case {
        std::string_view text;
        size_t length;
    } const cases[] = {
        {"a", 1},
        {" ", 1},
        {"~", 1},
        {"\t", 0},
        {"\x7f", 0},
        {"\xc3\xab!", 2},         // ë
        {"\xc2\xa0", 2},          // no-break space
        {"\xe2\x82\xac", 3},      // €
        {"\xf0\x9f\x98\x80", 4},  // an emoji
        {"\xc3", 0},              // cut short
        {"\xc3\x41", 0},          // no continuation byte
        {"\xff", 0},              // never UTF-8
        {"\xc0\xaf", 0},          // overlong
        {"\xe0\x80\xaf", 0},      // overlong
        {"\xed\xa0\x80", 0},      // a surrogate
        {"\xf4\x90\x80\x80", 0},  // past U+10FFFF
        {"\xc2\x85", 0},          // a C1 control
        {"\xef\xbb\xbf", 0},      // the byte-order mark
        {"\xe2\x80\xa8", 0},      // line separator
        {"\xef\xbf\xbf", 0},      // a noncharacter
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableLength(c.text, 0), c.length) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(PrintableLength("a\xc3\xab", 1), 2u);
    EXPECT_EQ(PrintableLength("a", 1), 0u);
}

}  // namespace
