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

// The longest line or text the readers take, far above any real row: endless input (a stream
// without line ends) ends the run with a message instead of taking all memory.
inline constexpr size_t kMostLineBytes = size_t{64} << 20;

// What the line readers know of the input they read.
struct LineReading {
    int64_t linesRead = 0;   // physical lines read since the input (or a CAT section) began
    std::string lineEnd;     // the bytes that ended the last line; empty at the end of the stream
    bool overLimit = false;  // a line or text went beyond kMostLineBytes: the input cannot go on
    bool fileStart = false;  // the next line is the first of the file (it may carry a BOM)
};

LineReading& Reading();

// Starts counting lines from the next one.
void BeginLines();

// Ends a line a reader has read, delimiter included when `delimited`: drops the delimiter and
// a carriage return before a line feed, keeps them as the line's end, and counts the line.
void EndLine(std::string& line, bool delimited);

// Raise 35 with the line being read, 35 with the last line read (a row of several lines), or
// 39 (a whole text) once `size` is beyond kMostLineBytes.
void CheckLineSize(size_t size);
void CheckRowSize(size_t size);
void CheckTextSize(size_t size);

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
