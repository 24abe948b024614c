/*
 * Checks how variant values become text, how date text is parsed, and how a value is converted to
 * a field type. A date is a count of days from 1899-12-30 with the time as fraction, so ParseDate
 * and DateText are checked as a pair. The conversion test reuses one output variant, and its
 * expectations on that variant describe the ConvertVariant call just before them.
 */
#include <gtest/gtest.h>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/variant.h"

namespace dbengine {
namespace {

TEST(DbVariant, TextForms) {
    EXPECT_EQ(VariantText(Variant{}), "");
    EXPECT_EQ(VariantText(Variant::Null()), "");
    EXPECT_EQ(VariantText(Variant::Bool(true)), "-1");
    EXPECT_EQ(VariantText(Variant::Bool(false)), "0");
    EXPECT_EQ(VariantText(Variant::Int64(-9000000000)), "-9000000000");
    EXPECT_EQ(VariantText(Variant::Double(0.1)), "0.1");
    EXPECT_EQ(VariantText(Variant::Double(100)), "100");
    // Only the "a" before the embedded null is expected back.
    EXPECT_EQ(VariantText(Variant::Text("a\0b")), std::string("a"));
    EXPECT_EQ(VariantText(Variant::Date(0)), "1899-12-30");
    // The fraction is the time of day: 0.4375 * 24 is 10.5 hours, or 10:30. Day 0 above has no
    // fraction and shows the date alone.
    EXPECT_EQ(VariantText(Variant::Date(46013.4375)), "2025-12-22 10:30:00");
}

// Slashed dates put the month first, so 13/01/2026 is refused. Two-digit years turn between 29
// (2029) and 30 (1930). The 1800 case lies before day zero, where the time must still read back as
// 06:00:00.
TEST(DbVariant, DatesReadBack) {
    struct Case {
        const char* text;
        const char* form;  // nullptr: not a date
    } cases[] = {
        {"2026-12-22 10:30:00", "2026-12-22 10:30:00"},
        {"2026-12-22T10:30", "2026-12-22 10:30:00"},
        {"2026-12-22", "2026-12-22"},
        {"#12/22/2026 10:30:00#", "2026-12-22 10:30:00"},
        {"12/22/2026 12:05 AM", "2026-12-22 00:05:00"},
        {"1/2/29", "2029-01-02"},
        {"1/2/30", "1930-01-02"},
        {"2/29/2024", "2024-02-29"},
        {"1800-06-01 06:00:00", "1800-06-01 06:00:00"},
        {"2024-02-29 23:59:59", "2024-02-29 23:59:59"},
        {"2026-12-22T10:30:00", "2026-12-22 10:30:00"},
        {"2023-02-29 10:00:00", nullptr},
        {"2026-00-22", nullptr},
        {"2026-12-22 10:60:00", nullptr},
        {"2026-12-22 10:30:0x", nullptr},
        {"2/29/2023", nullptr},
        {"13/01/2026", nullptr},
        {"2026-12-22 24:00:00", nullptr},
        {"2026-12-22 10:30:00.5", nullptr},
        {"yesterday", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        double date = 0;
        bool parsed = ParseDate(c.text, date);
        EXPECT_EQ(parsed, c.form != nullptr) << c.text;
        // A refused text has a null form, which must not reach the string comparison.
        if (parsed && c.form) {
            EXPECT_EQ(DateText(date), c.form) << c.text;
        }
    }
}

TEST(DbVariant, ConversionByFieldType) {
    Variant out;
    EXPECT_TRUE(ConvertVariant(Variant::Text(" 42 "), kTypeLong, out));
    EXPECT_EQ(out.type, VariantType::kInt32);
    EXPECT_EQ(out.integer, 42);
    EXPECT_FALSE(ConvertVariant(Variant::Text("4x"), kTypeLong, out));
    // Above 2147483647 the result widens to 64 bits instead of failing; a number too large for 64
    // bits is refused.
    EXPECT_TRUE(ConvertVariant(Variant::Text("3000000000"), kTypeLong, out));
    EXPECT_EQ(out.type, VariantType::kInt64);
    EXPECT_EQ(out.integer, 3000000000);
    EXPECT_FALSE(ConvertVariant(Variant::Text("99999999999999999999"), kTypeLong, out));
    EXPECT_TRUE(ConvertVariant(Variant::Text("2.5"), kTypeLong, out));
    EXPECT_EQ(out.integer, 2);  // half to even
    EXPECT_TRUE(ConvertVariant(Variant::Text("True"), kTypeBoolean, out));
    EXPECT_EQ(out.integer, -1);
    EXPECT_FALSE(ConvertVariant(Variant::Text("maybe"), kTypeBoolean, out));
    EXPECT_TRUE(ConvertVariant(Variant::Text("1e3"), kTypeDouble, out));
    EXPECT_EQ(out.number, 1000);
    // These 22 digits are more than a double can hold, so the decimal is kept as text.
    EXPECT_TRUE(ConvertVariant(Variant::Text("12345678901234567890.25"), kTypeDecimal, out));
    EXPECT_EQ(out.text, "12345678901234567890.25");
    EXPECT_FALSE(ConvertVariant(Variant::Text("soon"), kTypeDate, out));
    EXPECT_FALSE(ConvertVariant(Variant::Double(1e10), kTypeDate, out));
    EXPECT_TRUE(ConvertVariant(Variant::Int32(2), kTypeDate, out));
    EXPECT_EQ(VariantText(out), "1900-01-01");
    EXPECT_TRUE(ConvertVariant(Variant::Int32(7), kTypeText, out));
    EXPECT_EQ(out.text, "7");
    // An empty variant converts successfully and stays empty, rather than becoming 0.
    EXPECT_TRUE(ConvertVariant(Variant{}, kTypeLong, out));
    EXPECT_EQ(out.type, VariantType::kEmpty);
}

}  // namespace
}  // namespace dbengine
