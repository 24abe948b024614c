/*
 * Converts values between variants, text and day-count doubles, mostly by parsing and formatting
 * by hand. ConvertVariant is the widest entry point: it picks a target kind from the field type
 * and leans on ToInteger, AsNumber, ParseBool and ParseDate, which in turn rest on ParseNumber and
 * the Scanner. Dates pass through one pair of calendar functions, DaysFromCivil on the way in and
 * CivilFromDays on the way out, both shifted by kEpochDays. Failure is a false return, while the
 * Append functions simply add nothing for a value without a text form. The functions share no
 * changing state.
 */
#include "platform/dbengine/variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/dbengine/constants.h"

namespace dbengine {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as months of the year before, so that the leap day falls at the
    // end of a year and needs no special case.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to get the floor; yoe
    // then stays within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on March 1; 153 days make up each five-month run. January 1 has
    // month index 10: (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 is the count at 1970-01-01. For that date: era 4,
    // doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras. Day 0 gives doe
// 135080, yoe 369, doy 306, mp 10, hence 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far before dividing by 365, so that the last day of a leap
    // year does not spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February go back to the calendar year that DaysFromCivil moved them out of.
    y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

// 1899-12-30, day 0 of the engine's dates.
const int64_t kEpochDays = DaysFromCivil(1899, 12, 30);

// The month indexes the table, so it must be 1 to 12; callers test the month before they call.
unsigned DaysInMonth(int64_t y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

// Day and time in the engine's encoding: the whole days carry the sign, the time is always
// added as a positive fraction.
double EncodeDate(int64_t y, unsigned m, unsigned d, unsigned hh, unsigned mm, unsigned ss) {
    const double days = static_cast<double>(DaysFromCivil(y, m, d) - kEpochDays);
    const double time = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
    // Before day 0 the time moves the number away from zero: 1899-12-29 06:00 is -1.25, not -0.75.
    // AppendDateText relies on this when it splits the number again.
    return days < 0 ? days - time : days + time;
}

// A cursor over text that the caller keeps alive. A failed Take leaves the position alone, while a
// failed ParseTime may leave it part way.
struct Scanner {
    std::string_view text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    bool Take(char c) {
        if (!AtEnd() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // 1 to maxDigits decimal digits.
    bool Number(unsigned maxDigits, unsigned& value, unsigned* digits = nullptr) {
        // Stops after maxDigits even if more digits follow; the next Take or AtEnd test then
        // rejects them. The digit count lets ParseDate tell a four-digit year from a month.
        size_t start = pos;
        value = 0;
        while (!AtEnd() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[pos] - '0');
            ++pos;
        }
        if (digits) *digits = static_cast<unsigned>(pos - start);
        return pos > start;
    }
    void SkipBlanks() {
        while (!AtEnd() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
};

// Reads from the current position and leaves whatever follows the time to the caller, who must
// check for the end of the text.
bool ParseTime(Scanner& s, unsigned& hh, unsigned& mm, unsigned& ss) {
    ss = 0;
    if (!s.Number(2, hh) || !s.Take(':') || !s.Number(2, mm)) return false;
    // Seconds are optional, but a second colon demands them: "10:30:" fails.
    if (s.Take(':') && !s.Number(2, ss)) return false;
    s.SkipBlanks();
    if (s.pos + 2 <= s.text.size()) {
        // Setting bit 0x20 lowers ASCII letters, so "PM" and "pm" both match.
        char a = static_cast<char>(s.text[s.pos] | 0x20);
        char b = static_cast<char>(s.text[s.pos + 1] | 0x20);
        if ((a == 'a' || a == 'p') && b == 'm') {
            if (hh < 1 || hh > 12) return false;
            // 12 counts as 0 before the afternoon is added: 12 AM gives 0, 12 PM gives 12, 1 PM
            // gives 13.
            hh = hh % 12 + (a == 'p' ? 12 : 0);
            s.pos += 2;
        }
    }
    return hh < 24 && mm < 60 && ss < 60;
}

bool ParseNumber(std::string_view text, Variant& out) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    if (b == e) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    // from_chars accepts a minus sign but no plus sign.
    if (*first == '+') ++first;
    int64_t integer = 0;
    auto ir = std::from_chars(first, last, integer);
    // The whole text must be used up. Integers are tried first to keep all 64 bits; "1e3" stops at
    // the "e" and is read again below as the double 1000, as is an integer too large for 64 bits.
    if (ir.ec == std::errc() && ir.ptr == last) {
        out = Variant::Int64(integer);
        return true;
    }
    double number = 0;
    auto dr = std::from_chars(first, last, number);
    // from_chars also reads "inf" and "nan", which are no numbers here.
    if (dr.ec == std::errc() && dr.ptr == last && std::isfinite(number)) {
        out = Variant::Double(number);
        return true;
    }
    return false;
}

bool ParseBool(std::string_view text, bool& out) {
    std::string lower;
    for (char c : text) {
        // Drops blanks and lowers ASCII letters without regard to the locale.
        if (c != ' ' && c != '\t') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
    if (lower == "true" || lower == "yes" || lower == "on") {
        out = true;
        return true;
    }
    if (lower == "false" || lower == "no" || lower == "off") {
        out = false;
        return true;
    }
    Variant number;
    if (!ParseNumber(text, number)) return false;
    // ParseNumber yields either kind, and each keeps its value in another member; reading the
    // wrong one would give 0.
    out = number.type == VariantType::kDouble ? number.number != 0 : number.integer != 0;
    return true;
}

// The value as a number (an integer kind or kDouble), or false.
bool AsNumber(const Variant& value, Variant& out) {
    switch (value.type) {
        case VariantType::kInt16:
        case VariantType::kInt32:
        case VariantType::kInt64:
        case VariantType::kBool:
            // A boolean becomes -1 or 0, and a date below becomes its day count.
            out = Variant::Int64(value.integer);
            return true;
        case VariantType::kDouble:
        case VariantType::kDate:
            out = Variant::Double(value.number);
            return true;
        case VariantType::kText:
            return ParseNumber(value.text, out);
        default:
            return false;
    }
}

bool ToInteger(const Variant& value, int64_t low, int64_t high, int64_t& out) {
    Variant number;
    if (value.type == VariantType::kText) {
        bool flag;
        // Words are tried once the text fails as a number, so "yes" becomes -1, the same integer a
        // true boolean carries.
        if (!ParseNumber(value.text, number)) {
            if (!ParseBool(value.text, flag)) return false;
            number = Variant::Int64(flag ? -1 : 0);
        }
    } else if (!AsNumber(value, number)) {
        return false;
    }
    if (number.type == VariantType::kDouble) {
        // 2.5 becomes 2 and 3.5 becomes 4.
        double rounded = std::nearbyint(number.number);  // half to even, as the engine rounds
        if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) {
            return false;
        }
        out = static_cast<int64_t>(rounded);
        return true;
    }
    if (number.integer < low || number.integer > high) return false;
    out = number.integer;
    return true;
}

}  // namespace

// Appends to what is already in the buffer. The 64 bytes hold the longest 64-bit integer and the
// longest shortest-form double, so the to_chars results need no error check.
void AppendVariantText(const Variant& value, std::string& out) {
    char buffer[64];
    switch (value.type) {
        case VariantType::kEmpty:
        case VariantType::kNull:
            return;
        case VariantType::kInt16:
        case VariantType::kInt32:
        case VariantType::kInt64:
        case VariantType::kBool: {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, value.integer);
            out.append(buffer, r.ptr);
            return;
        }
        case VariantType::kDouble: {
            auto r = std::to_chars(buffer, buffer + sizeof buffer, value.number);
            out.append(buffer, r.ptr);
            return;
        }
        case VariantType::kDate:
            AppendDateText(value.number, out);
            return;
        case VariantType::kText:
            out += value.text;
            return;
    }
}

std::string VariantText(const Variant& value) {
    if (value.type == VariantType::kText) return value.text;
    std::string out;
    AppendVariantText(value, out);
    return out;
}

namespace {

// The number text[at, at + count) spells, or -1 when one of them is no digit.
int DigitsAt(std::string_view text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        // Characters below "0" wrap to a large unsigned value, so the single comparison rejects
        // both sides of the digit range. The caller guarantees that the range lies inside the
        // text.
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) return -1;
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

// "yyyy-mm-dd hh:mm:ss" and "yyyy-mm-dd" exactly, as data sources send dates, read without the
// scanner; false when the text has another form.
bool ParseIsoForm(std::string_view text, bool& valid, double& date) {
    // The length check comes first because the fixed positions below are read without further
    // bounds checks.
    const bool withTime = text.size() == 19;
    if (!withTime && text.size() != 10) return false;
    if (text[4] != '-' || text[7] != '-') return false;
    // "2026-12-22 10:30 AM" is also 19 characters long; the missing second colon sends it to the
    // scanner.
    if (withTime && ((text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':')) {
        return false;
    }
    const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
    const int hh = withTime ? DigitsAt(text, 11, 2) : 0, mm = withTime ? DigitsAt(text, 14, 2) : 0,
              ss = withTime ? DigitsAt(text, 17, 2) : 0;
    // A -1 from DigitsAt has its sign bit set, so the combined value is negative if one part
    // failed.
    if ((year | month | day | hh | mm | ss) < 0) return false;
    // The return value tells whether the form matched, valid whether the date exists. "2026-02-30"
    // returns true with valid false, and ParseDate then rejects it without trying the scanner.
    valid = month >= 1 && month <= 12 && day >= 1 &&
            day <= static_cast<int>(DaysInMonth(year, static_cast<unsigned>(month))) && hh < 24 &&
            mm < 60 && ss < 60;
    if (valid) {
        date = EncodeDate(year, static_cast<unsigned>(month), static_cast<unsigned>(day),
                          static_cast<unsigned>(hh), static_cast<unsigned>(mm),
                          static_cast<unsigned>(ss));
    }
    return true;
}

}  // namespace

// The output is written on success alone. Strict forms take the short path; the rest is trimmed
// and scanned, with the first number's length and the separator after it choosing the form.
bool ParseDate(std::string_view text, double& date) {
    bool valid = false;
    if (ParseIsoForm(text, valid, date)) return valid;
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '#')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '#')) {
        text.remove_suffix(1);
    }
    Scanner s{text};
    unsigned a = 0, b = 0, c = 0, digitsA = 0, digitsC = 0;
    unsigned hh = 0, mm = 0, ss = 0;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    if (!s.Number(4, a, &digitsA)) return false;
    if (s.AtEnd() ? false : s.text[s.pos] == ':') {
        // A time alone lies on day 0.
        s.pos = 0;
        if (!ParseTime(s, hh, mm, ss) || !s.AtEnd()) return false;
        // "6:00" gives 0.25.
        date = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
        return true;
    }
    if (digitsA == 4 && s.Take('-')) {
        if (!s.Number(2, b) || !s.Take('-') || !s.Number(2, c)) return false;
        year = a, month = b, day = c;
    } else if (digitsA <= 2 && s.Take('/')) {
        if (!s.Number(2, b) || !s.Take('/') || !s.Number(4, c, &digitsC)) return false;
        // One or two digits get a century below, four are taken as they stand, and three fit
        // neither rule.
        if (digitsC == 3) return false;
        // 29 becomes 2029 and 30 becomes 1930.
        year = digitsC == 4 ? c : (c < 30 ? 2000 + c : 1900 + c);
        month = a, day = b;
    } else {
        return false;
    }
    // The month is tested before DaysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;
    if (!s.AtEnd()) {
        if (!s.Take(' ') && !s.Take('T')) return false;
        s.SkipBlanks();
        if (!ParseTime(s, hh, mm, ss)) return false;
        s.SkipBlanks();
        if (!s.AtEnd()) return false;
    }
    date = EncodeDate(year, month, day, hh, mm, ss);
    return true;
}

