/*
 * Feeds byte strings through RegInput and checks the lines, the detected encoding, the UTF-8
 * verdict and the error it reports. Read drives the input to its end and collects all of these in
 * one Lines value, whose members the tests then compare. Whatever the encoding of the input,
 * UTF-16 and Windows-1252 lines are expected as UTF-8.
 */
#include "platform/registry/regfile/reg_input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace registry::regfile {
namespace {

struct Lines {
    std::vector<std::string> lines;
    Encoding encoding = Encoding::Utf8;
    bool validUtf8 = true;
    int error = 0;
};

// Takes the bytes by value because the stream reads from this buffer, which has to live and stay
// unchanged until fclose.
Lines Read(std::string bytes, Encoding eightBit = Encoding::Utf8) {
    FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    RegInput input(in, eightBit);
    Lines out;
    std::string line;
    while (input.Next(line)) out.lines.push_back(line);
    out.encoding = input.encoding();
    out.validUtf8 = input.validUtf8();
    out.error = input.error();
    std::fclose(in);
    return out;
}

// Builds little-endian UTF-16 behind its mark: U+0431 becomes the bytes 31 04.
std::string Utf16(std::u16string_view text) {
    std::string bytes = "\xff\xfe";
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

TEST(RegInput, LineEndsAndMarks) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        Encoding encoding;
    } cases[] = {
        {"CR LF and LF, a last line without one", "a\r\nb\nc", {"a", "b", "c"}, Encoding::Utf8},
        {"a CR inside a line stays", "a\rb\r\n", {"a\rb"}, Encoding::Utf8},
        {"blank lines", "\n\r\n", {"", ""}, Encoding::Utf8},
        {"the UTF-8 mark", "\xef\xbb\xbfREGEDIT4\n", {"REGEDIT4"}, Encoding::Utf8},
        {"UTF-16 behind its mark",
         Utf16(u"Ключ\r\n\x0a0d\u6e0a"),
         {"Ключ", "\xe0\xa8\x8d\xe6\xb8\x8a"},
         Encoding::Utf16},
        {"an empty file", "", {}, Encoding::Utf8},
    };
    // In the UTF-16 case the units 0A0D and 6E0A contain line-end bytes but are no line ends; a
    // search by bytes would cut there.
    for (const Case& c : cases) {
        Lines got = Read(c.bytes);
        EXPECT_EQ(got.lines, c.lines) << c.what;
        EXPECT_EQ(got.encoding, c.encoding) << c.what;
        EXPECT_EQ(got.error, 0) << c.what;
    }
}

// Lines that run over the reader's 64 KiB blocks, at every alignment of UTF-16 units.
TEST(RegInput, LinesAcrossBlocks) {
    // With 65535 the CR is the last byte of the first block and the LF opens the second. In UTF-16
    // the mark adds two bytes, so 65534 puts the CR at bytes 131070 and 131071 and the LF into the
    // next block.
    for (size_t before : {65533u, 65534u, 65535u, 65536u, 131071u}) {
        std::string first(before, 'x');
        std::string eight = first + "\r\nsecond\r\n";
        EXPECT_EQ(Read(eight).lines, (std::vector<std::string>{first, "second"})) << before;
        std::u16string wide(before, u'\u0431');
        std::string utf8;
        for (size_t i = 0; i < before; ++i) utf8 += "\xd0\xb1";
        EXPECT_EQ(Read(Utf16(wide + u"\r\nsecond")).lines,
                  (std::vector<std::string>{utf8, "second"}))
            << before;
    }
}

TEST(RegInput, EightBitText) {
    Lines utf8 = Read("Caf\xc3\xa9\n");
    EXPECT_TRUE(utf8.validUtf8);
    Lines latin = Read("Caf\xe9\n");
    EXPECT_FALSE(latin.validUtf8);
    EXPECT_EQ(latin.lines, std::vector<std::string>{"Caf\xe9"});  // as read, to be read again
    // 80 and 9F map to U+20AC and U+0178, while 81, which has no character in this code page,
    // passes as U+0081.
    Lines windows = Read("\x80\x81\x9f\xe9\n", Encoding::Windows1252);
    EXPECT_EQ(windows.lines, std::vector<std::string>{"\xe2\x82\xac\xc2\x81\xc5\xb8\xc3\xa9"});
    // In order: an overlong form, a surrogate, a value above U+10FFFF and a cut sequence.
    for (const char* invalid : {"\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
        EXPECT_FALSE(IsUtf8(invalid)) << invalid;
    }
    EXPECT_TRUE(IsUtf8("\xf0\x9d\x84\x9e \xef\xbf\xbf"));
}

TEST(RegInput, UnitCutInHalfIsRefused) {
    // The added byte is half a unit: the line before it is still delivered, and the half yields an
    // error, not a line.
    Lines got = Read(Utf16(u"REGEDIT4\r\n") + "x");
    EXPECT_EQ(got.lines, std::vector<std::string>{"REGEDIT4"});
    EXPECT_EQ(got.error, EBADMSG);
}

}  // namespace
}  // namespace registry::regfile
