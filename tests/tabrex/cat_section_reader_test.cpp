/*
 * Checks reading one section of a stream up to a delimiter, by lines or as a whole text, and what
 * the next reader then finds. The settings and the readers' state are global, so Body resets both
 * for each input. A reader may have to take bytes beyond a line to tell whether the delimiter
 * begins there; those bytes must come first in the next read, whichever function does it. The
 * order of calls therefore matters: After skips the rest of the section and must come last.
 */
#include "tabrex/cat_section_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tabrex/formats/hooks.h"
#include "tabrex/settings/settings.h"

namespace {

// A section body on a memory stream, read through the section readers.
class Body {
  public:
    // The stream reads text_ in place, so the body keeps its own copy for as long as file_ is
    // open. BeginCatInput drops what an earlier body left read ahead or marked.
    Body(const std::string& text, const std::string& delimiter) : text_(text) {
        Settings() = TransferSettings{};
        Settings().sectionDelim = delimiter;
        file_ = fmemopen(text_.data(), text_.size(), "rb");
        BeginCatInput();
    }
    ~Body() { fclose(file_); }
    FILE* file() { return file_; }

    // Every line up to the section's end.
    std::vector<std::string> Lines(char rowDelim = '\n') {
        std::vector<std::string> lines;
        std::string line;
        while (ReadSectionLine(file_, rowDelim, line)) lines.push_back(line);
        return lines;
    }
    // What follows the section, once its rest is skipped; what was read ahead first.
    std::string After() {
        SkipSection(file_);
        // Without a delimiter the next read takes all that is left. Cleared any earlier,
        // SkipSection would have no delimiter to stop at.
        Settings().sectionDelim.clear();
        std::string text;
        ReadSectionText(file_, text);
        return text;
    }

