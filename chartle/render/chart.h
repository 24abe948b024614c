#pragma once

#include <string>
#include <vector>

#include "chartle/canvas/series_style.h"
#include "chartle/canvas/surface.h"
#include "chartle/model/chart_model.h"
#include "chartle/model/scale.h"
#include "chartle/options/chart_options.h"

// The legend box: its entries and where it goes.
struct Legend {
    const Font* font = nullptr;
    ColourValue colour = 0;
    ColourValue background = 0;
    std::vector<std::string> entries;
    int x = 0;
    int y = 0;

    int EntriesHeight() const;
    int LongestEntry() const;  // in font cells
    int BoxWidth() const;      // the filled box: (longest entry + 2) characters and 2 pixels
};

// Everything the renderers share while one chart is drawn.
struct Chart {
    Chart(Surface& surface, ChartOptions& options, ChartModel& model)
        : surface(surface), options(options), model(model) {}

    Surface& surface;
    ChartOptions& options;
    ChartModel& model;
    Scale scale;
    std::vector<SeriesStyle> styles;
    Legend legend;
    int titleY = 0;  // the title's row, kept free of the chart

    int Rows() const { return model.rows; }
    int SeriesCount() const { return model.SeriesCount(); }
    const DataColumn& Series(int s) const { return model.Series(s); }
};

// Character cell sizes; a switched-off font measures 0.
int CharWidth(const Font* font);
int CharHeight(const Font* font);
