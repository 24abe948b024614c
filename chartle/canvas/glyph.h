#pragma once

#include "chartle/options/font.h"

// One character of a font: its cell (width × height bytes, non-zero is ink; null when the
// font has no glyph for it) and how far it advances the text.
struct Glyph {
    const unsigned char* pixels = nullptr;
    int advance = 0;
};

// Fixed-cell fonts advance by the cell width; a font with a width table (a 32-bit
// little-endian width before each cell) by each glyph's own width.
Glyph GlyphOf(const Font& font, unsigned char c);