std::string DateText(double date) {
    std::string out;
    AppendDateText(date, out);
    return out;
}

void AppendDateText(double date, std::string& out) {
    // Appends nothing for such a value. The bound also keeps the cast to an integer below in
    // range.
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6) return;
    double whole = std::trunc(date);
    int64_t days = static_cast<int64_t>(whole);
    // The fraction counts forward from midnight on both sides of day 0: -1.25 splits into day -1
    // and 21600 seconds, which is 06:00.
    int64_t seconds = std::llround(std::fabs(date - whole) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds on day 1, which becomes midnight
    // of day 2 rather than 24:00:00.
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    int64_t y;
    unsigned m, d;
    CivilFromDays(days + kEpochDays, y, m, d);
    char buffer[32];
    char* p = buffer;
    auto two = [&p](unsigned value) {
        *p++ = static_cast<char>('0' + value / 10);
        *p++ = static_cast<char>('0' + value % 10);
    };
    if (y < 0) {
        *p++ = '-';
        y = -y;
    }
    // The bound of 3.0e6 days lies beyond year 9999, and the two-digit writer can't hold more than
    // 99 per call.
    if (y > 9999) {
        p = std::to_chars(p, buffer + sizeof buffer, y).ptr;
    } else {
        two(static_cast<unsigned>(y / 100));
        two(static_cast<unsigned>(y % 100));
    }
    *p++ = '-';
    two(m);
    *p++ = '-';
    two(d);
    if (seconds != 0) {
        *p++ = ' ';
        two(static_cast<unsigned>(seconds / 3600));
        *p++ = ':';
        two(static_cast<unsigned>(seconds / 60 % 60));
        *p++ = ':';
        two(static_cast<unsigned>(seconds % 60));
    }
    out.append(buffer, p);
}

