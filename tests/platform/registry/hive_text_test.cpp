/*
 * Checks the conversions between 8-bit text and little-endian UTF-16, and the encoding, order and
 * hash of names. The text and string data functions are run there and back, since what was stored
 * must return unchanged even when it is malformed.
 */
#include "platform/registry/hive/hive_text.h"

#include <gtest/gtest.h>

#include <string>

namespace registry::hive {
namespace {

std::string Utf16(std::u16string_view units) {
    return UnitsToUtf16(units);
}

TEST(HiveText, StoreTextSavesAsUtf16) {
    struct Case {
        const char* what;
        std::string text;
        std::u16string units;
    } cases[] = {
        {"ASCII", "Run", u"Run"},
        {"UTF-8 beyond Latin-1", "\xd0\x9a\xe2\x96\x91", u"\u041a\u2591"},
        {"four-byte UTF-8 as a surrogate pair", "\xf0\x9d\x84\x9e", u"\xd834\xdd1e"},
        {"8-bit text that is no UTF-8, byte by byte", "caf\xe9 \xff", u"caf\u00e9 \u00ff"},
        {"overlong and cut sequences, byte by byte", "\xc0\xaf\xe2\x96",
         u"\u00c0\u00af\u00e2\u0096"},
        {"a lone surrogate in its three-byte form", "\xed\xa0\x80x", u"\xd800x"},
        {"terminating nulls", std::string("a\0b\0\0", 5), std::u16string(u"a\0b\0\0", 5)},
    };
    // One bad sequence makes the whole text count as 8-bit: in "caf\xe9 \xff" each byte becomes
    // the unit of the same value, E9 to U+00E9.
    for (const Case& c : cases) {
        EXPECT_EQ(TextToUnits(c.text), c.units) << c.what;
        EXPECT_EQ(TextToUtf16(c.text), Utf16(c.units)) << c.what;
    }
}

TEST(HiveText, EveryEvenLengthUtf16TextComesBackExactly) {
    const std::u16string cases[] = {
        u"plain",  u"\u00e9\u00ff\u0100", u"\u041a\u043b\u044e\u0447", u"\xd834\xdd1e",
        u"\xd800", u"\xdc00\xd800",       u"\xd800\xd800\xdc00",       u"\xffff\xfeff",
        u"\u6261"};  // 8-bit text "ab" stored as if it were UTF-16
    // Unpaired surrogates are among the cases, so a strict UTF-8 conversion that replaced them
    // would fail here.
    for (const std::u16string& units : cases) {
        std::string text = TextFromUtf16(Utf16(units));
        EXPECT_EQ(TextToUnits(text), units);
        EXPECT_EQ(StringDataToUtf16(StringDataFromUtf16(Utf16(units))), Utf16(units));
    }
    EXPECT_EQ(TextFromUtf16(Utf16(u"\u041a\u00e9")), "\xd0\x9a\xc3\xa9");
    EXPECT_EQ(TextFromLatin1("caf\xe9"), "caf\xc3\xa9");
}

TEST(HiveText, StringDataOfOddLengthIsKeptRaw) {
    // The escape \x001 is a single byte, so the five bytes are 33 01 00 36 00 and the last has no
    // partner.
    const std::string odd("3\x001\x00\x36\x00", 5);
    std::string stored = StringDataFromUtf16(odd);
    // FF never occurs in UTF-8, so this prefix cannot look like UTF-8 text.
    EXPECT_EQ(stored, "\xff\xfe" + odd);
    EXPECT_EQ(StringDataToUtf16(stored), odd);
}

TEST(HiveText, NamesAreCompressedWhenLatin1Fits) {
    HiveName latin = EncodeName("Caf\xc3\xa9");
    EXPECT_TRUE(latin.compressed);
    EXPECT_EQ(latin.bytes, "Caf\xe9");
    HiveName wide = EncodeName("\xd0\x9a");
    EXPECT_FALSE(wide.compressed);
    // U+041A is stored low byte first.
    EXPECT_EQ(wide.bytes, "\x1a\x04");
}

TEST(HiveText, NamesSortAndHashByUpperCase) {
    EXPECT_TRUE(NameBefore(u"apple", u"Banana"));
    // The order is strict: names equal in upper case are not before each other.
    EXPECT_FALSE(NameBefore(u"APPLE", u"apple"));
    EXPECT_TRUE(NameBefore(u"\u00e9", u"\u00ff"));  // 0xC9 before 0x178
    EXPECT_EQ(NameHash(u"\u0430"), NameHash(u"\u0410"));
}

}  // namespace
}  // namespace registry::hive
