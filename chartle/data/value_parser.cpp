#include "chartle/data/value_parser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "chartle/data/parse_date.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the decimal number at the start of `text` (white space, sign, digits with an
// optional point, optional exponent), or 0 when there is none. Unlike strtod it takes no
// hexadecimal, infinity or NaN forms: cells such as "nan" are text.
size_t DecimalLength(const char* text) {
    size_t i = 0;
    while (std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (IsDigit(text[i])) ++i, ++digits;
    if (text[i] == '.') {
        ++i;
        while (IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (text[i] == 'e' || text[i] == 'E') {
        size_t e = i + 1;
        if (text[e] == '+' || text[e] == '-') ++e;
        if (IsDigit(text[e])) {
            while (IsDigit(text[e])) ++e;
            i = e;
        }
    }
    return i;
}

// Reads the decimal number at `text`; false when there is none or it is out of range.
bool ReadDecimal(const char* text, double& value, size_t& length) {
    length = DecimalLength(text);
    if (length == 0) return false;
    value = std::strtod(std::string(text, length).c_str(), nullptr);
    return std::isfinite(value);
}

enum class Conversion { None, Floating, Integer, Unsafe };

// Checks a label pattern before it meets printf: it may hold at most one conversion, and only
// one that prints a number, so a pattern from the command line cannot read what is not there.
// `rewritten` gets the pattern with the conversion's length modifier fitted to the argument.
Conversion CheckPattern(const std::string& pattern, std::string& rewritten) {
    Conversion found = Conversion::None;
    rewritten.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        rewritten += pattern[i];
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            rewritten += '%';
            ++i;
            continue;
        }
        if (found != Conversion::None) return Conversion::Unsafe;
        size_t j = i + 1;
        while (j < pattern.size() &&
               std::string_view("-+ #0'").find(pattern[j]) != std::string::npos) {
            rewritten += pattern[j++];
        }
        for (int part = 0; part < 2; ++part) {
            size_t start = j;
            while (j < pattern.size() && IsDigit(pattern[j])) rewritten += pattern[j++];
            if (j - start > 3) return Conversion::Unsafe;  // no field of a thousand characters
            if (part == 0 && j < pattern.size() && pattern[j] == '.') {
                rewritten += pattern[j++];
            } else {
                break;
            }
        }
        while (j < pattern.size() &&
               std::string_view("hlLqjzt").find(pattern[j]) != std::string::npos) {
            ++j;
        }
        if (j >= pattern.size()) return Conversion::Unsafe;
        char type = pattern[j];
        if (std::string_view("eEfFgGaA").find(type) != std::string::npos) {
            found = Conversion::Floating;
        } else if (std::string_view("dioxXu").find(type) != std::string::npos) {
            found = Conversion::Integer;
            rewritten += "ll";
        } else {
            return Conversion::Unsafe;
        }
        rewritten += type;
        i = j;
    }
    return found;
}

std::string PrintNumber(const std::string& pattern, double value) {
    std::string checked;
    char text[512];
    int length;
    switch (CheckPattern(pattern, checked)) {
        case Conversion::None:
            length = std::snprintf(text, sizeof text, checked.c_str(), 0);
            break;
        case Conversion::Floating:
            length = std::snprintf(text, sizeof text, checked.c_str(), value);
            break;
        case Conversion::Integer: {
            long long whole = 0;
            if (std::isfinite(value) && std::fabs(value) < 9e18) whole = std::llround(value);
            length = std::snprintf(text, sizeof text, checked.c_str(), whole);
            break;
        }
        default:
            length = std::snprintf(text, sizeof text, "%g", value);
            break;
    }
    if (length < 0) return {};
    return text;
}

}  // namespace

double ParseNumber(const std::string& text, size_t* used, bool* money) {
    const char* start = text.c_str();
    size_t at = 0;
    while (std::isspace(static_cast<unsigned char>(start[at]))) ++at;
    bool dollar = start[at] == '$';
    if (money != nullptr) *money = dollar;
    if (dollar) ++at;
    double value = 0;
    size_t length = 0;
    if (!ReadDecimal(start + at, value, length)) {
        if (used != nullptr) *used = 0;
        return 0;
    }
    at += length;
    // Thousands groups: 1,234,567 is 1234567 (and 1,5 is 1005).
    double group = 0;
    while (start[at] == ',' && ReadDecimal(start + at + 1, group, length)) {
        value = value * 1000 + group;
        at += 1 + length;
    }
    if (!std::isfinite(value)) {
        if (used != nullptr) *used = 0;
        return 0;
    }
    if (used != nullptr) *used = at;
    return value;
}

double NumericParser::Parse(const std::string& text) {
    bool money = false;
    double value = ParseNumber(text, nullptr, &money);
    if (money && format.empty()) format = "$%5.2g";
    return value * scale + offset;
}

std::string NumericParser::Format(double value) const {
    return PrintNumber(format.empty() ? "%g" : format, value);
}

double DateParser::Parse(const std::string& text) {
    return static_cast<double>(ParseDate(text.c_str()));
}

namespace {

// Far beyond any calendar: such values come from empty columns, not from dates.
bool LocalDate(double value, struct tm& tm) {
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return false;
    time_t seconds = static_cast<time_t>(value);
    return localtime_r(&seconds, &tm) != nullptr;
}

std::string FormatTime(const struct tm& tm, const std::string& pattern) {
    char text[256];
    size_t length = std::strftime(text, sizeof text, pattern.c_str(), &tm);
    return std::string(text, length);
}

}  // namespace

std::string FormatDate(double seconds, const std::string& pattern) {
    struct tm tm;
    return LocalDate(seconds, tm) ? FormatTime(tm, pattern) : std::string();
}

std::string DateParser::Format(double value) const {
    struct tm tm;
    if (!LocalDate(value, tm)) return {};
    if (!format.empty()) return FormatTime(tm, format);
    if (tm.tm_year + 1900 >= 2100) return FormatTime(tm, "%c");
    bool midnight = tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
    return FormatTime(tm, midnight ? "%x" : "%X");
}

double TextParser::Parse(const std::string& text) {
    texts.push_back(text);
    return static_cast<double>(texts.size() - 1);
}

std::string TextParser::Format(double value) const {
    if (!std::isfinite(value) || std::fabs(value) > 1e15) return {};
    long long index = std::llround(value);
    if (index < 0 || static_cast<unsigned long long>(index) >= texts.size()) return {};
    return texts[static_cast<size_t>(index)];
}
