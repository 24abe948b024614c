#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The escape coding of the escaped format, of delimiter option values and of CAT headers:
// E n, E r, E t, E and one to three octal digits, and E before any other character for that
// character itself. A delimiter of '\0' is no delimiter.

// Decodes one field of `text` from `pos`: up to the first column or row delimiter that is not
// escaped, or the end. Appends the value to `out` and returns where the field stopped (at the
// delimiter, not past it). An escape at the very end stands for nothing.
size_t DecodeField(std::string_view text, size_t pos, char colDelim, char rowDelim, char escape,
                   std::string& out);

// The decoded first token of `text`.
std::string DecodeEscapes(std::string_view text, char colDelim, char rowDelim, char escape);

// An option value: DecodeEscapes with ";", line feed and backslash.
std::string DecodeOption(std::string_view text);
// The one character an option names: the first of DecodeOption, '\0' when that is empty.
char DecodeOptionChar(std::string_view text);

// Appends the escaped form of `length` bytes to `out`.
void EncodeEscapesTo(const char* bytes, size_t length, char colDelim, char rowDelim, char escape,
                     std::string& out);
std::string EncodeEscapes(const char* bytes, size_t length, char colDelim, char rowDelim,
                          char escape);

// Splits `text` at unescaped ";" (backslash escapes) into `list`; returns the count.
int32_t SplitList(std::vector<std::string>& list, std::string_view text);
