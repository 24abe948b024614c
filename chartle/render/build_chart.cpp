/*
 * Runs one chart from input table to written picture. The table becomes a model, a surface is
 * prepared, and the drawing steps then share a single Chart that refers to both and to the
 * options. Steps that need room take it by changing the offsets and sizes in the options, so their
 * order matters: title room, captions, plot, legend, title. The legend follows the plot because a
 * pie rewrites its entries and position.
 */
#include "chartle/render/build_chart.h"

#include <cerrno>
#include <cstring>

#include "chartle/canvas/output_format.h"
#include "chartle/canvas/prepare_surface.h"
#include "chartle/data/data_table.h"
#include "chartle/model/chart_model.h"
#include "chartle/model/label_format.h"
#include "chartle/options/chart_options.h"
#include "chartle/options/colour.h"
#include "chartle/render/bars.h"
#include "chartle/render/captions.h"
#include "chartle/render/chart.h"
#include "chartle/render/legend.h"
#include "chartle/render/lines.h"
#include "chartle/render/pie.h"
#include "common/crc_exception.h"

namespace {

constexpr int kOutputError = 2;

// A pie in row mode has one slice per row, so its entries come from the label column; otherwise
// the series names serve.
std::vector<std::string> LegendEntries(const ChartOptions& options, const ChartModel& model) {
    std::vector<std::string> entries;
    if (options.type == kChartPie && options.pieRows) {
        const DataColumn& labels = model.columns[0];
        for (int i = 0; i < model.rows; ++i) {
            entries.push_back(TrimLeadingBlanks(labels.parser->Format(labels.values[i])));
        }
    } else {
        for (int s = 0; s < model.SeriesCount(); ++s) {
            entries.push_back(model.Series(s).name);
        }
    }
    return entries;
}

}  // namespace

// The steps below change `options`, so it is taken by value and the caller's offsets and sizes
// stay as they were.
int BuildChart(ChartOptions options, FILE* input, FILE* output, FILE* overlay) {
    ChartModel model =
        MakeChartModel(ReadTable(input, options.inputPath, TheSplitterSettings()), options);
    std::unique_ptr<Surface> surface =
        PrepareSurface(options, overlay, FormatForOutput(options.outputPath));
    Chart chart(*surface, options, model);
    // Nothing the chart draws may cover the border.
    if (options.borderThickness > 0) {
        int t = options.borderThickness;
        surface->Clip(t, t, surface->Width() - 1 - t, surface->Height() - 1 - t);
    }

    // One style per series, in series order, because the renderers index `styles` by series
    // number. A row-mode pie later replaces the whole list.
    for (int s = 0; s < model.SeriesCount(); ++s) {
        SeriesStyle& style = chart.styles.emplace_back();
        NextColour(style.colour, style.patternState);
        style.thickness = options.thickness;
    }
    ReserveTitle(chart);
    Legend& legend = chart.legend;
    legend.font = options.legendFont.font;
    legend.colour = options.legendFont.colour;
    legend.background = options.background2;
    legend.entries = LegendEntries(options, model);
    // Read after ReserveTitle, so the legend starts below the title's row, but before DrawCaptions
    // moves the area again.
    legend.x = options.offsetX;
    legend.y = options.offsetY;

    DrawCaptions(chart);
    if (model.rows > 0) {
        switch (options.type) {
            case kChartLine:
                DrawLines(chart);
                break;
            case kChartPie:
                DrawPie(chart);
                break;
            case kChartBar:
                DrawBars(chart);
                break;
            case kChartStack:
                DrawStacks(chart);
                break;
            default:
                break;
        }
    }
    if (options.legend != 0 || options.type == kChartLegend) DrawLegend(chart);
    DrawTitle(chart);
    // A chart that could not be written must not end as a success.
    errno = 0;
    if (!surface->Write(output)) {
        // Copied before another call can change it. If it is still 0, the failure set no system
        // error and the general text is used.
        const int error = errno;
        throw MakeErrorBecause(error != 0 ? std::strerror(error) : "the picture was not written",
                               kOutputError, options.outputPath ? options.outputPath : "-");
    }
    return 0;
}
