#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dbengine/variant.h"

// Turns a text value of the file into the value given to a field of `fieldType`:
// booleans and 16- and 32-bit integers by the integer rule (empty or "F..." is 0, "T..." is 1,
// else a decimal integer with blanks around it; any other text, or a number the field cannot
// hold, fails as a conversion the engine refuses), every other type as the text itself for the
// engine to convert. A field the file left out (`isNull`: nothing between the delimiters) is no
// value for every type, so that nulls read back as nulls.
using Converter = void (*)(std::string_view text, bool isNull, dbengine::Variant& out);

Converter ConverterFor(int16_t fieldType);

// Whether the field type takes the integer rule.
bool UsesIntegerRule(int16_t fieldType);

// Whether the integer rule gives a value other than 0 (a boolean field's value).
bool IntegerRuleIsTrue(std::string_view text);
