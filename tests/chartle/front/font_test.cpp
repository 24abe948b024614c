/*
 * Checks the built-in fonts, the lookup by name, and fonts read from files. LookupFont returns a
 * built-in font for a matching word, null for a name that is neither a font nor an existing file,
 * and throws for a file it cannot use. A .zfn text font is parsed once and written beside itself
 * in binary form, and later lookups read that copy. The file tests therefore depend on what the
 * directory already holds, and each works in one of its own.
 */
#include "chartle/options/font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/crc_exception.h"
#include "resources/chartle_catalogue.h"

namespace {

namespace fs = std::filesystem;

// Pixels take one byte each, so the data holds count * width * height bytes: 224 * 6 * 12 = 16128
// for the small font. Every font ends at code 255, whether it starts at 0 or at 32.
TEST(BuiltInFonts, CellsAsTheLayoutExpects) {
    struct Case {
        const Font& font;
        int count, first, width, height;
    } const cases[] = {
        {TinyFont(), 256, 0, 5, 8},
        {SmallFont(), 224, 32, 6, 12},
        {MediumFont(), 256, 0, 7, 13},
        {LargeFont(), 224, 32, 8, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.count, c.count);
        EXPECT_EQ(c.font.first, c.first);
        EXPECT_EQ(c.font.width, c.width);
        EXPECT_EQ(c.font.height, c.height);
        EXPECT_EQ(c.font.data.size(), static_cast<size_t>(c.count * c.width * c.height));
        EXPECT_EQ(c.font.dataSize, 0);
    }
    // "A" has ink; the blank has none.
    const Font& small = SmallFont();
    // Adds up the pixels of one glyph. Its cell starts at (c - first) * cell, so "A" in the small
    // font starts at (65 - 32) * 72 = 2376. The parameter is unsigned because codes above 127
    // would give a negative index in a signed char.
    auto ink = [&](unsigned char c) {
        int sum = 0;
        size_t cell = static_cast<size_t>(small.width * small.height);
        for (size_t i = 0; i < cell; ++i) sum += small.data[(c - small.first) * cell + i];
        return sum;
    };
    EXPECT_GT(ink('A'), 10);
    EXPECT_EQ(ink(' '), 0);
    EXPECT_GT(ink('\xFC'), ink('u'));  // u-umlaut
}

// How many letters are needed depends on the word: "m" is enough for medium and takes "magenta"
// with it, but "s" alone is not small. Case counts, unlike in colour names. A null result is no
// error here; the option parser can go on to try the word as a colour.
TEST(LookupFont, BuiltInNamesByTheirFirstLettersAsTyped) {
    struct Case {
        const char* name;
        const Font* font;
    } const cases[] = {
        {"tiny", &TinyFont()},      {"TINY", nullptr},
        {"small", &SmallFont()},    {"sm", &SmallFont()},
        {"smooth", &SmallFont()},   {"medium", &MediumFont()},
        {"m", &MediumFont()},       {"mono", &MediumFont()},
        {"magenta", &MediumFont()}, {"large", &LargeFont()},
        {"lime", &LargeFont()},     {"s", nullptr},
        {"red", nullptr},           {"", nullptr},
        {"  tiny", &TinyFont()},    {"@no-such-file.zfn", nullptr},
        {"dir/none.zfn", nullptr},
    };
    // Comparing addresses works because each built-in font is one object, returned by reference.
    for (const Case& c : cases) EXPECT_EQ(LookupFont(c.name, false), c.font) << c.name;
}

class FontFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(ChartleCatalogue());
        // Process id and test name keep parallel runs apart and stop one test from finding
        // another's cache files.
        dir_ = fs::temp_directory_path() /
               ("fonts-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        // Binary mode writes the bytes as they stand, which the cache records with their "\r\n"
        // and raw integers need.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The number of the error that looking the font up raises, or 0.
    int ErrorOf(const std::string& path) {
        try {
            LookupFont(path.c_str(), false);
        } catch (CRCException* error) {
            message_ = error->message;
            return error->number;
        }
        return 0;
    }

    fs::path dir_;
    std::string message_;
};

// Four header lines, an empty line, then the glyphs. The number after "#" matches the drawn width,
// so the three-column glyph starts at column (5 - 3) / 2 = 1 of its cell. The second glyph gives
// one row of three, and the others stay blank.
const char kTextFont[] =
    "ZKFONT 1.0\n"
    "Offset: 65\n"
    "Count: 2\n"
    "Width: 5\n"
    "Height: 3\n"
    "\n"
    "#3\n"
    "XXX\n"
    " X \n"
    " X \n"
    "#5\n"
    "X   X\n";

TEST_F(FontFileTest, TextFontIsReadOnceAndThenFromItsCache) {
    std::string path = Write("Label.zfn", kTextFont);
    const Font* font = LookupFont(path.c_str(), false);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->first, 65);
    EXPECT_EQ(font->count, 2);
    EXPECT_EQ(font->width, 5);
    EXPECT_EQ(font->height, 3);
    // A "T" centred in columns 1 to 3; the second glyph's one row.
    const std::vector<unsigned char> expected = {
        0, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    };
    EXPECT_EQ(font->data, expected);
    ASSERT_TRUE(fs::exists(dir_ / "Label.zfb"));

