#pragma once

#include <gd.h>

#include "chartle/canvas/series_style.h"

// Sets up the image's line style and brush for `style` and returns the pen to draw with: a
// palette index, gdStyled, gdBrushed or gdStyledBrushed. Valid until the next call.
int SeriesPen(gdImagePtr image, SeriesStyle& style);
