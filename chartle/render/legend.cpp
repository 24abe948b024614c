/*
 * Measures and draws the legend box. Sizes come from the entries' cell counts times the font's
 * cell size, and a missing font counts as 0, so measuring needs no special case. DrawLegend moves
 * the box into view, fills it unless the background is transparent, then walks down the entries
 * one font height at a time.
 */
#include "chartle/render/legend.h"

#include <algorithm>

#include "chartle/options/font_text.h"

int CharWidth(const Font* font) {
    return font ? font->width : 0;
}
int CharHeight(const Font* font) {
    return font ? font->height : 0;
}

int Legend::EntriesHeight() const {
    return static_cast<int>(entries.size()) * CharHeight(font);
}

int Legend::BoxWidth() const {
    // Ten cells of 6 pixels give 74. With a swatch the text starts 11 pixels in and ends at 71,
    // still inside the box.
    return (LongestEntry() + 2) * CharWidth(font) + 2;
}

int Legend::LongestEntry() const {
    int longest = 0;
    for (const std::string& entry : entries) longest = std::max(longest, TextCells(entry));
    return longest;
}

void DrawLegend(Chart& chart) {
    Legend& legend = chart.legend;
    Surface& surface = chart.surface;
    int cw = CharWidth(legend.font);
    int ch = CharHeight(legend.font);
    // The placement rules can put the box partly outside the image; keep it in view.
    int boxWidth = legend.BoxWidth();
    int boxHeight = legend.EntriesHeight() + 2;
    // The outer max wins when the box is larger than the image, so its left and top edges stay
    // visible. On a 200-pixel-wide surface, a box 74 wide wanted at 150 moves to 125.
    int x = std::max(0, std::min(legend.x, surface.Width() - 1 - boxWidth));
    int y = std::max(0, std::min(legend.y, surface.Height() - 1 - boxHeight));
    bool halo = legend.background == kTransparent;
    if (!halo) {
        Pen fill = surface.Ink(legend.background);
        surface.FillRectangle(x, y, x + boxWidth, y + boxHeight, fill);
    }
    Pen ink = surface.Ink(legend.colour);
    // A single entry needs no colour key, so its text starts at the box's edge.
    bool swatches = legend.entries.size() > 1;
    for (size_t j = 0; j < legend.entries.size(); ++j) {
        int textX = x;
        if (swatches) {
            Pen pen =
                j < chart.styles.size() ? surface.SeriesPen(chart.styles[j]) : surface.Black();
            surface.FillRectangle(x + 2, y + 3, x + 2 + cw, y + 3 + cw, pen);
            textX = x + cw + 5;
        }
        if (legend.font) {
            if (halo)
                surface.TextHalo(*legend.font, textX, y, legend.entries[j], surface.Background());
            surface.Text(*legend.font, textX, y, legend.entries[j], ink, false);
        }
        y += ch;
    }
}
