#pragma once

#include <cstdint>
#include <string>

#include "common/messages.h"

// The program's one last-error object. A failure fills it with MakeError and throws a pointer
// to it; the top level catches the pointer, prints the message and derives the exit code.
class CRCException {
  public:
    int32_t number = 0;
    std::string message;  // "ERROR #<number>: <text>\n"
    // The cause in plain words, where the numbered text does not say it: printed as one more
    // line after the message, never stored with it. Empty for most messages.
    std::string reason;
};

CRCException& LastError();

// "ERROR #<number>: <text>\n", the text formatted with `values`.
std::string ErrorText(int32_t number, std::initializer_list<MessageArg> values);

// Fills the last-error object with `number` and its text formatted with `values`.
CRCException* MakeErrorWith(int32_t number, std::initializer_list<MessageArg> values);

template <class... Values>
CRCException* MakeError(int32_t number, const Values&... values) {
    return MakeErrorWith(number, {MessageArg(values)...});
}

// MakeError with a reason line.
template <class... Values>
CRCException* MakeErrorBecause(const std::string& reason, int32_t number, const Values&... values) {
    CRCException* error = MakeErrorWith(number, {MessageArg(values)...});
    error->reason = reason;
    return error;
}
