#pragma once

#include <gd.h>

#include <string_view>

// Text in a fixed-cell bitmap font. Characters outside the font draw nothing but still take
// their cell. Upward text starts at (x, y) with its first character at the bottom.
void DrawText(gdImagePtr image, const gdFont& font, int x, int y, std::string_view text, int pen,
              bool upward);

// Sets the four diagonal neighbours of every ink pixel of the horizontal text with `pen`.
void DrawStringHalo(gdImagePtr image, const gdFont& font, int x, int y, std::string_view text,
                    int pen);
