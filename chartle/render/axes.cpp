/*
 * Turns a chart's data ranges and options into a finished plot rectangle with labelled axes.
 * Inputs gathers what does not depend on the layout, then LayOut is repeated with growing label
 * boxes until the texts fit or the passes run out. Each pass works on its own copy of the chart's
 * scale, fixing the height and value axis first and the width and x axis after. The last layout is
 * stored in the chart and drawn from, so labels, marks and grid lines share the same positions.
 */
#include "chartle/render/axes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chartle/model/axis_range.h"
#include "chartle/model/date_axis.h"
#include "chartle/model/label_format.h"
#include "chartle/model/pixels.h"
#include "chartle/model/plot_layout.h"
#include "chartle/options/font_text.h"

namespace {

// Decides how x positions are found: by row number, by value, or by calendar date.
enum class XAxisKind { kCategory, kNumeric, kDate };

// Bars, stacks, lines without a point mode and charts without an x column fall back to categories,
// whatever the column holds.
XAxisKind XKind(const Chart& chart) {
    const ChartOptions& o = chart.options;
    if (o.type != kChartLine || o.pointMode == 0 || !chart.model.HasXColumn()) {
        return XAxisKind::kCategory;
    }
    // A text column's values are its row numbers: its rows are categories on any axis.
    switch (chart.model.XColumn().parser->Kind()) {
        case ParserKind::Date:
            return XAxisKind::kDate;
        case ParserKind::Text:
            return XAxisKind::kCategory;
        default:
            return XAxisKind::kNumeric;
    }
}

bool InSlots(const Chart& chart) {
    return chart.options.type == kChartBar || chart.options.type == kChartStack;
}

// The value range before rounding: the series' extremes, widened by the options.
DataRange ValueRange(Chart& chart) {
    ChartOptions& o = chart.options;
    const ChartModel& model = chart.model;
    const DataColumn& first = chart.Series(0);
    // Series 0 seeds the range, which is why the loop for unstacked charts starts at 1.
    DataRange range{first.minimum, first.maximum};
    range = WidenByOptions(range, o.yMin, o.yMax);
    if (o.type == kChartStack) {
        // Each row's stacks must fit: the positive values piled up, the negative ones down.
        for (int i = 0; i < model.rows; ++i) {
            // Both piles start at 0, so a stacked range takes in zero even when all values have
            // one sign. Values 3, -2 and 4 in a row give up = 7 and down = -2.
            double up = 0, down = 0;
            for (int s = 0; s < chart.SeriesCount(); ++s) {
                double v = chart.Series(s).values[i];
                (v < 0 ? down : up) += v;
            }
            range.minimum = std::min(range.minimum, down);
            range.maximum = std::max(range.maximum, up);
        }
    } else {
        for (int s = 1; s < chart.SeriesCount(); ++s) {
            range.minimum = std::min(range.minimum, chart.Series(s).minimum);
            range.maximum = std::max(range.maximum, chart.Series(s).maximum);
        }
    }
    // True for a maximum below 10: 0.45 gives floor(-0.35) = -1 and 9.5 gives 0, but 10 gives 1. A
    // negative maximum yields NaN and fails the test. The range keeps its units; the new factor
    // reaches the label texts through YLabel. A valueScale other than 1 is left alone.
    if (o.normalize && o.valueScale == 1 && std::floor(std::log10(range.maximum)) <= 0) {
        o.valueScale = 100;
    }
    return ApplyZeroBaseline(range, 0.5);
}

// The parser of series 0 formats the labels for all series, since they share one value axis.
std::string YLabel(const Chart& chart, const AxisScale& axis, double v) {
    return NumericLabel(*chart.Series(0).parser, v, chart.options.valueScale, axis.labelUnit);
}

// Without an x column the label is the row number, counted from 0.
std::string CategoryLabel(const Chart& chart, int row) {
    if (!chart.model.HasXColumn()) return std::to_string(row);
    const DataColumn& x = chart.model.XColumn();
    return TrimLeadingBlanks(x.parser->Format(x.values[row]));
}

// In font cells.
int Longest(const std::vector<std::string>& texts) {
    int longest = 0;
    for (const std::string& text : texts) longest = std::max(longest, TextCells(text));
    return longest;
}

// The x axis: where its marks stand and what they read.
struct XAxis {
    // LayOut sets the kind before FitXAxis switches on it. The marks and texts below are filled in
    // pairs, so that index k means the same label in both.
    XAxisKind kind = XAxisKind::kCategory;
    std::vector<double> marks;  // pixels
    std::vector<std::string> texts;
    bool markAtEnd = false;  // one more mark at the right end of the axis
};

// Everything the drawing of the axes needs once the layout is fixed.
struct AxisLayout {
    // A working copy of the chart's scale; it becomes the chart's own when ComputeAxes has settled
    // on a layout.
    Scale scale;
    AxisScale y;
    std::vector<std::string> yTexts;
    LabelBox yBox;
    XAxis x;
    double labelBottom = 0;  // lower end of the x labels
    double axisX = 0;        // the value axis: the plot's left edge less the margin
};

// What stays the same from one layout pass to the next.
struct AxisInputs {
    DataRange yRange;
    DataRange xRange;  // numeric and date axes
    // Set when at least one date in the x column is not a whole day.
    bool withTimes = false;
    double margin = 0;
    double legendRoom = 0;
};

// Categories stand at their row positions (lines) or in slots (bars and stacks); a label every
// `step` rows, so that the labels fit.
void FitCategoryMarks(const Chart& chart, double labelWidth, AxisLayout& out) {
    const ChartOptions& o = chart.options;
    Scale& scale = out.scale;
    DataRange range = CategoryRange(chart.Rows(), o.xMin, o.xMax);
    scale.xMin = range.minimum;
    scale.xMax = range.maximum;
    double span = range.maximum - range.minimum;
    bool slots = InSlots(chart);
    // The scale's x range must be set by now, as SlotWidth reads it. With rows 0 to 4 on 400
    // pixels, line points stand 400 / 4 = 100 pixels apart, while five slots are 80 wide. A single
    // row has span 0 and gets the full width.
    double perRow = slots ? SlotWidth(scale) : span > 0 ? scale.plotWidth / span : scale.plotWidth;
    CategoryAxis axis = FitCategoryAxis(chart.Rows(), o.xMin, o.xMax, o.xStep, perRow, labelWidth);
    scale.xStepPixels = axis.stepPixels;
    for (int i = 0; i < chart.Rows(); i += axis.step) {
        // A span of 0 puts the mark at the left edge instead of dividing by zero.
        double along = span > 0 ? (i - range.minimum) / span : 0;
        out.x.marks.push_back(slots ? SlotCentre(scale, i)
                                    : scale.originX + along * scale.plotWidth);
        out.x.texts.push_back(CategoryLabel(chart, i));
    }
    // Slots end half a slot after their last category: no mark stands there.
    out.x.markAtEnd = axis.step > 1 && !slots;
}

void FitDateMarks(const Chart& chart, const AxisInputs& in, double spacing, AxisLayout& out) {
    Scale& scale = out.scale;
    const ValueParser& parser = *chart.model.XColumn().parser;
    DateAxis axis =
        FitDateAxis(in.xRange, in.withTimes, chart.options.xStep, spacing, scale.plotWidth);
    scale.xMin = axis.minimum;
    scale.xMax = axis.maximum;
    double span = axis.maximum - axis.minimum;
    for (double v : axis.marks) {
        // Marks are placed by their share of the range, which relies on the fitted axis having a
        // maximum above its minimum.
        out.x.marks.push_back(scale.originX + (v - axis.minimum) / span * scale.plotWidth);
        // A format on the parser, such as the one ComputeAxes copies from the options, takes
        // precedence over the pattern chosen for the step.
        std::string text = parser.format.empty() ? FormatDate(v, axis.pattern) : parser.Format(v);
        out.x.texts.push_back(TrimLeadingBlanks(text));
    }
    // The step in pixels is read off the first two marks; with fewer than two the whole plot
    // counts as one step.
    scale.xStepPixels = axis.marks.size() > 1 ? out.x.marks[1] - out.x.marks[0] : scale.plotWidth;
}

void FitNumericMarks(const Chart& chart, const AxisInputs& in, double spacing, AxisLayout& out) {
    Scale& scale = out.scale;
    const ValueParser& parser = *chart.model.XColumn().parser;
    AxisScale axis = FitNumericAxis(in.xRange, DecimalUnit(in.xRange), chart.options.xStep, spacing,
                                    scale.plotWidth);
    scale.xMin = axis.minimum;
    scale.xMax = axis.maximum;
    scale.xStepPixels = axis.stepPixels;
    int count = StepCount(axis.maximum - axis.minimum, axis.step);
    // Both ends get a mark, hence count + 1 of them. Each value is computed from k rather than
    // summed up, so rounding errors do not accumulate.
    for (int k = 0; k <= count; ++k) {
        double v = axis.minimum + k * axis.step;
        out.x.marks.push_back(scale.originX + k * axis.stepPixels);
        // The factor is fixed at 1: valueScale applies to the value axis, not to x values.
        out.x.texts.push_back(NumericLabel(parser, v, 1, axis.labelUnit));
    }
    out.x.markAtEnd = axis.step > 1;
}

void FitXAxis(const Chart& chart, const AxisInputs& in, double labelWidth, AxisLayout& out) {
    // Date and numeric marks keep at least two text lines of room, with the small font as the
    // lower limit. Categories are spaced by label width instead.
    double spacing = 2.0 * std::max(CharHeight(chart.options.xLabelFont.font), SmallFont().height);
    switch (out.x.kind) {
        case XAxisKind::kCategory:
            FitCategoryMarks(chart, labelWidth, out);
            break;
        case XAxisKind::kDate:
            FitDateMarks(chart, in, spacing, out);
            break;
        case XAxisKind::kNumeric:
            FitNumericMarks(chart, in, spacing, out);
            break;
    }
}

// One pass of the layout with label boxes for `xChars` and `yChars` characters.
AxisLayout LayOut(const Chart& chart, const AxisInputs& in, int xChars, int yChars) {
    const ChartOptions& o = chart.options;
    const Font* xFont = o.xLabelFont.font;
    const Font* yFont = o.yLabelFont.font;
    AxisLayout out;
    // Starting from the chart's untouched scale keeps one pass from building on the results of the
    // pass before.
    out.scale = chart.scale;
    out.x.kind = XKind(chart);
    LabelBox xBox = xFont ? MeasureLabel(xChars, CharWidth(xFont), CharHeight(xFont),
                                         o.xLabelFont.vertical != 0)
                          : LabelBox{};
    out.yBox = yFont ? MeasureLabel(yChars, CharWidth(yFont), CharHeight(yFont),
                                    o.yLabelFont.vertical != 0)
                     : LabelBox{};
    ChartArea area{o.offsetX, o.offsetY, o.width, o.height};
    out.labelBottom = XLabelBottom(area, o.pad);
    // The order matters: this sets the plot height that the value axis is fitted to, and
    // LayOutWidth later sets the width that FitXAxis needs.
    LayOutHeight(area, out.scale, xBox, out.yBox, o.pad, in.margin);
    double ySpacing = 2.0 * std::max(CharHeight(yFont), SmallFont().height);
    out.y =
        FitNumericAxis(in.yRange, DecimalUnit(in.yRange), o.yStep, ySpacing, out.scale.plotHeight);
    out.scale.yMin = out.y.minimum;
    out.scale.yMax = out.y.maximum;
    out.scale.yStepPixels = out.y.stepPixels;
    if (out.y.step > 0) {
        // Makes the height agree with the fitted steps, so that the top mark lies on the plot's
        // upper edge: a range of 10 with steps of 2 at 30 pixels gives 5 * 30 = 150.
        out.scale.plotHeight = (out.y.maximum - out.y.minimum) / out.y.step * out.y.stepPixels;
    }
    int count = StepCount(out.y.maximum - out.y.minimum, out.y.step);
    for (int k = 0; k <= count; ++k) {
        out.yTexts.push_back(YLabel(chart, out.y, out.y.minimum + k * out.y.step));
    }
    LayOutWidth(area, out.scale, xBox, out.yBox, o.pad, in.margin, in.legendRoom);
    out.axisX = out.scale.originX - in.margin;
    // One character more than the box keeps neighbouring category labels from touching.
    FitXAxis(chart, in, CharWidth(xFont) + xBox.width, out);
    return out;
}

// Pixel rows grow downwards, so higher marks have smaller y. Labels, marks and grid lines all use
// this one rounding and therefore line up.
int ValueMarkY(const AxisLayout& layout, size_t k) {
    return RoundPixel(layout.scale.originY - k * layout.y.stepPixels);
}

// Value labels right-aligned left of the y marks (or upwards, centred on their marks); x labels
// centred on their marks, their lower end on the labels' bottom line.
void DrawLabels(Chart& chart, const AxisLayout& layout) {
    const ChartOptions& o = chart.options;
    const Font* xFont = o.xLabelFont.font;
    const Font* yFont = o.yLabelFont.font;
    const std::vector<std::string>& yTexts = layout.yTexts;
    if (yFont) {
        int yw = CharWidth(yFont), yh = CharHeight(yFont);
        Pen pen = chart.surface.Ink(o.yLabelFont.colour);
        int left = RoundPixel(YLabelRight(layout.axisX, o.pad) - layout.yBox.width);
        int chars = Longest(yTexts);
        for (size_t k = 0; k < yTexts.size(); ++k) {
            std::string text = yTexts[k];
            int at = ValueMarkY(layout, k);
            if (o.yLabelFont.vertical) {
                int length = TextCells(text) * yw;
                // Upright text starts at its lower end: a label 30 pixels long on a mark at 100
                // starts at 115 and ends at 85.
                chart.surface.Text(*yFont, left, at + length / 2, text, pen, true);
            } else {
                // Leading blanks bring each label to the longest one's length, which right-aligns
                // them from a common left edge. The count is in cells, not bytes, because a UTF-8
                // letter can take several bytes, and it cannot go negative as `chars` is the
                // maximum.
                text.insert(0, chars - TextCells(text), ' ');
                chart.surface.Text(*yFont, left, at - yh / 2, text, pen, false);
            }
        }
    }
    const XAxis& x = layout.x;
    if (xFont) {
        int xw = CharWidth(xFont), xh = CharHeight(xFont);
        Pen pen = chart.surface.Ink(o.xLabelFont.colour);
        int bottom = RoundPixel(layout.labelBottom);
        for (size_t k = 0; k < x.marks.size(); ++k) {
            int at = RoundPixel(x.marks[k]);
            int length = TextCells(x.texts[k]) * xw;
            if (o.xLabelFont.vertical) {
                chart.surface.Text(*xFont, at - xh / 2, bottom, x.texts[k], pen, true);
            } else {
                // The y passed here is the top of the text, so one character height is taken off
                // the bottom line.
                chart.surface.Text(*xFont, at - length / 2, bottom - xh, x.texts[k], pen, false);
            }
        }
    }
}

// Marks point out of the plot from both axes; grid lines cross it. All are one pixel wide.
void DrawMarksAndGrid(Chart& chart, const AxisLayout& layout) {
    const ChartOptions& o = chart.options;
    const Scale& scale = layout.scale;
    const XAxis& x = layout.x;
    size_t yCount = layout.yTexts.size();
    int pad = o.pad;
    int axisX = RoundPixel(layout.axisX);
    int originY = RoundPixel(scale.originY);
    int top = RoundPixel(PlotTop(scale));
    int right = RoundPixel(scale.originX + scale.plotWidth);
    // The thickness serves as a switch: 0 or less leaves the marks out. The same holds for the
    // three blocks below.
    if (o.xMarkThickness > 0) {
        Pen pen = chart.surface.Ink(o.xMarkColour);
        for (double mark : x.marks) {
            int at = RoundPixel(mark);
            chart.surface.Line(at, originY, at, originY + 4 * pad, pen);
        }
        if (x.markAtEnd) chart.surface.Line(right, originY, right, originY + 4 * pad, pen);
    }
    if (o.yMarkThickness > 0) {
        Pen pen = chart.surface.Ink(o.yMarkColour);
        for (size_t k = 0; k < yCount; ++k) {
            int at = ValueMarkY(layout, k);
            chart.surface.Line(axisX - 4 * pad, at, axisX, at, pen);
        }
    }
    if (o.xGridThickness > 0) {
        Pen pen = chart.surface.Ink(o.xGridColour);
        for (double mark : x.marks) {
            int at = RoundPixel(mark);
            chart.surface.Line(at, top, at, originY, pen);
        }
    }
    if (o.yGridThickness > 0) {
        Pen pen = chart.surface.Ink(o.yGridColour);
        // The grid reaches as far beyond the plot on the right as the axis stands left of it.
        int end = right + axisX - RoundPixel(scale.originX);
        for (size_t k = 0; k < yCount; ++k) {
            int at = ValueMarkY(layout, k);
            chart.surface.Line(axisX, at, end, at, pen);
        }
    }
}

AxisInputs Inputs(Chart& chart) {
    ChartOptions& o = chart.options;
    AxisInputs in;
    // Until ComputeAxes stores the final scale, plotWidth holds the renderer's margin, so it is
    // saved here before any layout.
    in.margin = chart.scale.plotWidth;
    in.yRange = ValueRange(chart);
    XAxisKind kind = XKind(chart);
    if (kind != XAxisKind::kCategory) {
        const DataColumn& column = chart.model.XColumn();
        in.xRange = WidenByOptions({column.minimum, column.maximum}, o.xMin, o.xMax);
        // Date axes are left out, since zero has no meaning as a baseline for dates.
        if (kind == XAxisKind::kNumeric) in.xRange = ApplyZeroBaseline(in.xRange, 0.33);
        // Stops at the first date with a time of day; for other kinds the loop does not run.
        for (int i = 0; kind == XAxisKind::kDate && i < chart.Rows() && !in.withTimes; ++i) {
            in.withTimes = !IsWholeDay(column.values[i]);
        }
    }
    // The legend stands in a strip right of the plot, clear of the data.
    if (o.legend != 0 && !chart.legend.entries.empty()) {
        Legend& legend = chart.legend;
        // One pad on either side of the box. With a box of 80, a pad of 5 and a chart 500 wide at
        // offset 0, the strip takes 90 pixels and the legend runs from 415 to 495.
        in.legendRoom = legend.BoxWidth() + 2 * o.pad;
        legend.x = o.offsetX + o.width - legend.BoxWidth() - o.pad;
        legend.y = o.offsetY;
    }
    return in;
}

}  // namespace

