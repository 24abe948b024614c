#pragma once

#include <cstddef>
#include <string>

// "--" and `length` (at most 128) characters from "!" to "~", from the run-time library's
// generator seeded with the current time in seconds.
std::string RandomDelimiter(size_t length);
