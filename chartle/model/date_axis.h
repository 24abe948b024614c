#pragma once

#include <string>
#include <vector>

#include "chartle/model/axis_range.h"

// A date axis in seconds since 1970: its ends, the marks in calendar steps (whole days, the
// first of a month, the first of January from a day up) and the strftime pattern that labels
// them.
struct DateAxis {
    double minimum = 0;
    double maximum = 0;
    std::vector<double> marks;
    std::string pattern;
};

// `withTimes` tells whether any value has a time of day; a span of a few days is then marked
// in hours. `optionStep` above 0 sets the step in seconds, counted from the minimum.
DateAxis FitDateAxis(DataRange range, bool withTimes, double optionStep, double labelSpacing,
                     double plotLength);

// True when the local time of `seconds` is midnight.
bool IsWholeDay(double seconds);
