#pragma once

#include <memory>

#include "chartle/canvas/gd_image.h"
#include "chartle/canvas/output_format.h"
#include "chartle/canvas/surface.h"

// A palette image of libgd (at most 256 colours), written as GIF or PNG. Text is drawn with
// the fonts' glyphs: UTF-8 is mapped onto the letters they have.
// Null when libgd cannot make an image of that size.
std::unique_ptr<Surface> MakeGdSurface(int width, int height, ColourValue background,
                                       gdImagePtr overlay, ImageFormat format);
