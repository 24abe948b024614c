#include "chartle/render/pie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chartle/model/pixels.h"
#include "chartle/options/colour.h"
#include "chartle/options/font_text.h"

namespace {

struct Slice {
    double value = 0;
    SeriesStyle* style = nullptr;
};

// Pads the entries with blanks to one length, so the shares appended later line up.
void PadEntries(Legend& legend) {
    int longest = legend.LongestEntry();
    for (std::string& entry : legend.entries) entry.append(longest - TextCells(entry), ' ');
}

std::string ShareEntry(const std::string& entry, double share) {
    char text[64];
    std::snprintf(text, sizeof text, " ( %2.0f%% )", share);
    return entry + text;
}

// The slices: the rows of the first series (row mode), or each series' sum. `turn` gets the
// degrees the slices are turned back by: 90 starts row slices at 12 o'clock.
std::vector<Slice> PieSlices(Chart& chart, double& turn) {
    const ChartModel& model = chart.model;
    std::vector<Slice> slices;
    turn = 0;
    if (chart.options.pieRows) {
        // Rows take the list's colours by a counter of their own; the legend shows them too.
        const std::vector<ColourValue>& list = TheColourCycle().list;
        chart.styles = std::vector<SeriesStyle>(model.rows);
        for (int i = 0; i < model.rows; ++i) {
            SeriesStyle& style = chart.styles[i];
            style.thickness = 1;
            style.patternState = kSolid;
            style.colour = list.empty() ? 0 : list[i % list.size()];
            slices.push_back({chart.Series(0).values[i], &style});
        }
        turn = 90;
    } else {
        for (int s = 0; s < chart.SeriesCount(); ++s) {
            chart.styles[s].thickness = 1;
            double sum = 0;
            for (int i = 0; i < model.rows; ++i) sum += chart.Series(s).values[i];
            slices.push_back({sum, &chart.styles[s]});
        }
    }
    return slices;
}

// The ellipse the pie fills, in pixels.
struct PieShape {
    int cx = 0;
    int cy = 0;
    int width = 0;
    int height = 0;
};

// Takes the pie's room from the chart area, and with a legend gives the entries their shares
// and the legend its place beside the pie.
PieShape LayOutPie(Chart& chart, const std::vector<Slice>& slices, double total) {
    ChartOptions& o = chart.options;
    Legend& legend = chart.legend;
    int pad = o.pad;
    o.offsetX += 2 * pad;
    o.offsetY += 2 * pad;
    double height = o.height - o.offsetY - 2 * pad;
    double width = o.width - o.offsetX - 2 * pad;
    double xShift = 0;
    double yShift = 0;
    bool strip = false;
    if (o.legend != 0) {
        // The entries get their shares before the room is measured, so the box fits them.
        PadEntries(legend);
        for (size_t k = 0; k < slices.size() && k < legend.entries.size(); ++k) {
            double share = total > 0 ? 100 * slices[k].value / total : 0;
            legend.entries[k] = ShareEntry(legend.entries[k], share);
        }
        double entriesHeight = legend.EntriesHeight();
        double legendWidth = (legend.LongestEntry() + 2.0) * CharWidth(legend.font);
        if (width - height <= entriesHeight / 2 && o.width / 3.0 <= entriesHeight) {
            // Case A: the legend takes a strip on the left, the pie the room right of it.
            width -= legendWidth + 10 * pad;
            o.offsetX += static_cast<int>(legendWidth) + 5 * pad;
            xShift = width / 2;
            height = width = std::min(height - 4, width);
            legend.y += 4 * pad;
            legend.x += 2 * pad;
            strip = true;
        } else {
            // Case B: the pie moves down and aside.
            yShift = std::max(2.0, (entriesHeight - width + height) / 2);
            height -= yShift;
            if (height < width) {
                xShift = (-legendWidth - height + width) / 2 + legendWidth / 2;
                width = height - 4 * pad;
            } else {
                xShift = legendWidth / 2;
                height = width = std::min(width - xShift / 2, height);
            }
            legend.x += 4 * pad;
        }
    }
    double centre = strip ? o.offsetX + xShift : std::round(o.width / 2.0) + o.offsetX + xShift;
    return {RoundPixel(centre), RoundPixel(std::round(height / 2) + o.offsetY + yShift),
            RoundPixel(width), RoundPixel(height)};
}

}  // namespace

void DrawPie(Chart& chart) {
    double turn = 0;
    std::vector<Slice> slices = PieSlices(chart, turn);
    double total = 0;
    for (const Slice& slice : slices) total += std::fabs(slice.value);
    PieShape pie = LayOutPie(chart, slices, total);

    double start = 0;
    for (const Slice& slice : slices) {
        double share = total > 0 ? std::fabs(slice.value) / total : 0;
        double end = start + share * 360;
        int from = RoundPixel(start - turn);
        int to = RoundPixel(end - turn);
        if (from != to) {
            Pen pen = chart.surface.SeriesPen(*slice.style);
            chart.surface.FillWedge(pie.cx, pie.cy, pie.width, pie.height, from, to, pen);
        }
        start = end;
    }
    chart.surface.Ellipse(pie.cx, pie.cy, pie.width, pie.height, chart.surface.Black());
}
