/*
 * Checks how rows are split, escaped and written, how lines are read, and how the format is chosen
 * from options or from a first line of data. The splitters fill a RowValues with parallel lists of
 * texts and null flags, and the writers do the reverse into a memory stream. Settings, hooks and
 * the reading state are global, so most tests begin with a TabrexArgs and then change single
 * settings before the call. ResolveFormatOptions and DetectFormat give their results through those
 * settings, which is where the tests look.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tabrex/formats/csv.h"
#include "tabrex/formats/escaped.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/formats/resolve.h"
#include "tests/tabrex/test_support.h"

namespace {

// The lists fields and nulls run in parallel, with 1 for a null value. The escaped splitter's test
// leaves openQuote unchecked.
struct SplitCase {
    const char* line;
    bool tailDelim;
    std::vector<std::string> fields;
    std::vector<char> nulls;
    bool openQuote;
};

// An empty value is null when bare but not when quoted. With tailDelim the last delimiter closes
// the row, so "a,b," has two fields instead of three. Blanks around a quoted value are dropped,
// those of a bare one stay. In a,"b"" the doubled quote stands for one quote, which leaves the
// value open.
TEST(CsvSplitter, Cases) {
    const SplitCase cases[] = {
        {R"(a, "b""c" ,d)", false, {"a", R"(b"c)", "d"}, {0, 0, 0}, false},
        {"a,b,", false, {"a", "b", ""}, {0, 0, 1}, false},
        {"a,b,", true, {"a", "b"}, {0, 0}, false},
        {"   ", false, {}, {}, false},
        {"", false, {}, {}, false},
        {R"("",,x)", false, {"", "", "x"}, {0, 1, 0}, false},
        {R"("open,quote)", false, {"open,quote"}, {0}, true},
        {R"(a,"b"")", false, {"a", R"(b")"}, {0, 0}, true},
        {"a ,b", false, {"a ", "b"}, {0, 0}, false},
        {"a\"b,c", false, {"a\"b", "c"}, {0, 0}, false},
    };
    for (const SplitCase& c : cases) {
        RowValues row;
        const int32_t count = SplitCsvRow(c.line, ',', '\n', '"', c.tailDelim, row);
        EXPECT_EQ(count, static_cast<int32_t>(c.fields.size())) << c.line;
        EXPECT_EQ(row.text, c.fields) << c.line;
        EXPECT_EQ(row.isNull, c.nulls) << c.line;
        EXPECT_EQ(row.openQuote, c.openQuote) << c.line;
    }
}

TEST(CsvSplitter, LinesThatContinueAQuotedValue) {
    const struct {
        const char* line;
        CsvQuoteEnd end;
    } cases[] = {
        {R"(b",c)", CsvQuoteEnd::kClosed},
        {R"(b"junk , "c"" x" ,d)", CsvQuoteEnd::kClosed},
        {"", CsvQuoteEnd::kStillOpen},
        {R"(b"",c)", CsvQuoteEnd::kStillOpen},
        {R"(b",c, "d)", CsvQuoteEnd::kOpenedAgain},
        {R"(b",c"d)", CsvQuoteEnd::kClosed},
    };
    // Each line starts inside a quoted value. A quote opens a new value only at a field's start:
    // after the close, "d does so, while the quote in c"d is plain text.
    for (const auto& c : cases) {
        EXPECT_EQ(ScanContinuedCsvLine(c.line, ',', '\n', '"'), c.end) << c.line;
    }
}

TEST(CsvSplitter, JoinsTheLinesOfAQuotedValueWithTheirLineEnds) {
    TabrexArgs args({});
    Hooks().ReadLine = ReadLineDefault;
    std::string text = "1,\"a\r\nb\"\"c\nd\",e\r\n2,\"x\ny\n";
    FILE* in = fmemopen(text.data(), text.size(), "rb");
    // Starts the line count on which linesRead and the line number returned below depend.
    BeginLines();
    std::string line;
    ASSERT_TRUE(ReadLineDefault(in, '\n', line));
    // 0 says that the quote was closed; otherwise the result is the number of the line that opened
    // it, as with 4 below.
    EXPECT_EQ(JoinQuotedLines(in, line), 0);
    EXPECT_EQ(line, "1,\"a\r\nb\"\"c\nd\",e");
    EXPECT_EQ(Reading().linesRead, 3);
    ASSERT_TRUE(ReadLineDefault(in, '\n', line));
    // The quote opened in line 4 is still open at the end: the value takes all that is left.
    EXPECT_EQ(JoinQuotedLines(in, line), 4);
    EXPECT_EQ(line, "2,\"x\ny\n");
    fclose(in);
}

// An octal code takes three digits at most, so \1012 is "A" (101) followed by "2". An escaped
// delimiter does not end the field, and a lone escape at the end of the row is dropped.
TEST(EscapedSplitter, Cases) {
    const SplitCase cases[] = {
        {R"(a\,b|c)", false, {"a,b", "c"}, {0, 0}, false},
        {R"(x\11y|\n|\\|\101\1012)", false, {"x\ty", "\n", "\\", "AA2"}, {0, 0, 0, 0}, false},
        {"a|", false, {"a", ""}, {0, 1}, false},
        {"a|", true, {"a"}, {0}, false},
        {"a||b", false, {"a", "", "b"}, {0, 1, 0}, false},
        {R"(end\)", false, {"end"}, {0}, false},
        {R"(a\|)", false, {"a|"}, {0}, false},
    };
    for (const SplitCase& c : cases) {
        RowValues row;
        SplitEscapedRow(c.line, '|', '\n', '\\', c.tailDelim, row);
        EXPECT_EQ(row.text, c.fields) << c.line;
        EXPECT_EQ(row.isNull, c.nulls) << c.line;
    }
}

TEST(Escapes, EncodeTable) {
    const std::string value = std::string("a\\b|c\n\r\t") + "\x80" + std::string(1, '\0') + "~";
    EXPECT_EQ(EncodeEscapes(value.data(), value.size(), '|', '\n', '\\'),
              R"(a\\b\|c\n\r\11\200\0~)");
    // Before an octal digit the code is written with three digits, so it reads back whole.
    const std::string digits(
        "\t5\0\x01"
        "7",
        5);
    // Tab is 11 in octal, but \11 followed by 5 would read back as \115, the letter M. The null
    // keeps its short form because a backslash follows it, not a digit.
    EXPECT_EQ(EncodeEscapes(digits.data(), digits.size(), '|', '\n', '\\'), R"(\0115\0\0017)");
    EXPECT_EQ(DecodeEscapes(R"(\0115\0\0017)", '|', '\n', '\\'), digits);
    // A row delimiter other than a line end is escaped as itself.
    EXPECT_EQ(EncodeEscapes("a;b", 3, ',', ';', '\\'), R"(a\;b)");
}

TEST(Escapes, EncodeThenDecodeGivesEveryByteBack) {
    std::string all;
    // The counter is an int because a char could never reach 256 and end the loop.
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const std::string encoded = EncodeEscapes(all.data(), all.size(), '|', '\n', '\\');
    // The first '|' has to be the one behind the last escaped pair, so none stands bare before it.
    EXPECT_EQ(encoded.find('|'), encoded.rfind("\\|") + 1);
    EXPECT_EQ(DecodeEscapes(encoded, '|', '\n', '\\'), all);
}

TEST(Escapes, OptionValues) {
    // An unescaped ';' ends an option's value, which leaves no character here; "ab;cd" below is
    // cut to "ab" for the same reason.
    EXPECT_EQ(DecodeOptionChar(";"), '\0');
    EXPECT_EQ(DecodeOptionChar("\\;"), ';');
    EXPECT_EQ(DecodeOptionChar("\\t"), '\t');
    EXPECT_EQ(DecodeOptionChar("\\011"), '\t');
    EXPECT_EQ(DecodeOptionChar("\\r"), '\r');
    EXPECT_EQ(DecodeOption("\\1011x"), "A1x");
    EXPECT_EQ(DecodeOption("ab;cd"), "ab");
}

TEST(Escapes, SplitList) {
    std::vector<std::string> list;
    // The escaped ';' stays in its item, and the one at the end opens a last, empty item.
    EXPECT_EQ(SplitList(list, R"(a;b\;c;)"), 3);
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b;c", ""}));
    // Empty text gives no items, not one empty item, and clears what the list held.
    EXPECT_EQ(SplitList(list, ""), 0);
    EXPECT_TRUE(list.empty());
}

TEST(Writers, CsvAndEscapedValuesAndRowEnd) {
    TabrexArgs args({});
    MemoryStream out;
    WriteCsvValue(out.file(), "a\"b", 3, '"');
    WriteCsvValue(out.file(), "", 0, '"');
    // A null value writes nothing, while the empty one above writes two quotes. That difference
    // lets the CSV splitter tell them apart again.
    WriteCsvValue(out.file(), nullptr, 0, '"');
    // Without a quote character the value goes out as it is, its own quote not doubled.
    WriteCsvValue(out.file(), "x\"", 2, '\0');
    EXPECT_EQ(out.text(), "\"a\"\"b\"\"\"x\"");

    MemoryStream row;
    Settings().tailDelim = true;
    Hooks().WriteValue = WriteCsvValueHook;
    const char* values[] = {"1", nullptr, ""};
    const size_t lengths[] = {1, 0, 0};
    // With tailDelim a delimiter follows the last value too, and the row delimiter '\n' is written
    // as CR LF.
    WriteRow(row.file(), values, lengths, 3);
    Settings().rowDelim = ';';
    Settings().colDelim = '\0';
    // With no column delimiter nothing stands between the value and the ';', even though tailDelim
    // is still set.
    WriteRow(row.file(), values, lengths, 1);
    EXPECT_EQ(row.text(), "\"1\",,\"\",\r\n\"1\";");

    MemoryStream escaped;
    WriteEscapedValue(escaped.file(), "a\tb,", 4, ',', '\n', '\\');
    EXPECT_EQ(escaped.text(), "a\\11b\\,");
}

// Reads every line of `text` through the default reader.
std::vector<std::string> Lines(const std::string& text, char delimiter) {
    // The cast is only for fmemopen's signature: a stream opened with "rb" does not write to the
    // buffer.
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
    std::vector<std::string> lines;
    std::string line;
    while (ReadLineDefault(in, delimiter, line)) lines.push_back(line);
    fclose(in);
    return lines;
}

TEST(LineReader, LongestLine) {
    TabrexArgs args({});
    std::string text =
        "short\n" + std::string(kMostLineBytes, 'x') + "\n" + std::string(kMostLineBytes + 1, 'y');
    FILE* in = fmemopen(text.data(), text.size(), "rb");
    BeginLines();
    std::string line;
    ASSERT_TRUE(ReadLineDefault(in, '\n', line));
    ASSERT_TRUE(ReadLineDefault(in, '\n', line));
    EXPECT_EQ(line.size(), kMostLineBytes);
    const CRCException error = RaisedBy([&] { ReadLineDefault(in, '\n', line); });
    EXPECT_EQ(error.message, "ERROR #35: Input line 3 is longer than 67108864 bytes.\n");
    EXPECT_TRUE(Reading().overLimit);
    fclose(in);
}

// A line end at the very end is followed by one more, empty line. Only one CR is dropped before a
// LF, so "x\r\r\n" keeps its first.
TEST(LineReader, LineEndsAndTheLastLine) {
    EXPECT_EQ(Lines("a\r\nb\nc", '\n'), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Lines("a\n", '\n'), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(Lines("a\rb\r", '\r'), (std::vector<std::string>{"a", "b", ""}));
    EXPECT_EQ(Lines("x\r\r\n", '\n'), (std::vector<std::string>{"x\r", ""}));
}

// A lone ';' is taken as the delimiter itself, but in ";x" it ends the value and leaves no column
// delimiter. Delimiter options alone keep the format unknown, for detection from the data, whereas
// a string delimiter settles it as CSV.
TEST(ResolveFormat, FormatWordsAndDelimiters) {
    struct Case {
        std::vector<std::string> args;
        FormatKind format;
        char colDelim;
        char rowDelim;
    };
    const Case cases[] = {
        {{"/format=pipe"}, FormatKind::kEscaped, '|', '\n'},
        {{"/format=t"}, FormatKind::kCsv, '\t', '\n'},
        {{"/f=csv", "/coldelim=;"}, FormatKind::kCsv, ';', '\n'},
        {{"/f=csv", "/rowdelim=;", "/coldelim=;x"}, FormatKind::kCsv, '\0', ';'},
        {{"/f=csv", "/coldelim=\\;"}, FormatKind::kCsv, ';', '\n'},
        {{"/c=\\011"}, FormatKind::kUnknown, '\t', '\n'},
        {{"/rowdelim=\\r", "/nocoldelim"}, FormatKind::kUnknown, '\0', '\r'},
        {{"/stringdelim='"}, FormatKind::kCsv, ',', '\n'},
        {{"/format=script"}, FormatKind::kCat, ',', '\n'},
    };
    for (const Case& c : cases) {
        TabrexArgs args(c.args);
        ResolveFormatOptions();
        EXPECT_EQ(Settings().format, c.format) << c.args[0];
        EXPECT_EQ(Settings().colDelim, c.colDelim) << c.args[0];
        EXPECT_EQ(Settings().rowDelim, c.rowDelim) << c.args[0];
    }
}

// Messages are compared whole, so a change of wording fails here. The word "c" begins both csv and
// cat and is refused rather than resolved to either.
TEST(ResolveFormat, Conflicts) {
    struct Case {
        std::vector<std::string> args;
        int32_t number;
        const char* message;
    };
    const Case cases[] = {
        {{"/stringdelim='", "/format=escaped"},
         16,
         "ERROR #16: string% param is not applicable for 'escaped' format.\n"},
        {{"/format=csv", "/fixed=5"},
         16,
         "ERROR #16: fixed% param is not applicable for 'csv' format.\n"},
        {{"/format=c"},
         13,
         "ERROR #13: Format parameter, unknown value c. Must be 'pipe', 'csv', 'script', 'cat', "
         "'fixed' 'tabbed', or 'escaped'\n"},
        {{"/format="}, 10, "ERROR #10: Parameter 'f*ormat' cannot be empty.\n"},
        {{"/fixed"}, 10, "ERROR #10: Parameter 'fix*ed' cannot be empty.\n"},
    };
    for (const Case& c : cases) {
        TabrexArgs args(c.args);
        const CRCException raised = RaisedBy(ResolveFormatOptions);
        EXPECT_EQ(raised.number, c.number) << c.args[0];
        EXPECT_EQ(raised.message, c.message) << c.args[0];
    }
}

TEST(ResolveFormat, FormatDefaultsAndCarriedValues) {
    TabrexArgs args({"/format=escaped", "/update", "/timestamp", "/synchronize"});
    // Set beforehand to show that the escaped format clears it.
    Settings().stringDelim = '"';
    ResolveFormatOptions();
    const TransferSettings& s = Settings();
    EXPECT_EQ(s.names, 1);
    EXPECT_EQ(s.stringDelim, '\0');
    // An option without a value gives an empty list, which is different from no list, as for the
    // parameters that were not given.
    EXPECT_EQ(s.updateList, std::string());
    EXPECT_EQ(s.timestampField, "timestamp");
    EXPECT_TRUE(s.synchronize);
    EXPECT_FALSE(s.parameters.has_value());

    // A second transfer keeps an empty update list and the timestamp, and forgets a key list.
    char update[] = "/update=a;b";
    char stamp[] = "/noti";
    // The first slot stands for the program name, so the two options make a count of 3.
    char* next[] = {nullptr, update, stamp, nullptr};
    int count = 3;
    SetArgs(&count, next);
    ResolveFormatOptions();
    EXPECT_EQ(s.updateList, std::string("a;b"));
    EXPECT_EQ(s.timestampField, "");
    // Goes over the same count and array again; the list a;b from the pass before is expected to
    // be gone.
    SetArgs(&count, next);
    ResolveFormatOptions();
    EXPECT_FALSE(s.updateList.has_value());

    TabrexArgs fixed({"/fixed=ID:5-0,NAME:20", "/nopadchar", "/parameters="});
    ResolveFormatOptions();
    EXPECT_EQ(s.format, FormatKind::kFixed);
    EXPECT_EQ(s.names, 0);
    EXPECT_EQ(s.colDelim, '\0');
    EXPECT_EQ(s.padChar, '\0');
    // The widths 5 and 20 add up to 25.
    EXPECT_EQ(s.fixedColumns.totalWidth, 25);
    EXPECT_EQ(s.parameters, std::string());
}

// With no string delimiter set, "abc" is taken as escaped, but a quote anywhere in the line, as in
// ab"c, makes it CSV. "INPUT" and "LineCount=4" are recognised as cat input by their words.
TEST(DetectFormat, FirstLines) {
    struct Case {
        const char* line;
        char stringDelim;
        FormatKind format;
        char colDelim;
    };
    const Case cases[] = {
        {R"("a";b)", '"', FormatKind::kCsv, ';'},    {"a|b", '"', FormatKind::kEscaped, '|'},
        {"a,b", '\0', FormatKind::kCsv, ','},        {"INPUT", '"', FormatKind::kCat, ','},
        {"LineCount=4", '"', FormatKind::kCat, ','}, {"abc", '"', FormatKind::kCsv, ','},
        {"abc", '\0', FormatKind::kEscaped, ','},    {"ab\"c", '\0', FormatKind::kCsv, ','},
    };
    for (const Case& c : cases) {
        TabrexArgs args({});
        Settings().stringDelim = c.stringDelim;
        // For the quoted line the column delimiter is given beforehand, and detection has to leave
        // it alone.
        if (c.line[0] == '"') Settings().colDelim = ';';
        EXPECT_EQ(DetectFormat(c.line), c.format) << c.line;
        EXPECT_EQ(Settings().colDelim, c.colDelim) << c.line;
    }
}

TEST(FirstDataLine, SkipsBlankLines) {
    TabrexArgs args({});
    std::string text = "\n  \t\n  a,b\nnext\n";
    Settings().input = fmemopen(text.data(), text.size(), "rb");
    // The line comes back without its leading blanks.
    EXPECT_EQ(FirstDataLine(), std::string("a,b"));
    std::string blank = " \n\n";
    fclose(Settings().input);
    Settings().input = fmemopen(blank.data(), blank.size(), "rb");
    // Input of nothing but blank lines gives no value, not an empty string.
    EXPECT_FALSE(FirstDataLine().has_value());
    fclose(Settings().input);
    // The settings are global, so they must not go on pointing at the closed stream.
    Settings().input = stdin;
}

}  // namespace
