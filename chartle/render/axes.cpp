#include "chartle/render/axes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chartle/canvas/resolve_colour.h"
#include "chartle/canvas/text.h"
#include "chartle/model/axis_range.h"
#include "chartle/model/label_format.h"
#include "chartle/model/pixels.h"
#include "chartle/model/plot_layout.h"
#include "chartle/render/font_face.h"

namespace {

enum class XAxisKind { kCategory, kNumeric, kDate };

XAxisKind XKind(const Chart& chart) {
    const ChartOptions& o = chart.options;
    if (o.type != kChartLine || o.pointMode == 0 || !chart.model.HasXColumn()) {
        return XAxisKind::kCategory;
    }
    return chart.model.XColumn().parser->Kind() == ParserKind::Date ? XAxisKind::kDate
                                                                    : XAxisKind::kNumeric;
}

// The value range before rounding: the series' extremes, widened by the options.
DataRange ValueRange(Chart& chart) {
    ChartOptions& o = chart.options;
    const ChartModel& model = chart.model;
    const DataColumn& first = chart.Series(0);
    DataRange range{first.minimum, first.maximum};
    range = WidenByOptions(range, o.yMin, o.yMax);
    if (o.type == kChartStack) {
        // Every running total of a row must fit, since segments are drawn from them.
        for (int i = 0; i < model.rows; ++i) {
            double total = 0;
            for (int s = 0; s < chart.SeriesCount(); ++s) {
                total += chart.Series(s).values[i];
                range.minimum = std::min(range.minimum, total);
                range.maximum = std::max(range.maximum, total);
            }
        }
    } else {
        for (int s = 1; s < chart.SeriesCount(); ++s) {
            range.minimum = std::min(range.minimum, chart.Series(s).minimum);
            range.maximum = std::max(range.maximum, chart.Series(s).maximum);
        }
    }
    if (o.normalize && o.valueScale == 1 && std::floor(std::log10(range.maximum)) <= 0) {
        o.valueScale = 100;
    }
    return ApplyZeroBaseline(range, 0.5);
}

const ValueParser& YParser(const Chart& chart) {
    return *chart.Series(0).parser;
}

std::string YLabel(const Chart& chart, const AxisScale& axis, double v) {
    return NumericLabel(YParser(chart), v, chart.options.valueScale, axis.labelUnit);
}

int LongestYLabel(const Chart& chart, const AxisScale& axis) {
    size_t longest = 0;
    int count = StepCount(axis.maximum - axis.minimum, axis.step);
    for (int k = 0; k <= count; ++k) {
        longest = std::max(longest, YLabel(chart, axis, axis.minimum + k * axis.step).size());
    }
    return static_cast<int>(longest);
}

std::string CategoryLabel(const Chart& chart, int row) {
    if (!chart.model.HasXColumn()) return std::to_string(row);
    const DataColumn& x = chart.model.XColumn();
    return TrimLeadingBlanks(x.parser->Format(x.values[row]));
}

std::string XValueLabel(const Chart& chart, const AxisScale& axis, double v) {
    const ValueParser& parser = *chart.model.XColumn().parser;
    if (parser.Kind() == ParserKind::Date) return TrimLeadingBlanks(parser.Format(v));
    return NumericLabel(parser, v, 1, axis.labelUnit);
}

int LongestCategoryLabel(const Chart& chart) {
    size_t longest = 0;
    for (int i = 0; i < chart.Rows(); ++i) {
        longest = std::max(longest, CategoryLabel(chart, i).size());
    }
    return static_cast<int>(longest);
}

struct XAxis {
    XAxisKind kind = XAxisKind::kCategory;
    AxisScale numeric;  // numeric and date axes
    int categoryStep = 1;
};

// Where the axes carry marks, and what their labels need.
struct AxisMarks {
    std::vector<double> x;  // x pixel of every x mark
    std::vector<std::string> xTexts;
    AxisScale y;
    LabelBox yBox;
    int yChars = 0;  // the longest value label
    bool wideXStep = false;
};

// Labels, marks and grid lines at the positions the layout fixed.
void DrawAxes(Chart& chart, const AxisMarks& marks) {
    const ChartOptions& o = chart.options;
    const Scale& scale = chart.scale;
    const AxisScale& y = marks.y;
    const std::vector<double>& xMarks = marks.x;
    const Font* xFont = o.xLabelFont.font;
    const Font* yFont = o.yLabelFont.font;
    int xw = CharWidth(xFont), xh = CharHeight(xFont);
    int yw = CharWidth(yFont), yh = CharHeight(yFont);
    int yCount = StepCount(y.maximum - y.minimum, y.step);
    int pad = o.pad;
    int originX = RoundPixel(scale.originX);
    int originY = RoundPixel(scale.originY);

    if (yFont) {
        gdFont face = FaceOf(*yFont);
        int pen = ResolveColourValue(chart.image, o.yLabelFont.colour);
        for (int k = 0; k <= yCount; ++k) {
            std::string text = YLabel(chart, y, y.minimum + k * y.step);
            int at = RoundPixel(scale.originY - k * y.stepPixels);
            int left = RoundPixel(scale.originX - marks.yBox.width - 2 * pad);
            if (o.yLabelFont.vertical) {
                int length = static_cast<int>(text.size()) * yw;
                DrawText(chart.image, face, left, at + length / 2, text, pen, true);
            } else {
                text.insert(0, marks.yChars - std::min<size_t>(marks.yChars, text.size()), ' ');
                DrawText(chart.image, face, left, at - yh / 2, text, pen, false);
            }
        }
    }
    if (xFont) {
        gdFont face = FaceOf(*xFont);
        int pen = ResolveColourValue(chart.image, o.xLabelFont.colour);
        int bottom = o.offsetY + o.height - 5 * pad;
        for (size_t k = 0; k < xMarks.size(); ++k) {
            int at = RoundPixel(xMarks[k]);
            int length = static_cast<int>(marks.xTexts[k].size()) * xw;
            if (o.xLabelFont.vertical) {
                DrawText(chart.image, face, at - xh / 2, bottom, marks.xTexts[k], pen, true);
            } else {
                DrawText(chart.image, face, at - length / 2, bottom - xh, marks.xTexts[k], pen,
                         false);
            }
        }
    }
    if (o.xMarkThickness > 0) {
        int pen = ResolveColourValue(chart.image, o.xMarkColour);
        for (double mark : xMarks) {
            int at = RoundPixel(mark);
            gdImageLine(chart.image, at, originY, at, originY + 4 * pad, pen);
        }
        if (marks.wideXStep) {
            int end = RoundPixel(scale.originX + scale.plotWidth);
            gdImageLine(chart.image, end, originY, end, originY + 4 * pad, pen);
        }
    }
    if (o.yMarkThickness > 0) {
        int pen = ResolveColourValue(chart.image, o.yMarkColour);
        int start = RoundPixel(scale.originX - (o.xGridThickness > 0 ? 0 : marks.yBox.width / 2));
        for (int k = 0; k <= yCount; ++k) {
            int at = RoundPixel(scale.originY - k * y.stepPixels);
            gdImageLine(chart.image, start, at, start + 4 * pad, at, pen);
        }
    }
    if (o.xGridThickness > 0) {
        int pen = ResolveColourValue(chart.image, o.xGridColour);
        for (double mark : xMarks) {
            int at = RoundPixel(mark);
            gdImageLine(chart.image, at, o.offsetY, at, originY, pen);
        }
    }
    if (o.yGridThickness > 0) {
        int pen = ResolveColourValue(chart.image, o.yGridColour);
        int end = RoundPixel(scale.originX + scale.plotWidth);
        for (int k = 0; k <= yCount; ++k) {
            int at = RoundPixel(scale.originY - k * y.stepPixels);
            gdImageLine(chart.image, originX, at, end, at, pen);
        }
    }
}

}  // namespace

