#include "chartle/render/bars.h"

#include <algorithm>
#include <cmath>

#include "chartle/canvas/series_pen.h"
#include "chartle/colour.h"
#include "chartle/model/pixels.h"
#include "chartle/render/axes.h"

namespace {

// The gap between neighbouring bars, taken off their width.
double BarGap(double width, int rows) {
    double gap = width - std::trunc(width);
    if (width > 2) gap = width / std::max(rows, 4);
    return gap;
}

double Normalised(const Scale& scale, double v) {
    double span = scale.yMax - scale.yMin;
    return span != 0 ? (v - scale.yMin) / span : 0;
}

void FillBar(Chart& chart, double left, double right, double top, double bottom, int pen) {
    gdImageFilledRectangle(chart.image, RoundPixel(left), RoundPixel(top), RoundPixel(right),
                           RoundPixel(bottom), pen);
}

// The pen of bar `row` of a series: with one series and the cycle option every bar after the
// first takes the next colour of the cycle.
int BarPen(Chart& chart, const SeriesStyle& style, int seriesPen, int row, SeriesStyle& cycled) {
    if (!chart.options.cycle || chart.SeriesCount() != 1 || row == 0) return seriesPen;
    cycled.thickness = style.thickness;
    NextColour(cycled.colour, cycled.patternState);
    return SeriesPen(chart.image, cycled);
}

void PlaceLegend(Chart& chart, double weighted) {
    const ChartOptions& o = chart.options;
    Legend& legend = chart.legend;
    legend.y = CharWidth(o.yLabelFont.font);
    if (weighted > 0) {
        legend.x = RoundPixel(2 * o.pad + chart.scale.originX);
    } else {
        legend.x = o.width - (legend.LongestEntry() + 2) * CharWidth(legend.font) - 4 * o.pad;
    }
}

double BaseWidth(const Chart& chart, int bars) {
    const ChartOptions& o = chart.options;
    return std::max(1.0, (o.width - 5.0 * CharWidth(o.yLabelFont.font)) / bars);
}

}  // namespace

void DrawBars(Chart& chart) {
    const ChartOptions& o = chart.options;
    Scale& scale = chart.scale;
    int series = chart.SeriesCount();
    int rows = chart.Rows();
    double b = BaseWidth(chart, series * rows);
    if (rows == 1) b = std::max(1.0, b - CharHeight(o.yLabelFont.font) / series);
    scale.plotWidth = series * b;
    scale.plotHeight = 0;
    ComputeAxes(chart);

    // Bars stand one row's spacing apart, whatever the label step.
    double spacing = RowSpacing(scale, rows);
    double gap = 0;
    if (rows > 1) {
        gap = BarGap(b, rows);
        b -= gap;
        spacing -= gap;
    }
    scale.originX -= series * b / 2;
    double x0 = scale.originX;
    double weighted = 0;
    double middle = (series * rows - 1) / 2.0;
    SeriesStyle cycled;
    for (int s = 0; s < series; ++s) {
        SeriesStyle& style = chart.styles[s];
        int seriesPen = SeriesPen(chart.image, style);
        for (int i = 0; i < rows; ++i) {
            int pen = BarPen(chart, style, seriesPen, i, cycled);
            double yn = Normalised(scale, chart.Series(s).values[i]);
            double left = x0 + s * b + i * (spacing + gap);
            FillBar(chart, left, left + b - 1, scale.originY - yn * scale.plotHeight, scale.originY,
                    pen);
            if (std::isfinite(yn)) weighted += (i * series + s - middle) * yn * yn;
        }
    }
    PlaceLegend(chart, weighted);
}

void DrawStacks(Chart& chart) {
    const ChartOptions& o = chart.options;
    Scale& scale = chart.scale;
    int series = chart.SeriesCount();
    int rows = chart.Rows();
    double b = BaseWidth(chart, rows);
    if (rows == 1) b = std::max(1.0, b - CharHeight(o.yLabelFont.font));
    scale.plotWidth = b;
    scale.plotHeight = 0;
    ComputeAxes(chart);

    double gap = rows > 1 ? BarGap(b, rows) : 0;
    scale.originX -= b / 2;
    std::vector<double> totals(rows, 0.0);
    double weighted = 0;
    SeriesStyle cycled;
    for (int s = 0; s < series; ++s) {
        SeriesStyle& style = chart.styles[s];
        int seriesPen = SeriesPen(chart.image, style);
        for (int i = 0; i < rows; ++i) {
            int pen = BarPen(chart, style, seriesPen, i, cycled);
            double old = totals[i];
            double total = old + chart.Series(s).values[i];
            totals[i] = total;
            double x = scale.originX + CategoryPosition(scale, i) * scale.plotWidth;
            double bottom = old == 0 ? scale.yMin : old;
            double ynNew = Normalised(scale, total);
            FillBar(chart, x + gap, x + b - 1 - gap, scale.originY - ynNew * scale.plotHeight,
                    scale.originY - Normalised(scale, bottom) * scale.plotHeight, pen);
            double place = (i - (rows - 1) / 2.0) * series + s - (series - 1) / 2.0;
            if (std::isfinite(ynNew)) weighted += place * ynNew * ynNew;
        }
    }
    PlaceLegend(chart, weighted);
}
