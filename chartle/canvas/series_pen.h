#pragma once

#include <gd.h>

#include "chartle/canvas/gd_image.h"
#include "chartle/canvas/series_style.h"

// Thicker lines than this are drawn with this brush: every pixel of a line stamps the whole
// brush, and beyond it a chart would take minutes.
inline constexpr int kMaxBrush = 100;

// Sets up the image's line style and `brush` for `style` and returns the pen to draw with: a
// palette index, gdStyled, gdBrushed or gdStyledBrushed. The brush is kept while its size
// stays the same. Valid until the next call.
int SeriesPen(gdImagePtr image, const SeriesStyle& style, GdImage& brush);
