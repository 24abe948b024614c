#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tabrex/formats/row_values.h"

// The escaped (pipe) format: no quotes; delimiters and unprintable bytes inside a value are
// written with the escape character. Empty fields read back as null, as nothing tells an
// empty text from no value in this format.

int32_t SplitEscapedRow(std::string_view line, char colDelim, char rowDelim, char escape,
                        bool tailDelim, RowValues& fields);
void WriteEscapedValue(FILE* out, const char* bytes, size_t length, char colDelim, char rowDelim,
                       char escape);

// The hooks, with the delimiters of the settings.
int32_t SplitEscapedRowHook(RowValues& fields, std::string& line);
void WriteEscapedValueHook(FILE* out, const char* bytes, size_t length);