double RowSpacing(const Scale& scale, int rows) {
    return rows < 3 ? scale.plotWidth : scale.plotWidth / (rows - 1);
}

double CategoryPosition(const Scale& scale, double row) {
    if (!(scale.xMax > scale.xMin)) return 0;
    return (row - scale.xMin) / (scale.xMax - scale.xMin);
}

void ComputeAxes(Chart& chart) {
    ChartOptions& o = chart.options;
    Scale& scale = chart.scale;
    double marginX = scale.plotWidth;
    double marginY = scale.plotHeight;
    const Font* xFont = o.xLabelFont.font;
    const Font* yFont = o.yLabelFont.font;
    int xw = CharWidth(xFont), xh = CharHeight(xFont);
    int yw = CharWidth(yFont), yh = CharHeight(yFont);
    bool xUp = o.xLabelFont.vertical != 0;
    bool yUp = o.yLabelFont.vertical != 0;
    int smallHeight = SmallFont().height;

    if (o.yLabelFont.format) chart.Series(0).parser->format = o.yLabelFont.format;
    XAxis x;
    x.kind = XKind(chart);
    if (chart.model.HasXColumn() && o.xLabelFont.format) {
        chart.model.XColumn().parser->format = o.xLabelFont.format;
    }

    DataRange yRange = ValueRange(chart);
    AxisScale y = FitNumericAxis(yRange, DecimalUnit(yRange), 0, 0, 0);  // ends only, for now

    DataRange xRange;
    if (x.kind != XAxisKind::kCategory) {
        const DataColumn& column = chart.model.XColumn();
        xRange = WidenByOptions({column.minimum, column.maximum}, o.xMin, o.xMax);
        if (x.kind == XAxisKind::kNumeric) xRange = ApplyZeroBaseline(xRange, 0.33);
    }

    // Label boxes: the longest x label, the longer of the value axis's end labels.
    int xChars = 0;
    if (xFont) {
        if (x.kind == XAxisKind::kCategory) {
            xChars = LongestCategoryLabel(chart);
        } else {
            AxisScale ends{xRange.minimum, xRange.maximum};
            xChars = static_cast<int>(std::max(XValueLabel(chart, ends, xRange.minimum).size(),
                                               XValueLabel(chart, ends, xRange.maximum).size()));
        }
    }
    LabelBox xBox = xFont ? MeasureLabel(xChars, xw, xh, xUp) : LabelBox{};
    int yChars = yFont ? static_cast<int>(std::max(YLabel(chart, y, y.minimum).size(),
                                                   YLabel(chart, y, y.maximum).size()))
                       : 0;
    LabelBox yBox = yFont ? MeasureLabel(yChars, yw, yh, yUp) : LabelBox{};

    ChartArea area{o.offsetX, o.offsetY, o.width, o.height};
    LayOutHeight(area, scale, xBox, yBox, o.pad, marginY);

    double ySpacing = 2.0 * std::max(yh, smallHeight);
    y = FitNumericAxis(yRange, DecimalUnit(yRange), o.yStep, ySpacing, scale.plotHeight);
    scale.yMin = y.minimum;
    scale.yMax = y.maximum;
    scale.yStepPixels = y.stepPixels;

    if (yFont) {
        yChars = LongestYLabel(chart, y);
        yBox = MeasureLabel(yChars, yw, yh, yUp);
    }
    LayOutWidth(area, scale, xBox, yBox, o.pad, marginX);

    if (x.kind == XAxisKind::kCategory) {
        CategoryAxis category = FitCategoryAxis(chart.Rows(), o.xMin, o.xMax, o.xStep,
                                                scale.plotWidth, xw + xBox.width);
        scale.xMin = category.minimum;
        scale.xMax = category.maximum;
        scale.xStepPixels = category.stepPixels;
        x.categoryStep = category.step;
    } else {
        double xSpacing = 2.0 * std::max(xh, smallHeight);
        x.numeric =
            x.kind == XAxisKind::kDate
                ? FitDateAxis(xRange, o.xStep, xSpacing, scale.plotWidth)
                : FitNumericAxis(xRange, DecimalUnit(xRange), o.xStep, xSpacing, scale.plotWidth);
        scale.xMin = x.numeric.minimum;
        scale.xMax = x.numeric.maximum;
        scale.xStepPixels = x.numeric.stepPixels;
    }
    if (y.step > 0) scale.plotHeight = (y.maximum - y.minimum) / y.step * y.stepPixels;

    o.offsetX = static_cast<int16_t>(area.offsetX);
    o.offsetY = static_cast<int16_t>(area.offsetY);
    o.width = static_cast<int16_t>(area.width);
    o.height = static_cast<int16_t>(area.height);

    // Positions of the marks along both axes.
    AxisMarks marks;
    marks.y = y;
    marks.yBox = yBox;
    marks.yChars = yChars;
    marks.wideXStep = x.kind == XAxisKind::kCategory ? x.categoryStep > 1 : x.numeric.step > 1;
    if (x.kind == XAxisKind::kCategory) {
        for (int i = 0; i < chart.Rows(); i += x.categoryStep) {
            // Bars stand a row's spacing apart whatever the x limits; lines and stacks follow them.
            double at = o.type == kChartBar ? i * RowSpacing(scale, chart.Rows())
                                            : CategoryPosition(scale, i) * scale.plotWidth;
            marks.x.push_back(scale.originX + at);
            marks.xTexts.push_back(CategoryLabel(chart, i));
        }
    } else {
        int count = StepCount(x.numeric.maximum - x.numeric.minimum, x.numeric.step);
        for (int k = 0; k <= count; ++k) {
            marks.x.push_back(scale.originX + k * x.numeric.stepPixels);
            marks.xTexts.push_back(
                XValueLabel(chart, x.numeric, x.numeric.minimum + k * x.numeric.step));
        }
    }
    DrawAxes(chart, marks);
}
