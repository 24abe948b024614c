#pragma once

#include <cfloat>
#include <cstdint>

#include "chartle/options/colour.h"
#include "chartle/options/font.h"

// How a text is drawn. Null font: the text is not drawn.
struct FontSpec {
    const Font* font = nullptr;
    ColourValue colour = kBlack;
    int32_t vertical = 0;          // the text runs upwards
    const char* format = nullptr;  // a date or number label format
};

enum CaptionAlignment : int16_t {
    kAlignCentre = 0,
    kAlignLeftOrBottom = 1,
    kAlignRightOrTop = 2,
};

struct CaptionSpec {
    const char* text = nullptr;  // null: no caption
    int16_t alignment = kAlignCentre;
    const Font* font = nullptr;
    ColourValue colour = kBlack;
    int32_t vertical = 0;
    const char* format = nullptr;
};

enum ChartType : uint16_t {
    kChartNone = 0,
    kChartLine = 1,
    kChartPie = 2,
    kChartBar = 3,
    kChartStack = 4,
    kChartScatter = 5,  // only while parsing: becomes a line chart in point mode 1
    kChartLegend = 6,
};

enum LegendMode : uint16_t { kLegendOff = 0, kLegendOn = 1, kLegendAuto = 2 };

// Placement of line and scatter points along x.
enum PointMode : int32_t {
    kPointsByRow = 0,     // evenly spaced categories
    kPointsByValue = 1,   // column 0 on a numeric axis
    kPointsLineAuto = 2,  // as 1, but a text x column falls back to 0
};

// Everything the command line and argument files say about the chart. Texts point into the
// argument strings or into buffers that live for the run.
struct ChartOptions {
    uint16_t type = kChartNone;
    int16_t width = 0;  // 0: not given
    int16_t height = 0;
    uint16_t xMarkThickness = 1;  // 0: no marks
    uint16_t yMarkThickness = 1;
    uint16_t xGridThickness = 0;  // 0: no grid
    uint16_t yGridThickness = 0;
    int16_t offsetX = 0;
    int16_t offsetY = 0;
    double xMin = DBL_MAX;  // the defaults mean automatic
    double yMin = DBL_MAX;
    double xMax = DBL_MIN;
    double yMax = DBL_MIN;
    double xStep = 0;  // 0: automatic
    double yStep = 0;
    int32_t normalize = 0;
    int32_t pointMode = kPointsByRow;
    uint16_t valueScale = 1;
    uint16_t joints = 0;
    uint16_t legend = kLegendAuto;
    uint16_t thickness = 1;
    uint16_t smooth = 0;  // accepted; nothing draws differently for it
    uint16_t pieRows = 0;
    uint16_t pad = 1;
    uint16_t borderThickness = 1;
    uint16_t cycle = 0;
    // 1 when column 0 is a series, not x labels. The option reader sets it from "nox" on every
    // pass and the chart model forces it to 1 for a one-column table.
    uint16_t noXColumn = 1;
    ColourValue xMarkColour = kBlack;
    ColourValue yMarkColour = kBlack;
    ColourValue xGridColour = 0xC0C0C0;
    ColourValue yGridColour = 0xC0C0C0;
    ColourValue borderColour = kBlack;
    ColourValue background = kWhite;
    ColourValue background2 = kWhite;  // legend box; kTransparent leaves it unfilled
    FontSpec xLabelFont;
    FontSpec yLabelFont;
    FontSpec legendFont;
    const char* inputPath = nullptr;  // null: not given
    const char* outputPath = nullptr;
    const char* overlayPath = nullptr;
    CaptionSpec caption;
    CaptionSpec xCaption;
    CaptionSpec yCaption;
};

// The record as it stands before any option is read.
ChartOptions DefaultChartOptions();

// The dateformat option (a strftime pattern), or null when it is not given.
const char*& DateFormat();
