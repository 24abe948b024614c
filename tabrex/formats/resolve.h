#pragma once

#include <optional>
#include <string>

#include "tabrex/settings/settings.h"

// Reads the format options of one transfer into the settings. Values carry over from call to
// call (CAT sections): only the options named again change them.
void ResolveFormatOptions();

// Guesses the format of an input from its first line; may set the column delimiter and the
// escape character.
FormatKind DetectFormat(const std::string& line);

// The first line with a character that is not white space, without its leading white space;
// none at the end of the input.
std::optional<std::string> FirstDataLine();

// An option that must not be empty: null when absent, raises 10 with the pattern when empty.
const char* GetRequiredOption(const char* pattern);
