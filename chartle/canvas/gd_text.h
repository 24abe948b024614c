#pragma once

#include <gd.h>

#include <string_view>

#include "chartle/options/font.h"

// Text in a font record on a libgd image, the bytes as the font holds them: fixed-cell fonts
// with libgd's string drawing, fonts with a width table glyph by glyph.
void DrawGdText(gdImagePtr image, const Font& font, int x, int y, std::string_view text, int pen,
                bool upward);

// Sets the four diagonal neighbours of every ink pixel of the horizontal text with `pen`.
void DrawGdTextHalo(gdImagePtr image, const Font& font, int x, int y, std::string_view text,
                    int pen);
