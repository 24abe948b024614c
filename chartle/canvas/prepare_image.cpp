/*
 * Builds the palette image in a fixed order: size, background, overlay, black, border. The order
 * matters because a new palette image is filled with index 0, so the first colour allocated
 * becomes the background. The chart area in the options is adjusted last, and later drawing should
 * use those changed values.
 */
#include "chartle/canvas/prepare_image.h"

#include "chartle/canvas/resolve_colour.h"
#include "common/crc_exception.h"

namespace {

constexpr int kNoSizeError = 8;
constexpr int kBadOverlayError = 7;

const char* OverlayName(const ChartOptions& options) {
    return options.overlayPath ? options.overlayPath : "";
}

// Rectangle corners are inclusive, so 0 to t - 1 covers t pixels. An area that starts within the
// border moves inside it: with t = 3, offset 0 and width 100 become 3 and 94.
void DrawBorder(gdImagePtr image, ChartOptions& options) {
    int t = options.borderThickness;
    int c = ResolveColourValue(image, options.borderColour);
    int s = t - 1;
    int sx = gdImageSX(image);
    int sy = gdImageSY(image);
    gdImageFilledRectangle(image, 0, 0, sx - 1, s, c);
    gdImageFilledRectangle(image, sx - s - 1, s, sx - 1, sy - 1, c);
    gdImageFilledRectangle(image, 0, sy - s - 1, sx - s - 1, sy - 1, c);
    gdImageFilledRectangle(image, 0, s, s, sy - s - 1, c);
    if (options.offsetX < s || options.offsetY < s) {
        options.offsetX += t;
        options.offsetY += t;
        options.width -= 2 * t;
        options.height -= 2 * t;
    }
}

}  // namespace

PreparedImage PrepareImage(ChartOptions& options, FILE* overlay) {
    GdImage image;
    GdImage picture;
    if (!overlay) {
        if (options.width < 1 || options.height < 1) throw MakeError(kNoSizeError);
        image.reset(gdImageCreate(options.width, options.height));
    } else {
        picture.reset(gdImageCreateFromGif(overlay));
        if (!picture) throw MakeError(kBadOverlayError, OverlayName(options));
        image.reset(gdImageCreate(gdImageSX(picture.get()), gdImageSY(picture.get())));
        // Without a size of its own the chart fills the overlay.
        if (options.width < 1) options.width = static_cast<int16_t>(gdImageSX(picture.get()));
        if (options.height < 1) options.height = static_cast<int16_t>(gdImageSY(picture.get()));
    }
    if (!image) throw MakeError(kNoSizeError);
    if (options.background == kTransparent) {
        if (gdImageGetTransparent(image.get()) < 0) {
            // An unusual near-black takes index 0, so that real black, allocated below, stays
            // opaque.
            gdImageColorTransparent(image.get(), gdImageColorAllocate(image.get(), 1, 2, 0));
        }
    } else {
        ResolveColourValue(image.get(), options.background);
        gdImageColorTransparent(image.get(), -1);
    }
    if (picture) {
        gdImageCopy(image.get(), picture.get(), 0, 0, 0, 0, gdImageSX(picture.get()),
                    gdImageSY(picture.get()));
    }
    // Asks for a new entry even if black exists already, and shares one only when the palette is
    // full.
    int black = gdImageColorAllocate(image.get(), 0, 0, 0);
    if (black < 0) black = ResolveColour(image.get(), 0, 0, 0);
    if (options.borderThickness > 0) DrawBorder(image.get(), options);
    // Cuts off the part left of the image: offset -10 and width 100 become 0 and 90.
    if (options.offsetX < 0) {
        options.width += options.offsetX;
        options.offsetX = 0;
    }
    if (options.offsetY < 0) {
        options.height += options.offsetY;
        options.offsetY = 0;
    }
    return {std::move(image), black};
}
