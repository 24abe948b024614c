/*
 * Turns a series style into libgd drawing state: a dash pattern becomes the image's style array, a
 * thickness from 2 up becomes a square brush, and the returned pen tells libgd which of them to
 * use.
 */
#include "chartle/canvas/series_pen.h"

#include <algorithm>
#include <vector>

#include "chartle/canvas/resolve_colour.h"

namespace {

// Index 0 is the background: the gaps of a pattern show it.
std::vector<int> DashPattern(int pattern, int c) {
    switch (pattern) {
        case kDashed:
            return {c, c, 0, 0, c, c};
        case kDotted:
            return {c, 0};
        case kDashDot:
            return {c, 0, c, c, c};
        default:
            return {};
    }
}

}  // namespace

int SeriesPen(gdImagePtr image, const SeriesStyle& style, GdImage& brush) {
    int c = ResolveColourValue(image, style.colour);
    std::vector<int> pattern = DashPattern(style.patternState, c);
    if (!pattern.empty()) gdImageSetStyle(image, pattern.data(), static_cast<int>(pattern.size()));
    if (style.thickness >= 2) {
        int size = std::min<int>(style.thickness, kMaxBrush);
        // A brush with a full palette is replaced as well, since a new colour could then only be
        // matched to the nearest entry.
        if (!brush || gdImageSX(brush.get()) != size ||
            gdImageColorsTotal(brush.get()) == gdMaxColors) {
            brush.reset(gdImageCreate(size, size));
        }
        int ink = ResolveColourValue(brush.get(), style.colour);
        gdImageFilledRectangle(brush.get(), 0, 0, size - 1, size - 1, ink);
        gdImageSetBrush(image, brush.get());
        return pattern.empty() ? gdBrushed : gdStyledBrushed;
    }
    return pattern.empty() ? c : gdStyled;
}
