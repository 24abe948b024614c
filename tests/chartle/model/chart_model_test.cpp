/*
 * Checks how MakeChartModel divides parsed columns into an x column and series, and how
 * normalising rescales the series. The call takes the options by reference and corrects them to
 * fit the data, so the tests look at both the returned model and the options afterwards.
 */
#include "chartle/model/chart_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

DataColumn Column(ParserKind kind, std::vector<std::string> cells) {
    DataColumn column;
    if (kind == ParserKind::Text) {
        column.parser = std::make_unique<TextParser>();
    } else {
        column.parser = std::make_unique<NumericParser>();
    }
    for (const std::string& cell : cells) column.AddCell(cell);
    return column;
}

std::vector<DataColumn> Table(ParserKind xKind) {
    std::vector<DataColumn> columns;
    columns.push_back(Column(xKind, {"1", "2", "3"}));
    columns.push_back(Column(ParserKind::Numeric, {"10", "20", "30"}));
    // A constant column, so that normalising meets a range of zero.
    columns.push_back(Column(ParserKind::Numeric, {"7", "7", "7"}));
    return columns;
}

TEST(ChartModel, RolesOfTheColumns) {
    ChartOptions options = DefaultChartOptions();
    options.noXColumn = 0;
    options.pointMode = kPointsLineAuto;
    ChartModel model = MakeChartModel(Table(ParserKind::Numeric), options);
    EXPECT_EQ(model.firstSeries, 1);
    EXPECT_EQ(model.SeriesCount(), 2);
    EXPECT_EQ(model.rows, 3);
    EXPECT_EQ(options.pointMode, kPointsLineAuto);

    // A text x column gives category labels, not positions.
    MakeChartModel(Table(ParserKind::Text), options);
    // The numeric table left the same options at kPointsLineAuto, so this change comes from the
    // text column.
    EXPECT_EQ(options.pointMode, kPointsByRow);

    // Without an x column every column is a series.
    ChartOptions nox = DefaultChartOptions();
    nox.noXColumn = 1;
    nox.pointMode = kPointsByValue;
    ChartModel all = MakeChartModel(Table(ParserKind::Numeric), nox);
    EXPECT_EQ(all.firstSeries, 0);
    EXPECT_EQ(all.SeriesCount(), 3);
    // Placing points by value needs an x column, so the request falls back to rows.
    EXPECT_EQ(nox.pointMode, kPointsByRow);

    // One column is never an x column.
    ChartOptions single = DefaultChartOptions();
    single.noXColumn = 0;
    std::vector<DataColumn> one;
    one.push_back(Column(ParserKind::Numeric, {"4"}));
    EXPECT_EQ(MakeChartModel(std::move(one), single).firstSeries, 0);
    // The 0 set above is corrected to 1, which keeps the options in step with firstSeries.
    EXPECT_EQ(single.noXColumn, 1);
}

TEST(ChartModel, NormaliseMapsSeriesOntoZeroToOne) {
    ChartOptions options = DefaultChartOptions();
    options.noXColumn = 0;
    options.normalize = 1;
    ChartModel model = MakeChartModel(Table(ParserKind::Numeric), options);
    EXPECT_EQ(model.columns[0].values, (std::vector<double>{1, 2, 3}));  // x stays
    // A value v becomes (v - minimum) / (maximum - minimum), so 20 gives (20 - 10) / (30 - 10) =
    // 0.5. The stored limits have to change along with the values.
    EXPECT_EQ(model.columns[1].values, (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(model.columns[1].minimum, 0);
    EXPECT_EQ(model.columns[1].maximum, 1);
    // All equal: nothing to divide by, the column maps to 0.
    EXPECT_EQ(model.columns[2].values, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(model.columns[2].maximum, 0);
}

}  // namespace
