#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Values pass through the engine as variants. Dates are doubles counting days from 1899-12-30
// (the fraction is the time of day).
namespace dbengine {

enum class VariantType : uint8_t {
    kEmpty,
    kNull,
    kInt16,
    kInt32,
    kInt64,
    kBool,
    kDouble,
    kDate,
    kText,  // byte string
};

struct Variant {
    VariantType type = VariantType::kEmpty;
    int64_t integer = 0;  // kInt16, kInt32, kInt64; kBool as -1 or 0
    double number = 0;    // kDouble, kDate
    std::string text;     // kText

    static Variant Null() { return Of(VariantType::kNull, 0, 0); }
    static Variant Int16(int16_t value) { return Of(VariantType::kInt16, value, 0); }
    static Variant Int32(int32_t value) { return Of(VariantType::kInt32, value, 0); }
    static Variant Int64(int64_t value) { return Of(VariantType::kInt64, value, 0); }
    static Variant Bool(bool value) { return Of(VariantType::kBool, value ? -1 : 0, 0); }
    static Variant Double(double value) { return Of(VariantType::kDouble, 0, value); }
    static Variant Date(double value) { return Of(VariantType::kDate, 0, value); }
    static Variant Text(std::string_view value) {
        Variant v = Of(VariantType::kText, 0, 0);
        v.text = std::string(value);
        return v;
    }
    static Variant Of(VariantType type, int64_t integer, double number) {
        Variant v;
        v.type = type;
        v.integer = integer;
        v.number = number;
        return v;
    }

    bool IsNullOrEmpty() const { return type == VariantType::kEmpty || type == VariantType::kNull; }
};

// The text form of a value: numbers in the C locale (doubles in their shortest exact form),
// booleans -1 and 0, dates as "2026-12-22 10:30:00" (the date alone at midnight), text as
// stored; empty and null give "".
std::string VariantText(const Variant& value);
void AppendVariantText(const Variant& value, std::string& out);

// Reads "yyyy-mm-dd[ hh:mm[:ss]]" (also with "T"), "mm/dd/yyyy[ hh:mm[:ss][ AM|PM]]" (two-digit
// years: 00-29 are 20xx) and "hh:mm[:ss]"; surrounding "#" and blanks are allowed.
bool ParseDate(std::string_view text, double& date);

// "2026-12-22 10:30:00", or "2026-12-22" at midnight; seconds are rounded.
std::string DateText(double date);
void AppendDateText(double date, std::string& out);

// The variant as the given field type, or false when it cannot be converted (text that is no
// number for a numeric type, no date for a date type, ...). Integer types take any 64-bit
// value. Empty and null stay as they are.
bool ConvertVariant(const Variant& value, int16_t fieldType, Variant& out);

}  // namespace dbengine