  private:
    std::string text_;
    FILE* file_;
};

using Lines = std::vector<std::string>;

// The expected after begins with the byte right behind the delimiter, so the line end of the
// delimiter's own line belongs to it.
struct LineCase {
    const char* name;
    std::string text;
    std::string delimiter;
    Lines lines;
    std::string after;
};

// A failed match must be retried from its inside: in "a---x;" the first two dashes match, the
// third does not, and the delimiter is found one dash later, leaving "a-". A line end just before
// the delimiter gives no empty row, but one at the end of the input does.
TEST(SectionLineReader, StopsAtTheDelimiter) {
    const LineCase cases[] = {
        {"own line", "a,b\r\nc,d\r\n--x\r\nINPUT\r\n", "--x", {"a,b", "c,d"}, "\r\nINPUT\r\n"},
        {"middle of a line", "a,b--xINPUT", "--x", {"a,b"}, "INPUT"},
        {"first line", "--x\r\nNEXT", "--x", {}, "\r\nNEXT"},
        {"across a line end", "row\r\n--x\r\n", "\r\n--x", {"row"}, "\r\n"},
        {"leading line feed", "row\r\n--x;", "\n--x", {"row"}, ";"},
        {"leading line feed, first line", "--x;", "\n--x", {}, ";"},
        {"overlapping its own start", "a---x;", "--x", {"a-"}, ";"},
        {"repeated prefix", "-x-x-y;", "-x-y", {"-x"}, ";"},
        {"broken across lines", "a-\n-x\n--x;", "--x", {"a-", "-x"}, ";"},
        {"partial match kept only at the row end", "a\r\nb--\r\n--x", "\r\n--x", {"a", "b--"}, ""},
        {"none: to the end", "a\nb", "--x", {"a", "b"}, ""},
        {"none: trailing line end", "a\n", "--x", {"a", ""}, ""},
    };
    for (const LineCase& c : cases) {
        Body body(c.text, c.delimiter);
        EXPECT_EQ(body.Lines(), c.lines) << c.name;
        EXPECT_EQ(body.After(), c.after) << c.name;
    }
}

// In the last case the text has no line feed at all: the one leading the delimiter is met by the
// start of a row, though rows end in ';' here.
TEST(SectionLineReader, OtherRowDelimiter) {
    const LineCase cases[] = {
        {"plain", "a;b;--xrest", "--x", {"a", "b"}, "rest"},
        // A delimiter holding the row delimiter: a line that may be its beginning waits.
        {"row delimiter inside", "1;--x;y;rest", "--x;y", {"1"}, ";rest"},
        {"only its beginning", "1;--x;z;--x;y", "--x;y", {"1", "--x", "z"}, ""},
        {"leading line feed", "a;--x;", "\n--x", {"a"}, ";"},
    };
    for (const LineCase& c : cases) {
        Body body(c.text, c.delimiter);
        EXPECT_EQ(body.Lines(';'), c.lines) << c.name;
        EXPECT_EQ(body.After(), c.after) << c.name;
    }
}

TEST(SectionLineReader, BytesReadAheadComeFirstForTheNextReader) {
    Body body("a;--x;z;b;--x;y;next;line", "--x;y");
    std::string line;
    ASSERT_TRUE(ReadSectionLine(body.file(), ';', line));
    ASSERT_TRUE(ReadSectionLine(body.file(), ';', line));
    EXPECT_EQ(line, "--x");  // "z" told it is no delimiter
    // A section left here is skipped from "z" on.
    EXPECT_EQ(body.After(), ";next;line");

    Body ahead("a;--x;z", "--x;y");
    ASSERT_TRUE(ReadSectionLine(ahead.file(), ';', line));
    ASSERT_TRUE(ReadSectionLine(ahead.file(), ';', line));
    // The stream holds nothing after "z", so this line can come only from the bytes read ahead.
    ASSERT_TRUE(ReadLineAhead(ahead.file(), ';', line));
    EXPECT_EQ(line, "z");
}

TEST(SectionLineReader, MarkedSectionReadsNothingMore) {
    Body body("a\n--x\nb\n", "--x");
    EXPECT_EQ(body.Lines(), (Lines{"a"}));
    EXPECT_TRUE(AtSectionEnd());
    std::string line;
    // "b" is still in the stream, but the mark holds the reader back.
    EXPECT_FALSE(ReadSectionLine(body.file(), '\n', line));
    // The mark is cleared by the whole-text reader, not by reading lines.
    EXPECT_FALSE(ReadSectionText(body.file(), line));
    EXPECT_FALSE(AtSectionEnd());
}

TEST(SectionTextReader, ReadsUpToTheDelimiter) {
    Body body("select 1;\r\nselect 2\r\n--x\r\nSQL\r\n", "--x");
    std::string text;
    ASSERT_TRUE(ReadSectionText(body.file(), text));
    // The text reader keeps line ends as they are stored, CR LF included.
    EXPECT_EQ(text, "select 1;\r\nselect 2\r\n");
    EXPECT_TRUE(AtSectionEnd());
    // The body was read to its end: skipping the rest reads nothing.
    EXPECT_FALSE(ReadSectionText(body.file(), text));
    // The stream stands right behind "--x", so the first line read is the empty rest of that line.
    ASSERT_TRUE(ReadLineDefault(body.file(), '\n', text));
    EXPECT_EQ(text, "");
    ASSERT_TRUE(ReadLineDefault(body.file(), '\n', text));
    EXPECT_EQ(text, "SQL");
}

TEST(SectionTextReader, GoesOnFromAPartialMatchOfTheLineReader) {
    Body body("row\r\n--x;", "\r\n--x");
    EXPECT_EQ(body.Lines(), (Lines{"row"}));
    std::string text;
    EXPECT_FALSE(ReadSectionText(body.file(), text));  // the line reader saw the delimiter
    Body failing("row\r\nbad\r\n--x;", "\r\n--x");
    std::string line;
    ASSERT_TRUE(ReadSectionLine(failing.file(), '\n', line));
    // After "row" the CR LF could have begun the delimiter, until "b" showed otherwise. The text
    // has to start with that "b", without the line end already used up.
    ASSERT_TRUE(ReadSectionText(failing.file(), text));
    EXPECT_EQ(text, "bad");
    EXPECT_EQ(failing.After(), ";");
}

TEST(SectionTextReader, WithoutDelimiterReadsToTheEnd) {
    Body body("a\nb", "--x");
    std::string text;
    ASSERT_TRUE(ReadSectionText(body.file(), text));
    EXPECT_EQ(text, "a\nb");
    // Running out of input is not a section end: the text is returned, but no mark is set.
    EXPECT_FALSE(AtSectionEnd());
    EXPECT_FALSE(ReadSectionText(body.file(), text));
}

}  // namespace
