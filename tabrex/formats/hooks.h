#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tabrex/formats/row_values.h"

// The replaceable readers and writers of the text formats. The output and input commands call
// only these, so a format (or a CAT section) plugs in by setting them.
struct FormatHooks {
    // The next line without its delimiter; false at the end of the stream.
    bool (*ReadLine)(FILE* in, char rowDelim, std::string& line);
    // All remaining text; false at the end of the stream.
    bool (*ReadAll)(FILE* in, std::string& text);
    // Fills `fields` from `line` (which it may change); returns the field count.
    int32_t (*SplitRow)(RowValues& fields, std::string& line);
    // Writes one value; `bytes` is null for a null value.
    void (*WriteValue)(FILE* out, const char* bytes, size_t length);
    void (*EndRow)(FILE* out);
};

FormatHooks& Hooks();

// The default readers and the default row end.
bool ReadLineDefault(FILE* in, char rowDelim, std::string& line);
bool ReadAllDefault(FILE* in, std::string& text);
void EndRowDefault(FILE* out);

// A split that finds no fields: the hook before a format chose its splitter.
int32_t SplitNothing(RowValues& fields, std::string& line);

// One output row of `count` values through the hooks: column delimiters between the values
// (and after the last one with the tail delimiter), then the row end. `values[i]` null is a
// null value.
void WriteRow(FILE* out, const char* const* values, const size_t* lengths, size_t count);
