#pragma once

#include <cstdint>

#include "common/messages.h"

// hivewand's printer: its catalogue texts carry their own prefix. Writes the text to standard
// error, then, for a non-zero system code, a line with the system's text for that code in
// parentheses. Returns `number`, which becomes the exit code.
int ReportErrorWith(int systemCode, int32_t number, std::initializer_list<MessageArg> values);

template <class... Values>
int ReportError(int systemCode, int32_t number, const Values&... values) {
    return ReportErrorWith(systemCode, number, {MessageArg(values)...});
}

// The system's text for an errno code as ReportError prints it: line breaks dropped, one
// leading blank and one trailing line feed and carriage return removed; empty when the
// system has no text for the code.
std::string SystemMessageText(int systemCode);
