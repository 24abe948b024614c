#pragma once

// Where the plot lies in the image and what its axes span. Renderers store their margin (the
// room their marks need beyond the plot's edges) into plotWidth before the axes are computed.
struct Scale {
    double originX = 0;  // left edge of the plot; the value axis stands the margin further left
    double originY = 0;  // bottom edge of the plot (the x axis)
    double plotWidth = 0;
    double plotHeight = 0;
    double xStepPixels = 0;
    double yStepPixels = 0;
    double yMin = 0;
    double yMax = 0;
    double xMin = 0;
    double xMax = 0;
};
