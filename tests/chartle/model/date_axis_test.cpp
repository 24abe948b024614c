/*
 * Checks where FitDateAxis puts its marks and which strftime pattern it picks for them, for spans
 * from a few hours to ten years. Labels writes the marks as text with a full date in front, so a
 * mark can be compared whatever pattern was chosen.
 */
#include "chartle/model/date_axis.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

class DateAxisTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With local time equal to UTC, calendar steps agree with the times that Utc and gmtime
        // work in.
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

double Utc(int year, int month, int day, int hour = 0) {
    // Zeroing leaves minutes and seconds at 0. The struct counts years from 1900 and months from
    // 0.
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    return static_cast<double>(timegm(&tm));
}

std::vector<std::string> Labels(const DateAxis& axis) {
    std::vector<std::string> labels;
    for (double mark : axis.marks) {
        time_t t = static_cast<time_t>(mark);
        char text[64];
        // The fixed part before the pattern is 16 characters long, as in "2026-01-01 00:00", which
        // is what substr(0, 16) cuts out below.
        strftime(text, sizeof text, ("%Y-%m-%d %H:%M " + axis.pattern).c_str(), gmtime(&t));
        labels.push_back(text);
    }
    return labels;
}

TEST_F(DateAxisTest, MarksFallOnCalendarSteps) {
    struct Case {
        double from, to;
        bool withTimes;
        std::string pattern, first, last;
        size_t count;
    } const cases[] = {
        // Two days of dates: whole days, the date alone.
        {Utc(2026, 1, 1), Utc(2026, 1, 3), false, "%x", "2026-01-01 00:00", "2026-01-03 00:00", 3},
        // A year of days: the first of every month.
        {Utc(2024, 1, 1), Utc(2024, 12, 30), false, "%x", "2024-01-01 00:00", "2024-12-01 00:00",
         12},
        // Two days of hours: hours with their date.
        {Utc(2024, 3, 1), Utc(2024, 3, 2, 23), true, "%x %H:%M", "2024-03-01 00:00",
         "2024-03-02 18:00", 8},
        // Ten years: the first of January.
        {Utc(2010, 6, 1), Utc(2020, 6, 1), false, "%x", "2011-01-01 00:00", "2020-01-01 00:00", 10},
    };
    for (const Case& c : cases) {
        DateAxis axis = FitDateAxis({c.from, c.to}, c.withTimes, 0, 24, 400);
        std::vector<std::string> labels = Labels(axis);
        // front() and back() need at least one label, so an empty axis has to stop the test here.
        ASSERT_FALSE(labels.empty()) << c.first;
        EXPECT_EQ(axis.pattern, c.pattern) << c.first;
        EXPECT_EQ(labels.front().substr(0, 16), c.first);
        EXPECT_EQ(labels.back().substr(0, 16), c.last);
        EXPECT_EQ(labels.size(), c.count) << c.first;
        // The axis starts at the data even when the first mark comes later, as with June 2010 and
        // January 2011.
        EXPECT_DOUBLE_EQ(axis.minimum, c.from);
        EXPECT_GE(axis.maximum, c.to);
    }
}

TEST_F(DateAxisTest, WithinOneDayTheTimeAlone) {
    DateAxis axis = FitDateAxis({Utc(2024, 3, 1, 8), Utc(2024, 3, 1, 17)}, true, 0, 24, 400);
    EXPECT_EQ(axis.pattern, "%H:%M");
    ASSERT_GE(axis.marks.size(), 2u);
    EXPECT_DOUBLE_EQ(axis.marks[0], Utc(2024, 3, 1, 8));
}

}  // namespace
