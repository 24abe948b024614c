#include "chartle/model/axis_range.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

// The y axis as the value-axis rules build it, 200 pixels high with 24-pixel label spacing.
AxisScale ValueAxis(double minimum, double maximum, double optionMin = DBL_MAX,
                    double optionMax = DBL_MIN, double optionStep = 0) {
    DataRange range = WidenByOptions({minimum, maximum}, optionMin, optionMax);
    range = ApplyZeroBaseline(range, 0.5);
    return FitNumericAxis(range, DecimalUnit(range), optionStep, 24, 200);
}

TEST(ValueAxis, RangeRules) {
    struct Case {
        double minimum, maximum, optionMax;
        double axisMin, axisMax, step;
    } cases[] = {
        {10, 30, DBL_MIN, 0, 30, 5},     // minimum drops to 0
        {95, 105, DBL_MIN, 90, 110, 5},  // minimum kept; 90 to 110
        {7, 7, DBL_MIN, 0, 10, 2},       // all equal: unit 10
        {0, 50, 1000, 0, 1000, 200},     // ymax widens
        {0, 50, 10, 0, 50, 10},          // and never narrows
        {0, 0, DBL_MIN, 0, 10, 2},       // all zero still has an axis
        {-30, 0, DBL_MIN, -30, 0, 5},    // negative values
        {0, 1, DBL_MIN, 0, 1, 0.2},      // small magnitudes
    };
    for (const Case& c : cases) {
        AxisScale axis = ValueAxis(c.minimum, c.maximum, DBL_MAX, c.optionMax);
        EXPECT_DOUBLE_EQ(axis.minimum, c.axisMin) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(axis.maximum, c.axisMax) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(axis.step, c.step) << c.minimum << ".." << c.maximum;
        EXPECT_DOUBLE_EQ(axis.stepPixels, 200 / (c.axisMax - c.axisMin) * c.step);
    }
}

TEST(ValueAxis, TrimsAStepTheDataDoesNotReach) {
    // 95..105 in a step of 10 would trim nothing; with a fixed step of 3 both ends trim, and
    // the top then ends a whole step after the last mark below it: 93 + 5 x 3 = 108.
    AxisScale axis = ValueAxis(95, 105, DBL_MAX, DBL_MIN, 3);
    EXPECT_DOUBLE_EQ(axis.minimum, 93);
    EXPECT_DOUBLE_EQ(axis.maximum, 108);
    // A step longer than the range: the axis is one step high, so its top label ends it.
    AxisScale tall = FitNumericAxis({0, 80}, 10, 100, 0, 32);
    EXPECT_DOUBLE_EQ(tall.maximum, 100);
    EXPECT_DOUBLE_EQ(tall.stepPixels, 32);
    EXPECT_DOUBLE_EQ(axis.labelUnit, 1);
}

TEST(ValueAxis, ZeroBaselineThresholds) {
    EXPECT_DOUBLE_EQ(ApplyZeroBaseline({10, 30}, 0.5).minimum, 0);
    EXPECT_DOUBLE_EQ(ApplyZeroBaseline({20, 30}, 0.5).minimum, 20);
    EXPECT_DOUBLE_EQ(ApplyZeroBaseline({20, 30}, 0.33).minimum, 0);
    EXPECT_DOUBLE_EQ(ApplyZeroBaseline({-5, -2}, 0.5).maximum, 0);
}

TEST(SearchStep, RoundSteps) {
    EXPECT_DOUBLE_EQ(SearchStep(30, 24, 200), 5);    // 8 labels: raw 3.75 -> 4 -> 5
    EXPECT_DOUBLE_EQ(SearchStep(100, 24, 240), 10);  // 10 labels
    EXPECT_DOUBLE_EQ(SearchStep(100, 24, 480), 5);   // 20 labels: raw 5
    EXPECT_DOUBLE_EQ(SearchStep(100, 24, 1200), 2);  // 50 labels: raw 2
    EXPECT_DOUBLE_EQ(SearchStep(7e9, 24, 100), 2e9);
    EXPECT_DOUBLE_EQ(SearchStep(0, 24, 100), 0);
    EXPECT_DOUBLE_EQ(SearchStep(10, 24, -50), 10);  // no room: one label
}

TEST(DateAxis, CalendarUnits) {
    struct Case {
        double span, unit;
    } cases[] = {{5, 1},         {50, 1},         {500, 10},         {5000, 60},
                 {50000, 3600},  {172800, 86400}, {2e6, 604800},     {2e7, 2629800},
                 {2e8, 2629800}, {2e9, 31557600}, {2e10, 315576000}, {0, 1}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(DateUnit({1e9, 1e9 + c.span}), c.unit) << c.span;
    }
}

TEST(CategoryAxis, StepsFitTheLabels) {
    CategoryAxis two = FitCategoryAxis(2, DBL_MAX, DBL_MIN, 0, 300, 18);
    EXPECT_DOUBLE_EQ(two.stepPixels, 300);
    EXPECT_DOUBLE_EQ(two.maximum, 1);
    CategoryAxis ten = FitCategoryAxis(11, DBL_MAX, DBL_MIN, 0, 30, 18);
    EXPECT_EQ(ten.step, 1);
    EXPECT_DOUBLE_EQ(ten.stepPixels, 30);
    CategoryAxis crowded = FitCategoryAxis(101, DBL_MAX, DBL_MIN, 0, 3, 18);
    EXPECT_EQ(crowded.step, 6);  // 3 pixels a row, 18 needed
    EXPECT_DOUBLE_EQ(crowded.stepPixels, 18);
    CategoryAxis stepped = FitCategoryAxis(11, DBL_MAX, 20, 2, 30, 18);
    EXPECT_EQ(stepped.step, 2);
    EXPECT_DOUBLE_EQ(stepped.maximum, 20);
    EXPECT_EQ(FitCategoryAxis(10000, DBL_MAX, DBL_MIN, 0, 300.0 / 9999, 18).step, 600);
}

}  // namespace
