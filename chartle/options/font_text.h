#pragma once

#include <string>
#include <string_view>

// The bytes to draw for a text. The built-in fonts hold ISO 8859-2 glyphs above 127, so a text
// that is valid UTF-8 is mapped onto them: each letter the fonts have becomes its byte, another
// Latin-1 letter its base letter (ø becomes o), anything else "?". Any other text (plain ASCII,
// or 8-bit text that is no UTF-8) stays as it is.
std::string FontText(std::string_view text);

// How many font cells a text takes: one a character of UTF-8, else one a byte.
int TextCells(std::string_view text);

// The text as UTF-8: valid UTF-8 as it is, any other 8-bit text read as the fonts' ISO 8859-2
// (the letters a raster chart shows for its bytes).
std::string TextAsUtf8(std::string_view text);
