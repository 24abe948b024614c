#pragma once

#include <cstddef>
#include <string>

// "--" and `length` (at most 128) characters from "!" to "~", drawn from the system's
// cryptographic random source: a delimiter that could be guessed would let the data of one
// section end it early and smuggle in sections of its own when the file is read back.
std::string RandomDelimiter(size_t length);
