#include "chartle/render/bars.h"

#include <algorithm>
#include <cmath>

#include "chartle/model/pixels.h"
#include "chartle/options/colour.h"
#include "chartle/render/axes.h"

namespace {

// The gap between neighbouring bars, taken off their width.
double BarGap(double width, int rows) {
    double gap = width - std::trunc(width);
    if (width > 2) gap = width / std::max(rows, 4);
    return gap;
}

double YPixel(const Scale& scale, double v) {
    double span = scale.yMax - scale.yMin;
    double yn = span != 0 ? (v - scale.yMin) / span : 0;
    return scale.originY - yn * scale.plotHeight;
}

// Bars grow from the zero line when the axis shows it, else from the bottom of the axis.
double Baseline(const Scale& scale) {
    return scale.yMin < 0 && scale.yMax > 0 ? 0 : scale.yMin;
}

void FillBar(Chart& chart, double left, double right, double y0, double y1, Pen pen) {
    chart.surface.FillRectangle(RoundPixel(left), RoundPixel(std::min(y0, y1)), RoundPixel(right),
                                RoundPixel(std::max(y0, y1)), pen);
}

void DrawZeroLine(Chart& chart) {
    const Scale& scale = chart.scale;
    if (Baseline(scale) != 0 || scale.yMin == 0) return;
    int y = RoundPixel(YPixel(scale, 0));
    chart.surface.Line(RoundPixel(scale.originX), y, RoundPixel(scale.originX + scale.plotWidth), y,
                       chart.surface.Black());
}

// The pen of bar `row` of a series: with one series and the cycle option every bar after the
// first takes the next colour of the cycle.
Pen BarPen(Chart& chart, const SeriesStyle& style, Pen seriesPen, int row, SeriesStyle& cycled) {
    if (!chart.options.cycle || chart.SeriesCount() != 1 || row == 0) return seriesPen;
    cycled.thickness = style.thickness;
    NextColour(cycled.colour, cycled.patternState);
    return chart.surface.SeriesPen(cycled);
}

// The width the chart area gives `bars` bars side by side, at most what a slot holds.
double BaseWidth(const Chart& chart, int bars, int perSlot) {
    const ChartOptions& o = chart.options;
    double b = std::max(1.0, (o.width - 5.0 * CharWidth(o.yLabelFont.font)) / bars);
    return std::max(1.0, std::min(b, SlotWidth(chart.scale) / perSlot));
}

// Bars stand inside their slots: no margin.
void LayOutSlots(Chart& chart) {
    chart.scale.plotWidth = 0;
    ComputeAxes(chart);
}

// Calls draw(series, row, pen) for every bar, series by series.
template <class Draw>
void ForEachBar(Chart& chart, Draw draw) {
    SeriesStyle cycled;
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        SeriesStyle& style = chart.styles[s];
        Pen seriesPen = chart.surface.SeriesPen(style);
        for (int i = 0; i < chart.Rows(); ++i)
            draw(s, i, BarPen(chart, style, seriesPen, i, cycled));
    }
}

// Neighbouring categories keep a sixth of a slot between them, so that they read apart.
double FitGroup(const Scale& scale, double width, int perSlot) {
    double most = SlotWidth(scale) * 5 / 6 / perSlot;
    return std::max(1.0, std::min(width, most));
}

}  // namespace

void DrawBars(Chart& chart) {
    LayOutSlots(chart);
    const Scale& scale = chart.scale;
    int series = chart.SeriesCount();
    int rows = chart.Rows();

    double b = BaseWidth(chart, series * rows, series);
    if (rows > 1) b -= BarGap(b, rows);
    b = FitGroup(scale, b, series);
    double baseline = YPixel(scale, Baseline(scale));
    ForEachBar(chart, [&](int s, int i, Pen pen) {
        double left = SlotCentre(scale, i) - series * b / 2 + s * b;
        FillBar(chart, left, left + b - 1, YPixel(scale, chart.Series(s).values[i]), baseline, pen);
    });
    DrawZeroLine(chart);
}

void DrawStacks(Chart& chart) {
    LayOutSlots(chart);
    const Scale& scale = chart.scale;
    int rows = chart.Rows();

    double b = BaseWidth(chart, rows, 1);
    double gap = rows > 1 ? BarGap(b, rows) : 0;
    b = FitGroup(scale, b - 2 * gap, 1) + 2 * gap;
    double base = Baseline(scale);
    // Positive values pile up from the baseline, negative ones down from it.
    std::vector<double> ups(rows, 0.0), downs(rows, 0.0);
    ForEachBar(chart, [&](int s, int i, Pen pen) {
        double v = chart.Series(s).values[i];
        double& pile = v < 0 ? downs[i] : ups[i];
        double old = pile;
        double total = old + v;
        pile = total;
        double x = SlotCentre(scale, i) - b / 2;
        FillBar(chart, x + gap, x + b - 1 - gap, YPixel(scale, total),
                YPixel(scale, old == 0 ? base : old), pen);
    });
    DrawZeroLine(chart);
}
