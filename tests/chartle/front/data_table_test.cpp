/*
 * Checks the path from a line of text to a typed column. A splitter cuts a line into cells,
 * ParseNumber and the value parsers turn cells into doubles and back into labels, and ReadTable
 * joins these steps for a whole stream. Its first line names the columns, and the cells below
 * decide each column's type. Text cells are stored as indexes into their parser, so a value has to
 * go through the Format of its own column's parser to be readable again.
 */
#include "chartle/data/data_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chartle/options/chart_options.h"
#include "common/crc_exception.h"
#include "resources/chartle_catalogue.h"

namespace {

using Cells = std::vector<std::string>;

// The splitters differ most on an empty line: SplitQuoted returns no cells, SplitPlain one empty
// cell. SplitQuoted also drops blanks before a cell but keeps those after it, skips what follows a
// closing quote up to the delimiter, and lets an unclosed quote run on through the newline.
// SplitEscaped reads character codes by base prefix: \65 is decimal for A, \0x42 hexadecimal for B
// and \0103 octal for C (64 + 3 = 67).
TEST(RowSplitters, CellsOfALine) {
    SplitterSettings comma;
    SplitterSettings semicolon;
    semicolon.delimiter = ';';
    semicolon.quote = '\'';
    SplitterSettings pipe;
    pipe.delimiter = '|';
    struct Case {
        RowSplitter splitter;
        // A reference, so the three settings objects have to outlive the table.
        const SplitterSettings& settings;
        const char* line;
        Cells cells;
    } const cases[] = {
        {SplitQuoted, comma, "Jan,10,8\n", {"Jan", "10", "8"}},
        {SplitQuoted, comma, "a,b,\n", {"a", "b", ""}},
        {SplitQuoted, comma, "\n", {}},
        {SplitQuoted, comma, "  a , b\n", {"a ", "b"}},
        {SplitQuoted, comma, "\"a,b\"x,c\n", {"a,b", "c"}},
        {SplitQuoted, comma, "\"ab\"x\n", {"ab"}},
        {SplitQuoted, comma, "\"say \"\"hi\"\"\",2\n", {"say \"hi\"", "2"}},
        {SplitQuoted, comma, "1,\"open\n", {"1", "open\n"}},
        {SplitQuoted, comma, "last", {"last"}},
        {SplitQuoted, semicolon, "'a;b';\"c\"\n", {"a;b", "\"c\""}},
        {SplitPlain, comma, "\"a,b\"\n", {"\"a", "b\""}},
        {SplitPlain, comma, "\n", {""}},
        {SplitPlain, comma, "a,,b,\n", {"a", "", "b", ""}},
        {SplitEscaped, pipe, "a\\|b|c\\n\\t\\r|\\65\\0x42\\0103\\q\n", {"a|b", "c\n\t\r", "ABCq"}},
        {SplitEscaped, pipe, "x\\\n", {"x\n"}},
        {SplitEscaped, pipe, "end\\", {"end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.splitter(c.line, c.settings), c.cells) << c.line;
}

// A comma shifts what came before by a thousand even when the group is short: "1,5" is 1*1000 + 5
// = 1005. The used count includes the dollar sign and commas, but not a trailing comma as in "7,".
// Hexadecimal stops after its 0, and nan, inf and an overflowing exponent use nothing and give 0.
TEST(ParseNumber, DollarsAndThousandsGroups) {
    struct Case {
        const char* text;
        double value;
        size_t used;
        bool money;
    } const cases[] = {
        {"$1,234.50", 1234.5, 9, true},
        {"1,234,567", 1234567, 9, false},
        {"1,5", 1005, 3, false},
        {"-2.5e3", -2500, 6, false},
        {"", 0, 0, false},
        {"12abc", 12, 2, false},
        {"nan", 0, 0, false},
        {"inf", 0, 0, false},
        {"0x10", 0, 1, false},
        {"1e999", 0, 0, false},
        {"7,", 7, 1, false},
    };
    for (const Case& c : cases) {
        // Both outputs start with a wrong value, so a call that leaves one unset fails the check.
        size_t used = 99;
        bool money = !c.money;
        EXPECT_EQ(ParseNumber(c.text, &used, &money), c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
        EXPECT_EQ(money, c.money) << c.text;
    }
}

TEST(ValueParsers, LabelFormats) {
    NumericParser number;
    EXPECT_EQ(number.Format(2.5), "2.5");
    number.format = "%5.1f%%";
    EXPECT_EQ(number.Format(2.25), "  2.2%");
    // An integer pattern gets the rounded value, 41.6 as 42.
    number.format = "%d items";
    EXPECT_EQ(number.Format(41.6), "42 items");
    // Patterns that would read what is not there print the plain number.
    for (const char* unsafe : {"%s", "%n", "%d %d", "%*d", "%99999d", "%"}) {
        number.format = unsafe;
        EXPECT_EQ(number.Format(3), "3") << unsafe;
    }
    TextParser text;
    text.Parse("Jan");
    text.Parse("Feb");
    EXPECT_EQ(text.Format(1), "Feb");
    EXPECT_EQ(text.Format(7), "");
    EXPECT_EQ(text.Format(-1), "");
    // Cutting -0.5 toward zero would reach entry 0, "Jan"; a negative index has to give an empty
    // label instead.
    EXPECT_EQ(text.Format(-0.5), "");
    EXPECT_EQ(text.Format(1.4), "Feb");
}

class ReadTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(ChartleCatalogue());
        DateFormat() = nullptr;
        // Dates are checked as seconds since 1970 and as clock times, which hold only in a fixed
        // time zone; tzset makes the C library take up the new TZ.
        setenv("TZ", "UTC0", 1);
        tzset();
    }

    std::vector<DataColumn> Read(const std::string& text,
                                 const SplitterSettings& settings = SplitterSettings{}) {
        // The stream reads the caller's string in place, so the string has to live until ReadTable
        // returns. Mode "r" never writes through the cast pointer.
        FILE* input = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
        if (text.empty()) input = std::fopen("/dev/null", "r");
        // The destructor closes the stream on the error path too, when ReadTable throws.
        struct Closer {
            FILE* file;
            ~Closer() { std::fclose(file); }
        } closer{input};
        return ReadTable(input, "table.csv", settings);
    }

    // Returns 0 when nothing is thrown; message_ then still holds the text of an earlier error.
    int ErrorOf(const std::string& text) {
        try {
            Read(text);
        } catch (CRCException* error) {
            message_ = error->message;
            return error->number;
        }
        return 0;
    }

    std::string message_;
};

// The empty line between the rows yields no cells and so adds no row. The Month values are the
// indexes 0 and 1, which is where that column's minimum and maximum come from.
TEST_F(ReadTableTest, TextAndNumberColumns) {
    auto columns = Read("Month,Sales,Cost\nJan,10,8\n\nFeb,12,9\n");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].name, "Month");
    EXPECT_EQ(columns[0].type, kTypeText);
    EXPECT_EQ(columns[0].parser->Kind(), ParserKind::Text);
    EXPECT_EQ(columns[1].type, kTypeLong);
    EXPECT_EQ(columns[2].parser->Kind(), ParserKind::Numeric);
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[0]), "Jan");
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[1]), "Feb");
    EXPECT_EQ(columns[0].minimum, 0);
    EXPECT_EQ(columns[0].maximum, 1);
    EXPECT_EQ(columns[1].values, (std::vector<double>{10, 12}));
    EXPECT_EQ(columns[2].minimum, 8);
    EXPECT_EQ(columns[2].maximum, 9);
}

