/*
 * Finds a character's cell inside the font's data, either by multiplying its index by the cell
 * size or through an offset table, and leaves the pixels null where the data does not reach.
 */
#include "chartle/canvas/glyph.h"

#include <cstdint>

Glyph GlyphOf(const Font& font, unsigned char c) {
    Glyph glyph{nullptr, font.width};
    int index = static_cast<int>(c) - font.first;
    if (index < 0 || index >= font.count) return glyph;
    size_t cell = static_cast<size_t>(font.width) * font.height;
    if (font.dataSize == 0) {
        if ((index + 1) * cell <= font.data.size()) glyph.pixels = font.data.data() + index * cell;
        return glyph;
    }
    if (static_cast<size_t>(index) >= font.offsets.size() || font.offsets[index] < 0) return glyph;
    size_t start = static_cast<size_t>(font.offsets[index]);
    if (start + 4 + cell > font.data.size()) return glyph;
    const unsigned char* bytes = font.data.data() + start;
    int32_t width = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    // An implausible stored width leaves the full cell advance in place.
    if (width >= 0 && width <= font.width) glyph.advance = width;
    glyph.pixels = bytes + 4;
    return glyph;
}
