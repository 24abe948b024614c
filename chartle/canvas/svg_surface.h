#pragma once

#include <gd.h>

#include <memory>

#include "chartle/canvas/surface.h"

// An SVG 1.1 document of width × height pixels with a viewBox, so that it scales. Shapes stand
// where the raster chart has its pixels (a pixel is the unit square at its coordinates); text
// is text in a monospace family sized like the font's cells; an overlay is an embedded PNG
// beneath the drawing; a transparent background is no background at all.
std::unique_ptr<Surface> MakeSvgSurface(int width, int height, ColourValue background,
                                        gdImagePtr overlay);
