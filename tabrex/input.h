#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "tabrex/commands.h"

// The input from its format on, for a stream that is already open (the whole input, or one CAT
// section): resolves the format options, guesses the format from the first line and imports.
void ReadInput();

// Imports the rows of one input into the target table; the row splitter hook is already set.
// `firstLine` is the first non-blank line, when the caller has read it.
void ImportRows(FILE* in, std::optional<std::string> firstLine);
