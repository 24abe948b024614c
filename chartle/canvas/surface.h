#pragma once

#include <cstdio>
#include <string_view>

#include "chartle/canvas/series_style.h"
#include "chartle/options/colour.h"
#include "chartle/options/font.h"

// What a drawing call takes as its colour; made by the surface it is drawn with.
using Pen = int;

// The picture a chart is drawn on: a raster image or an SVG document. Coordinates are pixels,
// (0, 0) the top-left corner, y growing downwards; a rectangle includes both its corners.
// Pens are made where the chart first needs them: a raster palette fills in that order.
class Surface {
  public:
    virtual ~Surface() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;

    // A plain pen; transparent draws black.
    virtual Pen Ink(ColourValue colour) = 0;
    // The pen of a series: its colour, pattern and thickness. Valid until the next call.
    virtual Pen SeriesPen(const SeriesStyle& style) = 0;
    // The background, for halos; black, for outlines.
    virtual Pen Background() const = 0;
    virtual Pen Black() const = 0;

    virtual void Line(int x0, int y0, int x1, int y1, Pen pen) = 0;
    virtual void FillRectangle(int x0, int y0, int x1, int y1, Pen pen) = 0;
    // Ellipses of width × height around (cx, cy).
    virtual void FillEllipse(int cx, int cy, int width, int height, Pen pen) = 0;
    virtual void Ellipse(int cx, int cy, int width, int height, Pen pen) = 0;
    // The part of the ellipse from `start` to `end` degrees, clockwise from 3 o'clock; equal
    // ends after reduction into 0..359 give the whole disc.
    virtual void FillWedge(int cx, int cy, int width, int height, int start, int end, Pen pen) = 0;

    // Text in the UTF-8 (or 8-bit) of the input, one font cell a character, its cell's top
    // left at (x, y); upward text runs up from (x, y), its first character at the bottom.
    virtual void Text(const Font& font, int x, int y, std::string_view text, Pen pen,
                      bool upward) = 0;
    // A one-pixel diagonal halo round horizontal text, drawn before the text itself.
    virtual void TextHalo(const Font& font, int x, int y, std::string_view text, Pen pen) = 0;

    // Nothing drawn from now on reaches outside the rectangle.
    virtual void Clip(int x0, int y0, int x1, int y1) = 0;

    // Writes the finished picture; false when the stream refuses the bytes.
    virtual bool Write(FILE* out) = 0;
};
