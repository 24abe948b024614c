/*
 * Measures the legend and draws it. The box size follows from the font's cell and the longest
 * entry, the position is pulled back into the image, and the entries then go down the box one
 * character height apart. Without a font the cell measures 0 and no text is drawn.
 */
#include "chartle/render/legend.h"

#include <algorithm>

#include "chartle/canvas/resolve_colour.h"
#include "chartle/canvas/series_pen.h"
#include "chartle/canvas/text.h"
#include "chartle/render/font_face.h"

int Legend::EntriesHeight() const {
    return static_cast<int>(entries.size()) * CharHeight(font);
}

int Legend::BoxWidth() const {
    return (LongestEntry() + 2) * CharWidth(font) + 2;
}

int Legend::LongestEntry() const {
    size_t longest = 0;
    for (const std::string& entry : entries) longest = std::max(longest, entry.size());
    return static_cast<int>(longest);
}

void DrawLegend(Chart& chart) {
    Legend& legend = chart.legend;
    gdImagePtr image = chart.image;
    int cw = CharWidth(legend.font);
    int ch = CharHeight(legend.font);
    // The placement rules can put the box partly outside the image; keep it in view.
    int boxWidth = legend.BoxWidth();
    int boxHeight = legend.EntriesHeight() + 2;
    // The filled rectangle includes both corners: in an image 400 wide, a boxWidth of 74 allows x
    // up to 325, so the box ends in column 399. A box too wide for the image starts at 0.
    int x = std::max(0, std::min(legend.x, gdImageSX(image) - 1 - boxWidth));
    int y = std::max(0, std::min(legend.y, gdImageSY(image) - 1 - boxHeight));
    bool halo = legend.background == kTransparent;
    if (!halo) {
        int fill = ResolveColourValue(image, legend.background);
        gdImageFilledRectangle(image, x, y, x + boxWidth, y + boxHeight, fill);
    }
    int ink = ResolveColourValue(image, legend.colour);
    bool swatches = legend.entries.size() > 1;
    for (size_t j = 0; j < legend.entries.size(); ++j) {
        int textX = x;
        if (swatches) {
            int pen = j < chart.styles.size() ? SeriesPen(image, chart.styles[j]) : chart.black;
            gdImageFilledRectangle(image, x + 2, y + 3, x + 2 + cw, y + 3 + cw, pen);
            // With characters 6 pixels wide the swatch covers x + 2 to x + 8 and the text starts
            // at x + 11.
            textX = x + cw + 5;
        }
        if (legend.font) {
            gdFont face = FaceOf(*legend.font);
            if (halo) DrawStringHalo(image, face, textX, y, legend.entries[j], 0);
            DrawText(image, face, textX, y, legend.entries[j], ink, false);
        }
        y += ch;
    }
}
