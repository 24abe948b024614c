#pragma once

#include <cstddef>
#include <string_view>

// Text is UTF-8 here: a printable character is printable ASCII (the blank to "~") or one
// complete, valid UTF-8 sequence of a character that is neither a control nor invisible.

// The length in bytes of the printable character at `at` of `text`, or 0 when the byte there
// starts none (a control, a byte that is not UTF-8, a sequence cut short or the end).
size_t PrintableLength(std::string_view text, size_t at);
