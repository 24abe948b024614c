#pragma once

// Range and step rules of the chart axes.

#include <cfloat>

// The limit options' defaults: automatic.
inline constexpr double kAutomaticMinimum = DBL_MAX;
inline constexpr double kAutomaticMaximum = DBL_MIN;

struct DataRange {
    double minimum = 0;
    double maximum = 0;
};

// What an axis shows: its ends, the distance between marks in values and in pixels, and the
// magnitude below which a label value counts as 0.
struct AxisScale {
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    double stepPixels = 1;
    double labelUnit = 1;
};

// Options only widen: a limit option given wins where it lies outside the data.
DataRange WidenByOptions(DataRange range, double optionMinimum, double optionMaximum);

// A positive range that spans at least `threshold` of its maximum starts at 0; an all-negative
// range ends at 0.
DataRange ApplyZeroBaseline(DataRange range, double threshold);

// 10^floor(log10(max − min)), or 10 when the range is empty.
double DecimalUnit(DataRange range);

// The calendar unit in seconds of a date range: a second up to a year, then years by tens.
double DateUnit(DataRange range);

// The round step for a span of `span` values across `plotLength` pixels with labels every
// `labelSpacing` pixels: 1, 2, 5 or 10 times a power of ten (times `unit` when given).
double SearchStep(double span, double labelSpacing, double plotLength, double unit = 0);

// A numeric axis: the range rounded out to whole units, trimmed by at most one step at each
// end where the data does not reach. `optionStep` above 0 replaces the search.
AxisScale FitNumericAxis(DataRange range, double unit, double optionStep, double labelSpacing,
                         double plotLength);

// A category axis over `rows` rows (positions 0 to rows − 1).
struct CategoryAxis {
    double minimum = 0;
    double maximum = 0;
    int step = 1;  // categories between labels
    double stepPixels = 0;
};

// Positions 0 to rows − 1, widened by the xmin and xmax options.
DataRange CategoryRange(int rows, double optionMinimum, double optionMaximum);

// `perRow` is the distance between two rows in pixels, `labelWidth` the room one label needs
// along the axis.
CategoryAxis FitCategoryAxis(int rows, double optionMinimum, double optionMaximum,
                             double optionStep, double perRow, double labelWidth);