TEST_F(ReadTableTest, DollarCellsAreMoney) {
    // The quotes keep the comma of the amount from splitting the cell. The money pattern prints
    // two significant digits, so 1234.5 is labelled $1.2e+03.
    auto columns = Read("Item,Price\nA,\"$1,234.50\"\nB,$7\n");
    EXPECT_EQ(columns[1].type, kTypeDouble);
    EXPECT_EQ(columns[1].values, (std::vector<double>{1234.5, 7}));
    EXPECT_EQ(columns[1].parser->format, "$%5.2g");
    EXPECT_EQ(columns[1].parser->Format(1234.5), "$1.2e+03");
}

// Nine numbers are not enough to settle a column. When row ten brings "n/a" the column turns to
// text, and the "1" of row eleven is then stored as text as well. The V column is not affected and
// keeps all eleven numbers.
TEST_F(ReadTableTest, TenthCellNotANumberMakesTheColumnText) {
    std::string text = "N,V\n";
    for (int i = 1; i <= 9; ++i) text += std::to_string(i) + "," + std::to_string(i) + "\n";
    text += "n/a,10\n1,11\n";
    auto columns = Read(text);
    EXPECT_EQ(columns[0].type, kTypeText);
    EXPECT_TRUE(columns[0].stickyText);
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[9]), "n/a");
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[10]), "1");
    EXPECT_EQ(columns[1].type, kTypeLong);
    EXPECT_EQ(columns[1].values.size(), 11u);
}

