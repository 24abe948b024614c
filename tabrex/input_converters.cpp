/*
 * Turns the text of one column into the variant its field takes, through a function that
 * ConverterFor picks by field type. The integer and boolean converters pass the text through
 * IntegerRule and raise a conversion failure for what it rejects, so callers can handle it like a
 * value the engine refused. Other types go on as text.
 */
#include "tabrex/input_converters.h"

#include <cstdlib>
#include <limits>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"

namespace {

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

enum class RuleResult { kValue, kOutOfRange, kNotANumber };

// The integer rule: empty (or blank), a word starting with "T" or "F", or an optional sign and
// digits with blanks around them. Any other text would be stored as some other number.
RuleResult IntegerRule(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    value = 0;
    // The letter tests look at the very first character and mind its case: "True" gives 1, but "
    // T" and "t" fall through to the digits and are not numbers.
    if (text.empty() || text[0] == 'F') return RuleResult::kValue;
    if (text[0] == 'T') {
        value = 1;
        return RuleResult::kValue;
    }
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size()) return RuleResult::kValue;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    const size_t digits = i;
    bool fits = true;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (fits) value = value * 10 + (text[i] - '0');
        // The limit is one above `high` because the sign is applied later: for 16 bits "-32768"
        // collects 32768 and still fits, while "32768" fails the last range test. Past the limit
        // `value` stops growing, so a long run of digits cannot overflow it, but the loop goes on
        // to find text after the digits.
        fits = fits && value <= high + 1;
    }
    // A sign alone, or a sign followed by a blank, ends here.
    if (i == digits) return RuleResult::kNotANumber;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i != text.size()) return RuleResult::kNotANumber;
    if (negative) value = -value;
    return fits && value >= low && value <= high ? RuleResult::kValue : RuleResult::kOutOfRange;
}

[[noreturn]] void Refuse() {
    dbengine::Fail(dbengine::kErrConversion, "Data type conversion error.");
}

void AsText(std::string_view text, bool isNull, dbengine::Variant& out) {
    if (isNull) {
        out.type = dbengine::VariantType::kEmpty;
        return;
    }
    out.type = dbengine::VariantType::kText;
    out.text.assign(text);
}

// The engine refuses a text the rule does not take, as it refuses any value it cannot convert.
template <int64_t Low, int64_t High, dbengine::VariantType Type>
void AsInteger(std::string_view text, bool isNull, dbengine::Variant& out) {
    if (isNull) {
        AsText(text, isNull, out);
        return;
    }
    int64_t value = 0;
    if (IntegerRule(text, Low, High, value) != RuleResult::kValue) Refuse();
    out.type = Type;
    out.integer = value;
}

void AsBoolean(std::string_view text, bool isNull, dbengine::Variant& out) {
    if (isNull) {
        out.type = dbengine::VariantType::kEmpty;
        return;
    }
    // Any number is a truth value, however many digits it has.
    int64_t unused = 0;
    // The range 0 to 0 makes "5" out of range, which is accepted here; only text that is no number
    // is refused.
    if (IntegerRule(text, 0, 0, unused) == RuleResult::kNotANumber) Refuse();
    out.type = dbengine::VariantType::kBool;
    out.integer = IntegerRuleIsTrue(text) ? -1 : 0;
}

}  // namespace

// Stops at the first digit other than 0 and builds no number, so length does not matter: "-007" is
// true, "000" false. It does not check the text ("1x" is true), so AsBoolean runs IntegerRule
// first.
bool IntegerRuleIsTrue(std::string_view text) {
    if (text.empty() || text[0] == 'F') return false;
    if (text[0] == 'T') return true;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (text[i] != '0') return true;
    }
    return false;
}

bool UsesIntegerRule(int16_t fieldType) {
    return fieldType == dbengine::kTypeBoolean || fieldType == dbengine::kTypeInteger ||
           fieldType == dbengine::kTypeLong;
}

Converter ConverterFor(int16_t fieldType) {
    using dbengine::VariantType;
    switch (fieldType) {
        case dbengine::kTypeBoolean:
            return AsBoolean;
        case dbengine::kTypeInteger:
            return AsInteger<std::numeric_limits<int16_t>::min(),
                             std::numeric_limits<int16_t>::max(), VariantType::kInt16>;
        case dbengine::kTypeLong:
            return AsInteger<std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max(), VariantType::kInt32>;
        default:
            return AsText;
    }
}
