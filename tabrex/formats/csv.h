#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tabrex/formats/row_values.h"

// The csv (quote) format: values between string delimiters, a string delimiter inside a value
// doubled. A quoted field is a text, also when empty; an unquoted empty field is no value.

int32_t SplitCsvRow(std::string_view line, char colDelim, char rowDelim, char stringDelim,
                    bool tailDelim, RowValues& fields);
// How a line that continues a quoted value leaves it at its end.
enum class CsvQuoteEnd { kClosed, kStillOpen, kOpenedAgain };
CsvQuoteEnd ScanContinuedCsvLine(std::string_view line, char colDelim, char rowDelim,
                                 char stringDelim);

// Joins to `line`, which ended inside a quoted value (the splitter's `openQuote`), each
// following line with the line end before it, up to the line that closes the value. Returns
// the number of the line whose quote is still open at the end of the input, else 0.
int64_t JoinQuotedLines(FILE* in, std::string& line);

void WriteCsvValue(FILE* out, const char* bytes, size_t length, char stringDelim);

// The hooks, with the delimiters of the settings.
int32_t SplitCsvRowHook(RowValues& fields, std::string& line);
void WriteCsvValueHook(FILE* out, const char* bytes, size_t length);