    std::ifstream cache(dir_ / "Label.zfb", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(cache)), {});
    // 15 bytes of signature line, seven 32-bit fields and 2 * 5 * 3 pixels.
    ASSERT_EQ(bytes.size(), 15u + 28u + 30u);
    EXPECT_EQ(bytes.substr(0, 15), "ZKFB 1.000000\r\n");
    // The first field is the glyph count, lowest byte first. The length is given because the zero
    // bytes would otherwise end the string.
    EXPECT_EQ(bytes.substr(15, 4), std::string("\x02\0\0\0", 4));

    // A caption font has a cache of its own.
    ASSERT_NE(LookupFont(("!" + path).c_str(), true), nullptr);
    EXPECT_TRUE(fs::exists(dir_ / "Label.zfx"));

    // The next lookup reads the cache: the text file no longer matters.
    Write("Label.zfn", "garbage");
    const Font* cached = LookupFont(path.c_str(), false);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->data, expected);
    EXPECT_EQ(cached->first, 65);
}

// The directory holds one entry afterwards, the font itself, so no cache was written.
TEST_F(FontFileTest, NameWithoutZfnIsAlwaysReadFromText) {
    std::string path = Write("plain.font", kTextFont);
    ASSERT_NE(LookupFont(path.c_str(), false), nullptr);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);
}

TEST_F(FontFileTest, BadFilesRaiseTheirErrors) {
    // Error 13 is a wrong version, 16 a missing header, 15 a file that ends before the glyphs, and
    // 14 any other unusable content. An Offset of 0 is treated like a missing one. Version 1.9
    // gets past the version check, since its error is about a header. The huge count would need 2
    // * 10^15 bytes, and the last case stops short of the 28 bytes of fields.
    struct Case {
        const char* text;
        int error;
        const char* message;  // the text after "ERROR #n: ", or null to skip
    } const cases[] = {
        {"ZKFONT 2.0\n", 13, nullptr},
        {"ZKFB 3\n", 13, nullptr},
        {"ZKFONT 1.9\nOffset: 0\nCount: 1\nWidth: 1\nHeight: 1\n\n", 16,
         "Font file missing header Offset \n"},
        {"ZKFONT 1\nOffset: 32\nWidth: 1\nHeight: 1\n\n", 16, "Font file missing header Count \n"},
        {"ZKFONT 1\nOffset: 32\nCount: 1\nwidthx: 4\nHeight: 1\n\n", 16,
         "Font file missing header Width \n"},
        {"ZKFONT 1\nOffset: 32\nCount: 1\nWidth: 4\n", 16, "Font file missing header Height \n"},
        {"ZKFONT 1\nOffset: 32\nCount: 1\nWidth: 4\nHeight: 4\n", 15, "Font file has no data.\n"},
        {"NOTAFONT 1\n", 14, nullptr},
        {"", 14, nullptr},
        {"ZKFONT 1\nOffset: 32\nCount: 2000000000\nWidth: 1000\nHeight: 1000\n\n", 14, nullptr},
        {"ZKFONT 1\nOffset: 32\nCount: -5\nWidth: 4\nHeight: 4\n\n", 14, nullptr},
        {"ZKFB 1.000000\r\n\x02\0\0", 14, nullptr},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The .fnt ending keeps the cache out of play, so each case is judged by its own text.
        std::string path = Write("bad" + std::to_string(i++) + ".fnt", c.text);
        EXPECT_EQ(ErrorOf(path), c.error) << c.text;
        if (c.message != nullptr) {
            EXPECT_EQ(message_, "ERROR #" + std::to_string(c.error) + ": " + c.message);
        }
    }
}

TEST_F(FontFileTest, CacheClaimingMoreGlyphsThanItHoldsIsInvalid) {
    std::string record("ZKFB 1.000000\r\n", 15);
    // 200 glyphs of 100 by 100 pixels claim 2,000,000 bytes, but only the five of "short" follow.
    const int32_t fields[7] = {200, 32, 100, 100, 0, 0, 0};
    record.append(reinterpret_cast<const char*>(fields), sizeof fields);
    record += "short";
    // The text font only has to exist; its .zfn name is what leads the lookup to the .zfb beside
    // it.
    std::string path = Write("big.zfn", "ZKFONT 1\n");
    Write("big.zfb", record);
    EXPECT_EQ(ErrorOf(path), 14);
}

}  // namespace
