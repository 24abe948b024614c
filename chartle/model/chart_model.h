#pragma once

#include <vector>

#include "chartle/data/data_table.h"
#include "chartle/options/chart_options.h"

// The table seen as a chart: which column gives x positions or labels, which are series.
struct ChartModel {
    std::vector<DataColumn> columns;
    int firstSeries = 0;  // 1 with an x column, else 0
    int rows = 0;

    bool HasXColumn() const { return firstSeries == 1; }
    int SeriesCount() const { return static_cast<int>(columns.size()) - firstSeries; }
    const DataColumn& Series(int s) const { return columns[firstSeries + s]; }
    const DataColumn& XColumn() const { return columns[0]; }
};

// Decides the roles of the columns and normalises the series when asked. Updates noXColumn
// and pointMode in `options`.
ChartModel MakeChartModel(std::vector<DataColumn> columns, ChartOptions& options);

// Maps the column's values linearly onto b..a; a column of equal values becomes all b.
void Normalize(DataColumn& column, double a, double b);
