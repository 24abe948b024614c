/*
 * Draws caption text from two kinds of font record. A record without a width table is wrapped as a
 * libgd font and goes through the ordinary string drawing; one with a table is set pixel by pixel,
 * and the pen position moves on by each glyph's own width.
 */
#include "chartle/render/font_face.h"

#include <cstdint>
#include <cstring>

#include "chartle/canvas/text.h"
#include "chartle/render/chart.h"

int CharWidth(const Font* font) {
    return font ? font->width : 0;
}
int CharHeight(const Font* font) {
    return font ? font->height : 0;
}

gdFont FaceOf(const Font& font) {
    gdFont face;
    face.nchars = font.count;
    face.offset = font.first;
    face.w = font.width;
    face.h = font.height;
    face.data = const_cast<char*>(reinterpret_cast<const char*>(font.data.data()));
    return face;
}

namespace {

// A glyph of a width-table font: a 32-bit little-endian width, then its cell.
void DrawWideGlyph(gdImagePtr image, const Font& font, int glyph, int x, int y, int pen,
                   bool upward, int& advance) {
    // A glyph that is out of range or cut short draws nothing but still advances by a full cell.
    advance = font.width;
    if (glyph < 0 || glyph >= font.count || static_cast<size_t>(glyph) >= font.offsets.size()) {
        return;
    }
    size_t start = static_cast<size_t>(font.offsets[glyph]);
    size_t cell = static_cast<size_t>(font.width) * font.height;
    // The four width bytes and the whole cell must fit in the data: an 8 by 10 font needs 84 bytes
    // from start.
    if (start + 4 + cell > font.data.size()) return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(font.data.data()) + start;
    int32_t width = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    if (width >= 0 && width <= font.width) advance = width;
    for (int row = 0; row < font.height; ++row) {
        for (int column = 0; column < font.width; ++column) {
            if (!bytes[4 + row * font.width + column]) continue;
            if (upward) {
                // Turned a quarter to the left: columns climb the image and rows run to the right.
                gdImageSetPixel(image, x + row, y - column, pen);
            } else {
                gdImageSetPixel(image, x + column, y + row, pen);
            }
        }
    }
}

}  // namespace

void DrawCaptionText(gdImagePtr image, const Font& font, int x, int y, std::string_view text,
                     int pen, bool upward) {
    if (font.dataSize == 0) {
        DrawText(image, FaceOf(font), x, y, text, pen, upward);
        return;
    }
    for (unsigned char c : text) {
        int advance = 0;
        // A character below the font's first one gives a negative index, which leaves a blank
        // cell.
        DrawWideGlyph(image, font, static_cast<int>(c) - font.first, x, y, pen, upward, advance);
        if (upward) {
            y -= advance;
        } else {
            x += advance;
        }
    }
}