double SlotWidth(const Scale& scale) {
    // Both ends of the range own a slot, hence the + 1: rows 0 to 4 make five. The lower limit of
    // 1 keeps the divisor positive.
    return scale.plotWidth / std::max(1.0, scale.xMax - scale.xMin + 1);
}

double SlotCentre(const Scale& scale, int row) {
    // With five slots of 80 pixels, row 0 is centred 40 pixels right of the origin and row 4 at
    // 360.
    return scale.originX + (row - scale.xMin + 0.5) * SlotWidth(scale);
}

void ComputeAxes(Chart& chart) {
    ChartOptions& o = chart.options;
    // The formats must be on the parsers before the first layout, because the label texts, and
    // through them the box sizes, are made with them.
    if (o.yLabelFont.format) chart.Series(0).parser->format = o.yLabelFont.format;
    if (chart.model.HasXColumn() && o.xLabelFont.format) {
        chart.model.XColumn().parser->format = o.xLabelFont.format;
    }
    AxisInputs in = Inputs(chart);
    // Label boxes depend on the steps and the steps on the room the boxes leave: lay out
    // again until every label fits its box.
    int xChars = 0;
    // The first pass runs with boxes for no characters, so a chart with labels needs at least a
    // second one.
    int yChars = 0;
    AxisLayout layout;
    for (int pass = 0; pass < 3; ++pass) {
        layout = LayOut(chart, in, xChars, yChars);
        // An axis without a font draws no labels and asks for no room.
        int xNeeded = o.xLabelFont.font ? Longest(layout.x.texts) : 0;
        int yNeeded = o.yLabelFont.font ? Longest(layout.yTexts) : 0;
        if (xNeeded <= xChars && yNeeded <= yChars) break;
        // The boxes only grow, so two layouts cannot alternate for ever. If the third pass still
        // asks for more, its layout is used as it is.
        xChars = std::max(xChars, xNeeded);
        yChars = std::max(yChars, yNeeded);
    }
    // From here on plotWidth is the real width of the plot and no longer the margin; the renderers
    // place their bars by this scale.
    chart.scale = layout.scale;
    DrawLabels(chart, layout);
    DrawMarksAndGrid(chart, layout);
}
