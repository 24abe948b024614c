/*
 * Places the two axis captions and the title around the plot. ReserveTitle and DrawCaptions cut
 * their rows and column out of the offsets, width and height in the options, and what is left is
 * the plot's area. ReserveTitle has to run before the plot and DrawTitle after it, since a
 * left-aligned title reads the plot's origin from the scale.
 */
#include "chartle/render/captions.h"

#include <cmath>
#include <string_view>

#include "chartle/options/font_text.h"

namespace {

enum Alignment { kCentred = 0, kLeftOrBottom = 1, kRightOrTop = 2 };

// A caption without text or font is skipped and takes no room.
bool Drawable(const CaptionSpec& caption) {
    return caption.text && caption.font;
}

}  // namespace

void DrawCaptions(Chart& chart) {
    ChartOptions& o = chart.options;
    int pad = o.pad;
    if (Drawable(o.xCaption)) {
        const CaptionSpec& c = o.xCaption;
        std::string_view text = c.text;
        int cw = CharWidth(c.font), ch = CharHeight(c.font);
        int length = TextCells(text);
        int y = o.offsetY + o.height - pad - ch;
        // Right alignment leaves one character free at the edge: width 300, offset 0 and 10 cells
        // of 6 pixels give x = 234, so the text ends at 294.
        int x = c.alignment == kRightOrTop ? o.width + o.offsetX - cw * (length + 1)
                                           : (o.width - length * cw) / 2;
        chart.surface.Text(*c.font, x, y, text, chart.surface.Ink(c.colour), false);
        o.height -= ch + 2 * pad;
    }
    // The height has already lost the x caption's row, so this caption is placed against the
    // remaining height.
    if (Drawable(o.yCaption)) {
        const CaptionSpec& c = o.yCaption;
        std::string_view text = c.text;
        int cw = CharWidth(c.font), ch = CharHeight(c.font);
        int length = TextCells(text);
        int y = 0;
        if (c.alignment == kRightOrTop) {
            // The text runs upward, so y is where it starts at the bottom. Five cells of 6 pixels
            // with pad 4 and offset 0 start at 34 and end at 4.
            y = length * cw + pad + o.offsetY;
        } else if (c.alignment == kLeftOrBottom) {
            y = o.height + o.offsetY - pad;
        } else {
            y = o.offsetY + length * cw + (o.height - length * cw) / 2;
        }
        chart.surface.Text(*c.font, pad + o.offsetX, y, text, chart.surface.Ink(c.colour), true);
        // Width and offset change by the same amount, which keeps the right edge where it was.
        o.width -= ch + 2 * pad;
        o.offsetX += ch + 2 * pad;
    }
}

void ReserveTitle(Chart& chart) {
    ChartOptions& o = chart.options;
    // Saved before the offset moves down, because DrawTitle needs the old row.
    chart.titleY = o.offsetY;
    if (!Drawable(o.caption)) return;
    int room = CharHeight(o.caption.font) + 2 * o.pad;
    o.offsetY += room;
    o.height -= room;
}

void DrawTitle(Chart& chart) {
    const ChartOptions& o = chart.options;
    const CaptionSpec& c = o.caption;
    if (!Drawable(c)) return;
    std::string_view text = c.text;
    int cw = CharWidth(c.font);
    int length = TextCells(text);
    int x = 0;
    if (c.alignment == kLeftOrBottom) {
        x = static_cast<int>(std::round(chart.scale.originX)) +
            o.pad * (o.yGridThickness > 0 ? 2 : 1);
    } else if (c.alignment == kRightOrTop) {
        x = o.width + o.offsetX - cw - length * cw;
    } else {
        x = (o.width - length * cw) / 2;
    }
    chart.surface.Text(*c.font, x, chart.titleY, text, chart.surface.Ink(c.colour), false);
}