TEST_F(ReadTableTest, SettledColumnStaysAsSampled) {
    // Ten integers settle both columns; the later text cell is read as a number (0).
    std::string text = "A,B\n";
    for (int i = 0; i < 10; ++i) text += "1,2\n";
    text += "x,2.5\n";
    auto columns = Read(text);
    EXPECT_EQ(columns[0].type, kTypeLong);
    EXPECT_EQ(columns[0].values.back(), 0);
    // The fraction survives in a column that had only integers in its first ten rows.
    EXPECT_EQ(columns[1].values.back(), 2.5);
}

// A heading can carry a width after a colon and a type after a slash, both cut off the name:
// "Amount:12/double" is Amount, 12 wide, double. Without a given width the longest cell counts,
// here 40, and a cell of 130 characters makes the column a memo.
TEST_F(ReadTableTest, DatesWidthsAndHeaderTypes) {
    std::string longCell(40, 'x');
    std::string memoCell(130, 'y');
    auto columns = Read(
        "Day,Long,Memo,Amount:12/double,Flag/bin,Unknown/integer\n"
        "1997-09-30,a," +
        memoCell +
        ",1,1,1\n"
        "9/30/97," +
        longCell + ",b,2,0,2\n");
    EXPECT_EQ(columns[0].type, kTypeDate);
    EXPECT_EQ(columns[0].parser->Kind(), ParserKind::Date);
    // Both spellings mean midnight of the same day: 10134 days * 86400 seconds = 875577600.
    EXPECT_EQ(columns[0].values, (std::vector<double>{875577600, 875577600}));
    EXPECT_EQ(columns[0].parser->Format(875577600), "09/30/97");
    // Without a date format of its own, a value that is not at midnight is labelled with its time
    // of day.
    EXPECT_EQ(columns[0].parser->Format(875577600 + 3600), "01:00:00");
    EXPECT_EQ(columns[1].type, kTypeText);
    EXPECT_EQ(columns[1].width, 40);
    EXPECT_EQ(columns[2].type, kTypeMemo);
    EXPECT_EQ(columns[3].name, "Amount");
    EXPECT_EQ(columns[3].width, 12);
    EXPECT_EQ(columns[3].type, kTypeDouble);  // a double column never falls back to long
    EXPECT_EQ(columns[4].name, "Flag");
    EXPECT_EQ(columns[4].type, kTypeLong);
    EXPECT_EQ(columns[5].name, "Unknown");
}

TEST_F(ReadTableTest, DateFormatOptionLabelsDateColumns) {
    DateFormat() = "%Y";
    auto columns = Read("When,V\n1997-09-30,1\n");
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[0]), "1997");
    // The format is a process-wide setting, so it is cleared again for whatever runs next.
    DateFormat() = nullptr;
}

// A short row is filled up with 0 and cells beyond the header are dropped. The carriage return
// must not end up in the name "b".
TEST_F(ReadTableTest, RaggedRowsLongLinesAndLineEnds) {
    std::string longLine(5000, '7');
    auto columns = Read("a,b\r\n1\r\n2,3,4,5\r\n" + longLine + "\n");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].name, "b");
    // The 5000 characters come as two lines of 4095 and 905.
    ASSERT_EQ(columns[0].values.size(), 4u);
    EXPECT_EQ(columns[1].values[0], 0);
    EXPECT_EQ(columns[1].values[1], 3);
    EXPECT_EQ(columns[0].type, kTypeMemo);
    EXPECT_EQ(columns[0].parser->Format(columns[0].values[2]).size(), 4095u);
}

// SplitPlain gives one empty cell for the empty line, so it counts as a row: three here, where the
// quoted splitter would leave two.
TEST_F(ReadTableTest, PlainSplitterKeepsEmptyLinesAsRows) {
    SplitterSettings tab;
    tab.delimiter = '\t';
    tab.splitter = SplitPlain;
    auto columns = Read("x\ty\n1\t2\n\n3\t4\n", tab);
    EXPECT_EQ(columns[0].values.size(), 3u);
}

// A header without rows is valid and gives empty text columns. No line at all is error 4, while a
// first line without cells is error 9.
TEST_F(ReadTableTest, HeaderOnlyAndMissingHeader) {
    auto columns = Read("a,b\n");
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_TRUE(columns[0].values.empty());
    EXPECT_EQ(columns[0].parser->Kind(), ParserKind::Text);
    EXPECT_EQ(ErrorOf(""), 4);
    EXPECT_EQ(message_, "ERROR #4: First row of data set must contain field names\n");
    EXPECT_EQ(ErrorOf("\nJan,1\n"), 9);
    EXPECT_EQ(message_, "ERROR #9: Column count is zero in input file 'table.csv'\n");
}

}  // namespace
