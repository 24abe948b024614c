/*
 * Checks how field text becomes a typed Variant. Convert looks up the converter for a type code,
 * runs it on a text and hands back what it filled in. The tests cover accepted texts, texts
 * refused with an EngineFailure, and the null flag.
 */
#include <gtest/gtest.h>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"
#include "tabrex/input_converters.h"

namespace {

using namespace dbengine;

// An exception from the converter passes straight through to the caller, which the refusal test
// relies on.
Variant Convert(int16_t type, std::string_view text, bool isNull = false) {
    Variant out;
    ConverterFor(type)(text, isNull, out);
    return out;
}

TEST(Converters, IntegerRule) {
    struct Case {
        int16_t type;
        const char* text;
        VariantType kind;
        int64_t value;
    };
    // A true boolean is -1, yet "T" and "Tuesday" in integer fields give 1. Blank text counts as
    // 0. The 23-digit number would overflow an integer field but is simply true for a boolean.
    const Case cases[] = {
        {kTypeBoolean, "True", VariantType::kBool, -1},
        {kTypeBoolean, "-1", VariantType::kBool, -1},
        {kTypeBoolean, "", VariantType::kBool, 0},
        {kTypeBoolean, "F", VariantType::kBool, 0},
        {kTypeBoolean, "99999999999999999999999", VariantType::kBool, -1},
        {kTypeInteger, "-32768", VariantType::kInt16, -32768},
        {kTypeInteger, " 42 ", VariantType::kInt16, 42},
        {kTypeInteger, "+7", VariantType::kInt16, 7},
        {kTypeInteger, "", VariantType::kInt16, 0},
        {kTypeInteger, "  ", VariantType::kInt16, 0},
        {kTypeInteger, "T", VariantType::kInt16, 1},
        {kTypeLong, "Tuesday", VariantType::kInt32, 1},
        {kTypeLong, " -2147483648", VariantType::kInt32, -2147483648LL},
    };
    for (const Case& c : cases) {
        Variant v = Convert(c.type, c.text);
        EXPECT_EQ(v.type, c.kind) << c.text;
        EXPECT_EQ(v.integer, c.value) << c.text;
    }
}

TEST(Converters, TextsThatAreNoNumberOfTheFieldAreRefused) {
    // Refusal covers form and range: 70000 does not fit 16 bits, and 2147483648 is one past the
    // 32-bit maximum. Case matters too, as "True" is accepted above and "true" is not.
    const struct {
        int16_t type;
        const char* text;
    } cases[] = {
        {kTypeInteger, "x"},     {kTypeInteger, "12abc"},    {kTypeInteger, "1.5"},
        {kTypeInteger, "70000"}, {kTypeLong, "99999999999"}, {kTypeLong, "2147483648"},
        {kTypeLong, "- 1"},      {kTypeLong, "1 2"},         {kTypeBoolean, "true"},
        {kTypeBoolean, "yes"},   {kTypeBoolean, "0x1"},      {kTypeLong, "-"},
    };
    for (const auto& c : cases) {
        try {
            Convert(c.type, c.text);
            // Without this line a converter that throws nothing would pass unnoticed; the loop
            // still goes on to the remaining cases.
            ADD_FAILURE() << c.text << " was taken";
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.number(), kErrConversion) << c.text;
        }
    }
}

TEST(Converters, TextNullsAndEmptyValues) {
    Variant v = Convert(kTypeDate, "2026-12-22");
    EXPECT_EQ(v.type, VariantType::kText);
    EXPECT_EQ(v.text, "2026-12-22");
    v = Convert(kTypeText, "");
    EXPECT_EQ(v.type, VariantType::kText);
    EXPECT_EQ(v.text, "");
    // The null flag decides before the type does: the same empty text without it gives 0 for a
    // number and empty text for a text field.
    for (int16_t type : {kTypeText, kTypeDate, kTypeBoolean, kTypeInteger, kTypeLong}) {
        EXPECT_EQ(Convert(type, "", true).type, VariantType::kEmpty) << type;
    }
}

}  // namespace
