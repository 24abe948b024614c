/*
 * Draws text in libgd bitmap fonts: one routine hands the string to libgd, the other reads the
 * glyph cells itself and stamps a halo. The halo can also land on the letters' own pixels, so at
 * the same position it has to be drawn before the text.
 */
#include "chartle/canvas/text.h"

#include <string>

void DrawText(gdImagePtr image, const gdFont& font, int x, int y, std::string_view text, int pen,
              bool upward) {
    // libgd wants a writable, NUL-terminated string, which a string_view does not promise.
    std::string copy(text);
    auto* glyphs = reinterpret_cast<unsigned char*>(copy.data());
    auto* face = const_cast<gdFont*>(&font);
    if (upward) {
        gdImageStringUp(image, face, x, y, glyphs, pen);
    } else {
        gdImageString(image, face, x, y, glyphs, pen);
    }
}

void DrawStringHalo(gdImagePtr image, const gdFont& font, int x, int y, std::string_view text,
                    int pen) {
    int cell = font.w * font.h;
    for (unsigned char c : text) {
        // With offset 32, 'A' (65) is glyph 33, whose cell starts at byte 33 * w * h.
        int glyph = static_cast<int>(c) - font.offset;
        if (glyph >= 0 && glyph < font.nchars) {
            const char* pixels = font.data + static_cast<long>(glyph) * cell;
            for (int row = 0; row < font.h; ++row) {
                for (int column = 0; column < font.w; ++column) {
                    if (!pixels[row * font.w + column]) continue;
                    int px = x + column;
                    int py = y + row;
                    gdImageSetPixel(image, px - 1, py - 1, pen);
                    gdImageSetPixel(image, px + 1, py - 1, pen);
                    gdImageSetPixel(image, px - 1, py + 1, pen);
                    gdImageSetPixel(image, px + 1, py + 1, pen);
                }
            }
        }
        x += font.w;
    }
}
