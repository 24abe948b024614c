#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dbengine/variant.h"

// Values between PostgreSQL's text forms (COPY's text format, and results in text) and the
// engine's variants. Field types come from the result's type OIDs.
namespace dbengine::pg {

using TypeOid = uint32_t;

// The field type of a column of type `oid`; `modifier` is the column's type modifier (the
// declared length of a varchar, ...).
int16_t FieldTypeOf(TypeOid oid, int modifier);

// The type's name where it is a built-in one ("int4", "text"); "" for others.
std::string_view BuiltinTypeName(TypeOid oid);

// Reads the value PostgreSQL gave as `text` for a column of type `oid` and field type
// `fieldType`: integer kinds as integers, floating point as doubles, booleans, dates and
// timestamps as dates, bytea as its bytes, the rest as text.
void ReadValue(std::string_view text, TypeOid oid, int16_t fieldType, Variant& out);

// One COPY text line (its row end taken off) split into its fields, unescaped; `nulls[i]` is
// set for \N. False when the line has another number of fields.
bool SplitCopyLine(std::string_view line, size_t fields, std::string* values, bool* nulls);

// The value as one field of a COPY text line, for a column of type `oid` (bytea as hex):
// null and empty values give \N.
void AppendCopyField(const Variant& value, TypeOid oid, std::string& line);
// Text as one field of a COPY text line, escaped.
void AppendCopyText(std::string_view text, std::string& line);

// The value as a parameter's text; false for null (and empty).
bool ParameterText(const Variant& value, TypeOid oid, std::string& out);

}  // namespace dbengine::pg
