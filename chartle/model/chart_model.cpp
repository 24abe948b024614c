/*
 * Settles column roles and the row count, then writes the outcome back into the options, so code
 * that depends on noXColumn or pointMode must run after MakeChartModel. Normalize rewrites a
 * column's values together with its stored limits, which must already match the data.
 */
#include "chartle/model/chart_model.h"

#include <algorithm>

ChartModel MakeChartModel(std::vector<DataColumn> columns, ChartOptions& options) {
    ChartModel model;
    model.columns = std::move(columns);
    bool hasX = !options.noXColumn && model.columns.size() > 1;
    model.firstSeries = hasX ? 1 : 0;
    if (!hasX) options.noXColumn = 1;
    if (!model.columns.empty()) {
        // The shortest column decides, so a row index below rows is valid in every column.
        size_t rows = model.columns[0].values.size();
        for (const DataColumn& column : model.columns) rows = std::min(rows, column.values.size());
        model.rows = static_cast<int>(rows);
    }
    // Without an x column there are no x values to place points by: rows are spaced evenly,
    // as for a text x column.
    if (!hasX || (model.columns[0].parser->Kind() == ParserKind::Text && options.pointMode == 2)) {
        options.pointMode = 0;
    }
    if (options.normalize) {
        for (size_t c = model.firstSeries; c < model.columns.size(); ++c) {
            Normalize(model.columns[c], 1, 0);
        }
    }
    return model;
}

void Normalize(DataColumn& column, double a, double b) {
    double span = column.maximum - column.minimum;
    for (double& v : column.values) {
        // With a = 1 and b = 0, 30 in a column from 20 to 60 becomes 0.25.
        v = span > 0 ? b + (v - column.minimum) * (a - b) / span : b;
    }
    column.minimum = b;
    column.maximum = span > 0 ? a : b;
}
