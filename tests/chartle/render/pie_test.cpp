#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chartle/canvas/prepare_surface.h"
#include "chartle/model/chart_model.h"
#include "chartle/options/chart_options.h"
#include "chartle/render/chart.h"
#include "chartle/render/pie.h"

namespace {

DataColumn TextColumn(std::vector<std::string> cells) {
    DataColumn column;
    column.name = "k";
    column.parser = std::make_unique<TextParser>();
    for (const std::string& cell : cells) column.AddCell(cell);
    return column;
}

DataColumn NumberColumn(std::string name, std::vector<double> values) {
    DataColumn column;
    column.name = std::move(name);
    column.parser = std::make_unique<NumericParser>();
    for (double v : values) column.AddCell(std::to_string(v));
    return column;
}

// Draws a row-mode pie of the values and returns the legend entries it leaves.
std::vector<std::string> PieLegend(std::vector<std::string> labels, std::vector<double> values) {
    ChartOptions options = DefaultChartOptions();
    options.type = kChartPie;
    options.pieRows = 1;
    options.legend = kLegendOn;
    options.width = 300;
    options.height = 200;
    options.borderThickness = 0;
    options.noXColumn = 0;
    std::vector<DataColumn> columns;
    columns.push_back(TextColumn(labels));
    columns.push_back(NumberColumn("v", values));
    ChartModel model = MakeChartModel(std::move(columns), options);
    std::unique_ptr<Surface> surface = PrepareSurface(options, nullptr, ImageFormat::kGif);
    Chart chart(*surface, options, model);
    chart.legend.font = options.legendFont.font;
    chart.legend.entries = labels;
    DrawPie(chart);
    EXPECT_EQ(chart.styles.size(), labels.size());  // one style per row, for the swatches
    return chart.legend.entries;
}

TEST(DrawPie, LegendEntriesCarryTheirShares) {
    EXPECT_EQ(PieLegend({"a", "b", "c"}, {1, 1, 2}),
              (std::vector<std::string>{"a ( 25% )", "b ( 25% )", "c ( 50% )"}));
    // A slice too small to draw keeps its entry; entries are padded to one length first.
    EXPECT_EQ(PieLegend({"big", "tiny"}, {1000, 1}),
              (std::vector<std::string>{"big  ( 100% )", "tiny (  0% )"}));
    // Nothing to share out: no wedge, and no division by zero.
    EXPECT_EQ(PieLegend({"x", "y"}, {0, 0}), (std::vector<std::string>{"x (  0% )", "y (  0% )"}));
}

}  // namespace
