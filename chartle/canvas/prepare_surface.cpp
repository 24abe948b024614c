/*
 * Settles the picture size from the options or a decoded overlay, creates the SVG or raster
 * surface at that size, then paints the border and adjusts the chart area. Width, height and
 * offsets in the options are rewritten on the way, so layout code has to read them after this
 * call. The errors raised here come before the border is drawn.
 */
#include "chartle/canvas/prepare_surface.h"

#include "chartle/canvas/gd_image.h"
#include "chartle/canvas/gd_surface.h"
#include "chartle/canvas/svg_surface.h"
#include "common/crc_exception.h"

namespace {

constexpr int kNoSizeError = 8;
constexpr int kBadOverlayError = 7;

const char* OverlayName(const ChartOptions& options) {
    return options.overlayPath ? options.overlayPath : "";
}

void DrawBorder(Surface& surface, ChartOptions& options) {
    int t = options.borderThickness;
    Pen c = surface.Ink(options.borderColour);
    int s = t - 1;
    int sx = surface.Width();
    int sy = surface.Height();
    surface.FillRectangle(0, 0, sx - 1, s, c);
    surface.FillRectangle(sx - s - 1, s, sx - 1, sy - 1, c);
    surface.FillRectangle(0, sy - s - 1, sx - s - 1, sy - 1, c);
    surface.FillRectangle(0, s, s, sy - s - 1, c);
    // With a thickness of 3, an area at offset 0 and 100 wide moves to offset 3 and shrinks to 94,
    // clear of the strips on both sides.
    if (options.offsetX < s || options.offsetY < s) {
        options.offsetX += t;
        options.offsetY += t;
        options.width -= 2 * t;
        options.height -= 2 * t;
    }
}

}  // namespace

std::unique_ptr<Surface> PrepareSurface(ChartOptions& options, FILE* overlay, ImageFormat format) {
    GdImage picture;
    int width = options.width;
    int height = options.height;
    if (!overlay) {
        if (width < 1 || height < 1) throw MakeError(kNoSizeError);
    } else {
        picture.reset(gdImageCreateFromGif(overlay));
        if (!picture) throw MakeError(kBadOverlayError, OverlayName(options));
        width = gdImageSX(picture.get());
        height = gdImageSY(picture.get());
        // Without a size of its own the chart fills the overlay.
        if (options.width < 1) options.width = static_cast<int16_t>(width);
        if (options.height < 1) options.height = static_cast<int16_t>(height);
    }
    std::unique_ptr<Surface> surface =
        format == ImageFormat::kSvg
            ? MakeSvgSurface(width, height, options.background, picture.get())
            : MakeGdSurface(width, height, options.background, picture.get(), format);
    if (!surface) throw MakeError(kNoSizeError);
    if (options.borderThickness > 0) DrawBorder(*surface, options);
    // A negative offset is cut off rather than shifted, so the far edge stays: offset -5 with
    // width 100 becomes 0 with 95.
    if (options.offsetX < 0) {
        options.width += options.offsetX;
        options.offsetX = 0;
    }
    if (options.offsetY < 0) {
        options.height += options.offsetY;
        options.offsetY = 0;
    }
    return surface;
}
