/*
 * Places the marks of a time axis on local clock and calendar boundaries. FitDateAxis picks a
 * unit, rounds the span up to whole units and gets a step from SearchStep; ClockMarks then serves
 * units below a day and CalendarMarks the longer ones. An option step bypasses both and leaves the
 * pattern empty. Each loop that adds marks stops at kMostMarks, so a tiny step cannot fill memory.
 */
#include "chartle/model/date_axis.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace {

constexpr double kHour = 3600;
constexpr double kDay = 86400;
constexpr double kMonth = 2629800;  // 30.4375 days
constexpr double kYear = 31557600;  // 365.25 days
constexpr double kFewDays = 4 * kDay;
constexpr size_t kMostMarks = 1000;

// Steps below a day that divide a day evenly.
constexpr double kClockSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,  300,
                                  600, 900, 1800, 3600, 7200, 10800, 21600, 43200};

bool LocalTime(double seconds, struct tm& tm) {
    // Checked before the cast, since converting NaN or a value outside time_t's range is
    // undefined.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return false;
    time_t t = static_cast<time_t>(std::floor(seconds));
    return localtime_r(&t, &tm) != nullptr;
}

// The local midnight (or first of the month, of January) that `tm` names, in seconds.
double Seconds(struct tm tm) {
    // -1 makes mktime work out daylight saving for the date itself, as the flag copied from
    // another day may not hold. mktime also normalises overflowing fields, which CalendarMarks
    // relies on: month 12 becomes January of the next year.
    tm.tm_isdst = -1;
    return static_cast<double>(mktime(&tm));
}

std::vector<double> ClockMarks(double minimum, double maximum, double step) {
    std::vector<double> marks;
    struct tm tm;
    if (!LocalTime(minimum, tm)) return marks;
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    double midnight = Seconds(tm);
    // Marks count from midnight, not from the minimum: with 6-hour steps and a minimum of 07:30,
    // 1.25 rounds up to 2 and the first mark is 12:00.
    double at = midnight + std::ceil((minimum - midnight) / step - 1e-9) * step;
    for (; at <= maximum && marks.size() < kMostMarks; at += step) marks.push_back(at);
    return marks;
}

// Whole days every `days` days, months every `months` months on the first, aligned to
// January; years every `years` years on the first of January, aligned to multiples.
std::vector<double> CalendarMarks(double minimum, double maximum, int days, int months, int years) {
    std::vector<double> marks;
    struct tm tm;
    if (!LocalTime(minimum, tm)) return marks;
    struct tm start = tm;
    start.tm_hour = start.tm_min = start.tm_sec = 0;
    if (months > 0 || years > 0) start.tm_mday = 1;
    if (years > 0) start.tm_mon = 0;
    // Cutting down to the start of the period may land before the minimum; the next period is then
    // the first candidate.
    if (Seconds(start) < minimum) {
        if (years > 0) {
            ++start.tm_year;
        } else if (months > 0) {
            ++start.tm_mon;
        } else {
            ++start.tm_mday;
        }
    }
    // tm_mon counts from 0, so with 6-month steps April (3) moves on by 3 to July.
    if (months > 0) start.tm_mon += (months - start.tm_mon % months) % months;
    if (years > 0) {
        // Alignment needs the calendar year, as tm_year counts from 1900: with 5-year steps 2013
        // moves to 2015.
        int year = start.tm_year + 1900;
        start.tm_year += (years - year % years) % years;
    }
    for (int k = 0; marks.size() < kMostMarks; ++k) {
        // Each mark is built from start rather than from the mark before, so months of unequal
        // length and clock changes do not shift later marks.
        struct tm at = start;
        at.tm_mday += k * days;
        at.tm_mon += k * months;
        at.tm_year += k * years;
        double seconds = Seconds(at);
        if (seconds > maximum) break;
        marks.push_back(seconds);
    }
    return marks;
}

bool SameDay(double a, double b) {
    struct tm x, y;
    if (!LocalTime(a, x) || !LocalTime(b, y)) return false;
    return x.tm_year == y.tm_year && x.tm_yday == y.tm_yday;
}

}  // namespace

bool IsWholeDay(double seconds) {
    struct tm tm;
    return LocalTime(seconds, tm) && tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0;
}

DateAxis FitDateAxis(DataRange range, bool withTimes, double optionStep, double labelSpacing,
                     double plotLength) {
    DateAxis axis;
    double unit = DateUnit(range);
    double span = range.maximum - range.minimum;
    if (unit == kDay && withTimes && span < kFewDays) unit = kHour;
    axis.minimum = range.minimum;
    // The minimum stays on the data and only the maximum moves: 100000 seconds in hours become 28
    // hours, 100800 seconds.
    axis.maximum = axis.minimum + std::ceil(span / unit - 1e-9) * unit;
    if (!(axis.maximum > axis.minimum)) axis.maximum = axis.minimum + unit;
    double length = axis.maximum - axis.minimum;
    if (optionStep > 0) {
        // The half step keeps a last mark that rounding pushed past the end; a mark may therefore
        // stand up to half a step beyond the maximum.
        for (double at = axis.minimum; at <= axis.maximum + optionStep / 2; at += optionStep) {
            if (axis.marks.size() >= kMostMarks) break;
            axis.marks.push_back(at);
        }
        return axis;
    }
    double step = SearchStep(length, labelSpacing, plotLength, unit);
    if (!(step > 0)) step = unit;
    int times = static_cast<int>(std::max(1.0, std::round(step / unit)));
    if (unit < kDay) {
        double clock = kDay;
        for (double candidate : kClockSteps) {
            // The first listed step that is long enough wins: 5 hours become 6. Above 12 hours the
            // full day remains.
            if (candidate >= step) {
                clock = candidate;
                break;
            }
        }
        axis.marks = ClockMarks(axis.minimum, axis.maximum, clock);
        std::string time = clock < 60 ? "%X" : "%H:%M";
        // Times of day repeat once the axis crosses midnight, so the date is put in front.
        axis.pattern = SameDay(axis.minimum, axis.maximum) ? time : "%x " + time;
    } else if (unit < kMonth) {
        // A week unit with times = 2 gives marks every 14 days.
        axis.marks = CalendarMarks(axis.minimum, axis.maximum,
                                   static_cast<int>(std::round(unit / kDay)) * times, 0, 0);
        axis.pattern = "%x";
    } else if (unit < kYear) {
        // 5 and 10 months do not divide a year; 6 and 12 do, so the marks fall on the same months
        // each year.
        int months = times >= 10 ? 12 : times >= 5 ? 6 : times;
        axis.marks = CalendarMarks(axis.minimum, axis.maximum, 0, months, 0);
        axis.pattern = "%x";
    } else {
        int years = static_cast<int>(std::round(step / kYear));
        axis.marks = CalendarMarks(axis.minimum, axis.maximum, 0, 0, std::max(1, years));
        axis.pattern = "%x";
    }
    return axis;
}
