/*
 * Draws a line of text on a libgd image, one glyph per byte. DrawGdText leaves fixed-cell fonts to
 * libgd's own string functions and sets the pixels of other fonts itself, moving on by the advance
 * of each glyph. DrawGdTextHalo sets just the diagonal neighbours of the glyph pixels, so the text
 * proper takes a separate DrawGdText call, made afterwards so that the halo does not cover it.
 */
#include "chartle/canvas/gd_text.h"

#include <string>

#include "chartle/canvas/glyph.h"

namespace {

// A libgd view of a fixed-cell font record; the record must outlive it.
gdFont FaceOf(const Font& font) {
    gdFont face;
    face.nchars = font.count;
    face.offset = font.first;
    face.w = font.width;
    face.h = font.height;
    // gdFont wants a non-const pointer, but libgd only reads the glyph data.
    face.data = const_cast<char*>(reinterpret_cast<const char*>(font.data.data()));
    return face;
}

void DrawGlyph(gdImagePtr image, const Font& font, const Glyph& glyph, int x, int y, int pen,
               bool upward) {
    for (int row = 0; row < font.height; ++row) {
        for (int column = 0; column < font.width; ++column) {
            // Glyphs are stored row by row at the full cell width, whatever their advance.
            if (!glyph.pixels[row * font.width + column]) continue;
            if (upward) {
                // A quarter turn anticlockwise: columns run up and rows run right. With the text
                // at (10, 50), row 2, column 3 lands on (12, 47), not on (13, 52).
                gdImageSetPixel(image, x + row, y - column, pen);
            } else {
                gdImageSetPixel(image, x + column, y + row, pen);
            }
        }
    }
}

}  // namespace

void DrawGdText(gdImagePtr image, const Font& font, int x, int y, std::string_view text, int pen,
                bool upward) {
    if (font.dataSize == 0) {
        gdFont face = FaceOf(font);
        // libgd expects a terminated, non-const string, and a string_view promises neither.
        std::string copy(text);
        auto* glyphs = reinterpret_cast<unsigned char*>(copy.data());
        if (upward) {
            gdImageStringUp(image, &face, x, y, glyphs, pen);
        } else {
            gdImageString(image, &face, x, y, glyphs, pen);
        }
        return;
    }
    for (unsigned char c : text) {
        Glyph glyph = GlyphOf(font, c);
        // A glyph without pixels draws nothing but still moves the position.
        if (glyph.pixels) DrawGlyph(image, font, glyph, x, y, pen, upward);
        if (upward) {
            y -= glyph.advance;
        } else {
            x += glyph.advance;
        }
    }
}

void DrawGdTextHalo(gdImagePtr image, const Font& font, int x, int y, std::string_view text,
                    int pen) {
    // Unsigned, so bytes from 128 up do not turn into negative character codes.
    for (unsigned char c : text) {
        Glyph glyph = GlyphOf(font, c);
        for (int row = 0; glyph.pixels && row < font.height; ++row) {
            for (int column = 0; column < font.width; ++column) {
                if (!glyph.pixels[row * font.width + column]) continue;
                int px = x + column;
                int py = y + row;
                // A glyph pixel at (5, 5) marks (4, 4), (6, 4), (4, 6) and (6, 6).
                gdImageSetPixel(image, px - 1, py - 1, pen);
                gdImageSetPixel(image, px + 1, py - 1, pen);
                gdImageSetPixel(image, px - 1, py + 1, pen);
                gdImageSetPixel(image, px + 1, py + 1, pen);
            }
        }
        x += glyph.advance;
    }
}
