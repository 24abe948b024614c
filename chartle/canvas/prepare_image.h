#pragma once

#include <cstdio>

#include "chartle/canvas/gd_image.h"
#include "chartle/chart_options.h"

struct PreparedImage {
    GdImage image;
    int black = 0;  // palette entry for outlines
};

// The palette image the chart is drawn into: its size (or the overlay's, with the overlay
// copied in), the background and transparency, black, and the border. Moves the chart area
// in `options` inside the border.
PreparedImage PrepareImage(ChartOptions& options, FILE* overlay);
