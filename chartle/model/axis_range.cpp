/*
 * Turns data ranges into axis ends and mark distances. DecimalUnit and DateUnit derive a grid size
 * from the span; FitNumericAxis rounds the range out to such a unit, takes a step from SearchStep
 * unless an option gives one, trims the ends and lets Finish fill in the pixel fields.
 * FitCategoryAxis works on row positions instead of values. No state is kept between calls.
 */
#include "chartle/model/axis_range.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kYear = 31557600;  // 365.25 days

double PowerOfTen(double exponent) {
    return std::pow(10.0, exponent);
}

// ceil and floor that forgive the rounding noise of a division meant to come out whole.
double Ceil(double v) {
    // The tolerance is relative, so it grows with the value: 3.0000000001 counts as 3 instead of
    // becoming 4.
    return std::ceil(v - 1e-9 * std::fabs(v));
}
double Floor(double v) {
    return std::floor(v + 1e-9 * std::fabs(v));
}

}  // namespace

DataRange WidenByOptions(DataRange range, double optionMinimum, double optionMaximum) {
    // The defaults stand for "not given": the smallest positive maximum must not lift an axis
    // whose data ends at 0.
    if (optionMaximum != kAutomaticMaximum && optionMaximum > range.maximum) {
        range.maximum = optionMaximum;
    }
    if (optionMinimum != kAutomaticMinimum && optionMinimum < range.minimum) {
        range.minimum = optionMinimum;
    }
    return range;
}

DataRange ApplyZeroBaseline(DataRange range, double threshold) {
    if (range.minimum > 0) {
        // The maximum is positive here, so the division is defined. With a threshold of 0.2, 90 to
        // 100 spans 0.1 and stays, while 50 to 100 spans 0.5 and starts at 0.
        if ((range.maximum - range.minimum) / range.maximum >= threshold) range.minimum = 0;
    } else if (range.maximum < 0) {
        range.maximum = 0;
    }
    return range;
}

double DecimalUnit(DataRange range) {
    if (range.maximum == range.minimum) return 10;
    double unit = PowerOfTen(std::floor(std::log10(range.maximum - range.minimum)));
    return std::isfinite(unit) && unit > 0 ? unit : 10;
}

double DateUnit(DataRange range) {
    // Indexed by the power of ten of the span: 200000 seconds has exponent 5 and gets a day.
    static const double kUnits[] = {1, 1, 10, 60, 3600, 86400, 604800, 2629800, 2629800, kYear};
    double span = range.maximum - range.minimum;
    if (!(span > 0)) return 1;
    double e = std::floor(std::log10(span));
    if (e <= 0) return 1;
    if (e <= 9) return kUnits[static_cast<int>(e)];
    double unit = PowerOfTen(e - 9) * kYear;
    return std::isfinite(unit) ? unit : 1;
}

double SearchStep(double span, double labelSpacing, double plotLength, double unit) {
    // The number of label intervals that fit. The next test also catches NaN and a plot shorter
    // than one label.
    double n = labelSpacing > 0 ? std::floor(plotLength / labelSpacing) : 1;
    if (!(n >= 1)) n = 1;
    double raw = span / n;
    if (!(raw > 0) || !std::isfinite(raw)) return 0;
    double u = unit > 0 ? unit : PowerOfTen(std::floor(std::log10(raw)));
    // 0 means that no step was found; callers have to test for it before dividing.
    if (!(u > 0) || !std::isfinite(u)) return 0;
    // Span 100 over 400 pixels with labels every 50: n = 8, raw = 12.5, u = 10, so m = 2 and the
    // step is 20.
    double m = std::max(1.0, Ceil(raw / u));
    if (span / m > n * u) m = std::max(1.0, Floor(raw / u));
    if (m == 3 || m == 4) {
        m = 5;
    } else if (m >= 6) {
        m = 10;
    }
    return u * m;
}

namespace {

AxisScale Finish(double minimum, double maximum, double step, double plotLength) {
    AxisScale axis;
    axis.minimum = minimum;
    axis.maximum = maximum;
    if (!(step > 0) || !std::isfinite(step)) return axis;  // step and stepPixels stay 1
    axis.step = step;
    axis.stepPixels = plotLength / (maximum - minimum) * step;
    // For a step of 20 this is 10, so NumericLabel shows numbers between -10 and 10 as 0.
    double labelUnit = PowerOfTen(std::floor(std::log10(step)));
    if (labelUnit > 0 && std::isfinite(labelUnit)) axis.labelUnit = labelUnit;
    return axis;
}

}  // namespace

AxisScale FitNumericAxis(DataRange range, double unit, double optionStep, double labelSpacing,
                         double plotLength) {
    double top = Ceil(range.maximum / unit) * unit;
    double bottom = Floor(range.minimum / unit) * unit;
    // An all-zero range still gets an axis one unit high.
    if (!(top > bottom)) top = bottom + unit;
    // Data from 190 to 870 with unit 100 gives 100 to 900. If the step is 50, the bottom moves up
    // to 150, still below the data, but the top stays, because 850 would cut off 870.
    double step = optionStep > 0 ? optionStep : SearchStep(top - bottom, labelSpacing, plotLength);
    double minimum = bottom;
    double maximum = top;
    // A constant keeps its whole unit: trimming would centre a window on nothing.
    if (step > 0 && range.maximum > range.minimum) {
        if (bottom + step < range.minimum) minimum = bottom + step;
        if (!(top - step <= range.maximum)) maximum = top - step;
    }
    // The top mark must end the axis, not stand beyond it: a whole number of steps.
    if (step > 0 && std::isfinite(step)) {
        // With an option step of 30 on 0 to 100, four steps are needed and the axis ends at 120.
        double end = minimum + std::max(1.0, Ceil((maximum - minimum) / step)) * step;
        if (std::isfinite(end) && end > maximum + 1e-9 * step) maximum = end;
    }
    return Finish(minimum, maximum, step, plotLength);
}

DataRange CategoryRange(int rows, double optionMinimum, double optionMaximum) {
    return WidenByOptions({0, rows - 1.0}, optionMinimum, optionMaximum);
}

CategoryAxis FitCategoryAxis(int rows, double optionMinimum, double optionMaximum,
                             double optionStep, double perRow, double labelWidth) {
    CategoryAxis axis;
    DataRange range = CategoryRange(rows, optionMinimum, optionMaximum);
    axis.minimum = range.minimum;
    axis.maximum = range.maximum;
    // An option step below 1, or one not below the row count, falls back to labelling each row.
    axis.step = optionStep >= 1 && optionStep < rows ? static_cast<int>(optionStep) : 1;
    // Labels wider than a row replace the option step: 50 pixels at 12 per row give every fifth
    // row. Comparing with rows before the cast keeps a huge quotient out of the int.
    if (labelWidth > perRow && perRow > 0) {
        double k = std::ceil(labelWidth / perRow);
        axis.step = k < rows ? static_cast<int>(k) : rows;
    }
    axis.stepPixels = perRow * axis.step;
    return axis;
}
