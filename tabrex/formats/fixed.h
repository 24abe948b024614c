#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrex/formats/row_values.h"
#include "tabrex/settings/fixed_columns.h"

// The fixed-width format: every field takes a fixed number of characters, padded with a pad
// character, on the left for right-aligned columns and on the right otherwise.

// Fills `layout` from a list such as "ID:5-0,NAME:20,CITY:10" (entries separated by ",", ";"
// or "|"; name, ":" and size, or a bare size; "-" after the size aligns right, "+" left; the
// rest is the pad character, escapes allowed, else `padChar`). Returns the column count.
// Raises 17 for a size that is not a number greater than zero, 18 for a named entry after an
// unnamed one.
int32_t ParseFixedSpec(FixedColumns& layout, const char* text, char padChar);

// Cuts `line` into the columns, dropping each column's padding. A line shorter than the total
// width raises 34 unless `ignore` is set, when the missing part counts as empty. The row
// delimiter right after the last column adds one more empty field. Returns the field count.
// Nothing tells an empty text from no value here (both are written as padding): empty fields
// are no value.
int32_t SplitFixedRow(const FixedColumns& layout, std::string_view line, char rowDelim, bool ignore,
                      RowValues& fields);

// Writes one value (null: `bytes` is null) cut or padded to the current column's width and
// moves to the next column; a value beyond the last column is dropped.
void WriteFixedValue(FILE* out, FixedColumns& layout, const char* bytes, size_t length);

// Ends the row (a carriage return before a line feed row delimiter) and starts the next one
// at the first column.
void EndFixedRow(FILE* out, FixedColumns& layout, char rowDelim);

// The hooks, with the column list and delimiters of the settings.
int32_t SplitFixedRowHook(RowValues& fields, std::string& line);
void WriteFixedValueHook(FILE* out, const char* bytes, size_t length);
void EndFixedRowHook(FILE* out);