bool ConvertVariant(const Variant& value, int16_t fieldType, Variant& out) {
    if (value.IsNullOrEmpty()) {
        out = value;
        return true;
    }
    int64_t integer = 0;
    // Each case either sets the output and returns true or returns false with it untouched.
    switch (fieldType) {
        case kTypeBoolean: {
            bool flag = false;
            if (value.type == VariantType::kText) {
                if (!ParseBool(value.text, flag)) return false;
            } else if (value.type == VariantType::kDouble || value.type == VariantType::kDate) {
                flag = value.number != 0;
            } else {
                // Any nonzero integer becomes true, stored as -1.
                flag = value.integer != 0;
            }
            out = Variant::Bool(flag);
            return true;
        }
        case kTypeByte:
        case kTypeInteger:
        case kTypeLong:
        case kTypeBigInt:
            // Any 64-bit whole number: the data source keeps it or rejects it, and an SQLite
            // column of any integer type holds 64 bits.
            if (!ToInteger(value, INT64_MIN, INT64_MAX, integer)) return false;
            // Picks the narrowest kind the field type allows. Byte and Integer fields give Int16
            // for 5 and Int32 for 40000; a Long field gives Int32 for both and Int64 for
            // 3000000000; a BigInt field gives Int64 throughout.
            if (integer >= INT16_MIN && integer <= INT16_MAX && fieldType != kTypeLong &&
                fieldType != kTypeBigInt) {
                out = Variant::Int16(static_cast<int16_t>(integer));
            } else if (integer >= INT32_MIN && integer <= INT32_MAX && fieldType != kTypeBigInt) {
                out = Variant::Int32(static_cast<int32_t>(integer));
            } else {
                out = Variant::Int64(integer);
            }
            return true;
        case kTypeCurrency:
        case kTypeSingle:
        case kTypeDouble:
        case kTypeDecimal: {
            Variant number;
            // Decimal text must pass this check too, though its original spelling is what gets
            // stored.
            if (!AsNumber(value, number)) return false;
            if (fieldType == kTypeDecimal && value.type == VariantType::kText) {
                out = value;  // keeps every digit
            } else if (fieldType == kTypeSingle) {
                double d = number.type == VariantType::kDouble
                               ? number.number
                               : static_cast<double>(number.integer);
                // The trip through float drops the digits a single cannot hold, so 0.1 becomes the
                // nearest float, widened again.
                out = Variant::Double(static_cast<float>(d));
            } else {
                // Whole numbers stay Int64 here, so callers must not expect kDouble for each
                // floating-point field.
                out = number;
            }
            return true;
        }
        case kTypeDate: {
            double date = 0;
            if (value.type == VariantType::kText) {
                if (!ParseDate(value.text, date)) return false;
            } else if (value.type == VariantType::kDouble || value.type == VariantType::kDate) {
                date = value.number;
            } else {
                // A plain number is taken as a day count: 1 is 1899-12-31.
                date = static_cast<double>(value.integer);
            }
            // Years 100 to 9999, as the engine's dates go.
            if (!(date >= -657434.0 && date < 2958466.0)) return false;
            out = Variant::Date(date);
            return true;
        }
        case kTypeBinary:
        case kTypeLongBinary:
            // Bytes travel in text variants, so numbers and dates are refused instead of being
            // spelled out.
            if (value.type != VariantType::kText) return false;
            out = value;
            return true;
        default:
            // Other field types take the text form, so a true boolean is stored as "-1".
            out = Variant::Text(VariantText(value));
            return true;
    }
}

}  // namespace dbengine
