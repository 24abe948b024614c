/*
 * Tests fixed-width rows from the column list to the finished line. ParseFixedSpec turns a list
 * such as "ID:5-0,NAME:10" into a FixedColumns layout, which SplitFixedRow uses to cut a line into
 * fields and WriteFixedValue and EndFixedRow use to put one out. The layout also carries the
 * writer's current column, so values go in column order and a row end must follow them. Errors
 * arrive as thrown CRCException pointers whose texts come from the catalogue set up here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/crc_exception.h"
#include "common/messages.h"
#include "tabrex/formats/fixed.h"

namespace {

// The placeholders are filled in by the raising code, so %s and %ld must keep matching the
// arguments it passes.
const CatalogueEntry kTexts[] = {
    {17, "Input fixed must be a number greater than zero at '%s'"},
    {18, "Fixed format parse error at '%s'"},
    {34, "Input row is too small, must be %ld characters"},
};

class Fixed : public ::testing::Test {
  protected:
    void SetUp() override { UseCatalogue(kTexts); }

    // The number and message a spec raises.
    static CRCException Raised(const char* spec) {
        FixedColumns layout;
        try {
            ParseFixedSpec(layout, spec, ' ');
        } catch (CRCException* error) {
            return *error;
        }
        // An exception that was never raised has number 0, which the tests use as the sign that a
        // list was accepted.
        return {};
    }

    // What the writer puts out for `values` (nullptr for a null) and a row end.
    static std::string Written(FixedColumns& layout, const std::vector<const char*>& values) {
        char* buffer = nullptr;
        size_t size = 0;
        FILE* out = open_memstream(&buffer, &size);
        for (const char* value : values) {
            WriteFixedValue(out, layout, value, value ? std::strlen(value) : 0);
        }
        EndFixedRow(out, layout, '\n');
        // The buffer and size of open_memstream are valid only after a flush or close, so this
        // comes before text is built. The explicit size keeps zero bytes used as padding, and the
        // buffer belongs to the caller, who frees it.
        std::fclose(out);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
};

TEST_F(Fixed, ParsesNamesSizesAlignmentAndPads) {
    FixedColumns layout;
    // Widths are read like C numbers, so 0x10 is 16 and the total is 5 + 20 + 10 + 16 = 51. NAME
    // gives no pad of its own and gets the '.' passed in.
    EXPECT_EQ(ParseFixedSpec(layout, "ID:5-0,NAME: 20;CITY:10+|0x10-\\t", '.'), 4);
    ASSERT_EQ(layout.columns.size(), 4u);
    EXPECT_EQ(*layout.columns[0].name, "ID");
    EXPECT_TRUE(layout.columns[0].rightAligned);
    EXPECT_EQ(layout.columns[0].pad, '0');
    EXPECT_EQ(*layout.columns[1].name, "NAME");
    EXPECT_EQ(layout.columns[1].width, 20);
    EXPECT_EQ(layout.columns[1].pad, '.');
    EXPECT_FALSE(layout.columns[2].rightAligned);
    EXPECT_FALSE(layout.columns[3].name);
    EXPECT_EQ(layout.columns[3].width, 16);
    EXPECT_EQ(layout.columns[3].pad, '\t');
    EXPECT_FALSE(layout.allNamed);
    EXPECT_EQ(layout.totalWidth, 51);

    // Parsing again replaces the old layout, and the empty item between the two commas is not a
    // column.
    EXPECT_EQ(ParseFixedSpec(layout, "A:3,,B:010", ' '), 2);
    EXPECT_TRUE(layout.allNamed);
    EXPECT_EQ(layout.columns[1].width, 8);  // octal
    EXPECT_EQ(ParseFixedSpec(layout, "", ' '), 0);
    EXPECT_EQ(layout.totalWidth, 0);
}

// Once a column has come without a name, a named one is error 18, whereas "A:3,4" is accepted. The
// last row has two widths that each fit in 32 bits, but their sum of 4000000000 does not, so the
// total is checked as well.
TEST_F(Fixed, BadListsRaiseTheirNumbers) {
    struct Case {
        const char* spec;
        int number;
        const char* message;
    };
    const Case cases[] = {
        {"4,A:3", 18, "ERROR #18: Fixed format parse error at 'A:3'\n"},
        {"A:0", 17, "ERROR #17: Input fixed must be a number greater than zero at '0'\n"},
        {"A:-2", 17, nullptr},
        {"A:x", 17, nullptr},
        {"A:", 17, nullptr},
        {"5,zz", 17, nullptr},
        {"99999999999", 17, nullptr},
        {"2000000000,2000000000", 17, nullptr},
    };
    for (const Case& c : cases) {
        CRCException error = Raised(c.spec);
        EXPECT_EQ(error.number, c.number) << c.spec;
        if (c.message) {
            EXPECT_EQ(error.message, c.message);
        }
    }
    EXPECT_EQ(Raised("A:3,4").number, 0);
}

TEST_F(Fixed, SplitsAndDropsPadding) {
    FixedColumns layout;
    RowValues fields;
    ParseFixedSpec(layout, "5,10", ' ');
    EXPECT_EQ(SplitFixedRow(layout, "abc  hello     ", '\n', false, fields), 2);
    EXPECT_EQ(fields.text, (std::vector<std::string>{"abc", "hello"}));

    // Right-aligned leading pad does not shift the columns after it; blanks other than the pad
    // stay.
    ParseFixedSpec(layout, "ID:5-0,N:4", ' ');
    // Cut by position: "00042" loses its leading zeros, and " ab " loses the blank at its end but
    // keeps the one in front, since N is left-aligned. The text behind column 9 is ignored.
    SplitFixedRow(layout, "00042 ab  tail", '\n', false, fields);
    EXPECT_EQ(fields.text, (std::vector<std::string>{"42", " ab"}));
    SplitFixedRow(layout, "00000    ", '\n', false, fields);
    EXPECT_EQ(fields.text, (std::vector<std::string>{"", ""}));
    EXPECT_TRUE(fields.Null(0) && fields.Null(1));  // padding alone is no value

    // The row delimiter right after the last column adds an empty field.
    SplitFixedRow(layout, "00042abcd;", ';', false, fields);
    EXPECT_EQ(fields.text, (std::vector<std::string>{"42", "abcd", ""}));

    EXPECT_EQ(SplitFixedRow(layout, "", '\n', false, fields), 0);
    FixedColumns none;
    EXPECT_EQ(SplitFixedRow(none, "anything", '\n', false, fields), 0);
}

TEST_F(Fixed, ShortLines) {
    FixedColumns layout;
    RowValues fields;
    ParseFixedSpec(layout, "3,3,3", ' ');
    try {
        SplitFixedRow(layout, "ab cd", '\n', false, fields);
        // Reached only if nothing was thrown: 5 characters are too few for 3 + 3 + 3.
        FAIL();
    } catch (CRCException* error) {
        EXPECT_EQ(error->message, "ERROR #34: Input row is too small, must be 9 characters\n");
    }
    // With the flag set a short line is accepted, and columns beyond its end come out empty.
    EXPECT_EQ(SplitFixedRow(layout, "ab cd", '\n', true, fields), 3);
    EXPECT_EQ(fields.text, (std::vector<std::string>{"ab", "cd", ""}));
}

TEST_F(Fixed, WritesCutAndPaddedValues) {
    FixedColumns layout;
    ParseFixedSpec(layout, "ID:5-0,NAME:10,X:3", ' ');
    // "42" is filled with zeros on the left, the longer text is cut to 10 characters, a null
    // becomes 3 pads, and a value past the last column is dropped. The row delimiter '\n' is
    // written as "\r\n".
    EXPECT_EQ(Written(layout, {"42", "twelve chars", nullptr, "dropped"}),
              "00042twelve cha   \r\n");
    // EndFixedRow goes back to the first column. Without that the next row would start where this
    // one stopped.
    EXPECT_EQ(layout.current, 0);
    // X gets no value in this row and is not padded, so the line ends after NAME.
    EXPECT_EQ(Written(layout, {"", "a"}), "00000a         \r\n");

    ParseFixedSpec(layout, "4", '\0');
    EXPECT_EQ(Written(layout, {"ab"}), std::string("ab\0\0\r\n", 6));
}

}  // namespace
