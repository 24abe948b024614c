/*
 * Draws each series as a polyline, as joints, or as both. ComputeAxes fills the scale first; each
 * value is then turned into a fraction of its axis span and from there into a pixel. Points are
 * drawn in row order, each joined to the one before.
 */
#include "chartle/render/lines.h"

#include <algorithm>
#include <cmath>

#include "chartle/model/pixels.h"
#include "chartle/render/axes.h"

void DrawLines(Chart& chart) {
    ChartOptions& o = chart.options;
    Scale& scale = chart.scale;
    // The joints of the outermost points must stay clear of the labels.
    scale.plotWidth = o.joints / 2 + o.pad;
    ComputeAxes(chart);

    const ChartModel& model = chart.model;
    double xSpan = scale.xMax - scale.xMin;
    double ySpan = scale.yMax - scale.yMin;
    int largest = std::max(chart.surface.Width(), chart.surface.Height());
    // The cap keeps huge joints bounded: on an 800 by 600 surface the diameter is at most 1600.
    int diameter = std::min<int>(o.joints + 1, 2 * largest);
    for (int s = 0; s < chart.SeriesCount(); ++s) {
        SeriesStyle& style = chart.styles[s];
        Pen pen = chart.surface.SeriesPen(style);
        const DataColumn& column = chart.Series(s);
        int previousX = 0, previousY = 0;
        for (int i = 0; i < model.rows; ++i) {
            // Outside point mode the row number is the x value, so rows are evenly spaced.
            double x = o.pointMode != 0 ? model.XColumn().values[i] : i;
            double xn = xSpan != 0 ? (x - scale.xMin) / xSpan : 0;
            // A span of 0 would divide by zero; such points sit on the origin instead.
            double yn = ySpan != 0 ? (column.values[i] - scale.yMin) / ySpan : 0;
            int px = RoundPixel(scale.originX + xn * scale.plotWidth);
            // Pixel rows grow downward, hence the minus: value 20 on a 0 to 50 axis is 0.4, and
            // with origin 180 and height 150 it lands on row 120.
            int py = RoundPixel(scale.originY - yn * scale.plotHeight);
            // The first point is joined to itself, so the line has a valid start.
            if (i == 0) {
                previousX = px;
                previousY = py;
            }
            if (style.thickness != 0) chart.surface.Line(previousX, previousY, px, py, pen);
            if (o.joints > 1) {
                if (style.thickness == 0) {
                    chart.surface.FillEllipse(px, py, diameter, diameter, pen);
                } else {
                    chart.surface.Ellipse(px, py, diameter, diameter, pen);
                }
            }
            previousX = px;
            previousY = py;
        }
    }
}
