#include "tabrex/input_converters.h"

#include <cstdlib>
#include <limits>

#include "platform/dbengine/constants.h"

namespace {

// The integer rule; false when the leading integer does not fit in [low, high].
bool IntegerRule(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    value = 0;
    if (text.empty() || text[0] == 'F') return true;
    if (text[0] == 'T') {
        value = 1;
        return true;
    }
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > high + 1) return false;
    }
    if (negative) value = -value;
    return value >= low && value <= high;
}

void AsText(std::string_view text, bool isNull, dbengine::Variant& out) {
    if (isNull) {
        out.type = dbengine::VariantType::kEmpty;
        return;
    }
    out.type = dbengine::VariantType::kText;
    out.text.assign(text);
}

// A number too large for the field goes to the engine as text: it converts or rejects it,
// where cutting it to the field's width would store another number.
template <int64_t Low, int64_t High, dbengine::VariantType Type>
void AsInteger(std::string_view text, bool isNull, dbengine::Variant& out) {
    int64_t value = 0;
    if (isNull || !IntegerRule(text, Low, High, value)) {
        AsText(text, isNull, out);
        return;
    }
    out.type = Type;
    out.integer = value;
}

void AsBoolean(std::string_view text, bool isNull, dbengine::Variant& out) {
    if (isNull) {
        out.type = dbengine::VariantType::kEmpty;
        return;
    }
    out.type = dbengine::VariantType::kBool;
    out.integer = IntegerRuleIsTrue(text) ? -1 : 0;
}

}  // namespace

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
