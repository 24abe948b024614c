/*
 * Draws on a libgd palette image through the Surface interface and writes it out as PNG or GIF.
 * MakeGdSurface fills the palette in a fixed order, background, overlay, then black, and hands the
 * image to a GdSurface, which owns it from then on. Pens come from Ink, SeriesPen, Background or
 * Black; they are palette indexes or special libgd pens, so they have a meaning on this image
 * alone. Write lifts the clip rectangle, so anything drawn after it needs a new Clip.
 */
#include "chartle/canvas/gd_surface.h"

#include <string>

#include "chartle/canvas/gd_text.h"
#include "chartle/canvas/resolve_colour.h"
#include "chartle/canvas/series_pen.h"
#include "chartle/canvas/wedge.h"
#include "chartle/options/font_text.h"

namespace {

class GdSurface : public Surface {
  public:
    GdSurface(GdImage image, int black, ImageFormat format)
        : image_(std::move(image)), black_(black), format_(format) {}

    int Width() const override { return gdImageSX(image_.get()); }
    int Height() const override { return gdImageSY(image_.get()); }

    Pen Ink(ColourValue colour) override { return ResolveColourValue(image_.get(), colour); }
    Pen SeriesPen(const SeriesStyle& style) override {
        // The leading :: reaches the free function; the bare name would find this member.
        return ::SeriesPen(image_.get(), style, brush_);
    }
    // The first colour of the palette: the image was cleared to it.
    Pen Background() const override { return 0; }
    Pen Black() const override { return black_; }

    void Line(int x0, int y0, int x1, int y1, Pen pen) override {
        gdImageLine(image_.get(), x0, y0, x1, y1, pen);
    }
    void FillRectangle(int x0, int y0, int x1, int y1, Pen pen) override {
        gdImageFilledRectangle(image_.get(), x0, y0, x1, y1, pen);
    }
    void FillEllipse(int cx, int cy, int width, int height, Pen pen) override {
        gdImageFilledEllipse(image_.get(), cx, cy, width, height, pen);
    }
    void Ellipse(int cx, int cy, int width, int height, Pen pen) override {
        gdImageArc(image_.get(), cx, cy, width, height, 0, 360, pen);
    }
    // A fan of triangles from the centre, one a degree.
    void FillWedge(int cx, int cy, int width, int height, int start, int end, Pen pen) override {
        std::vector<WedgePoint> rim = WedgeRim(cx, cy, width, height, start, end);
        // Joins neighbouring rim points with the centre: four points give three triangles.
        // Starting at 1 means that an empty rim or a single point draws nothing.
        for (size_t i = 1; i < rim.size(); ++i) {
            gdPoint triangle[3] = {{cx, cy}, {rim[i - 1].x, rim[i - 1].y}, {rim[i].x, rim[i].y}};
            gdImageFilledPolygon(image_.get(), triangle, 3, pen);
        }
    }

    void Text(const Font& font, int x, int y, std::string_view text, Pen pen,
              bool upward) override {
        DrawGdText(image_.get(), font, x, y, FontText(text), pen, upward);
    }
    void TextHalo(const Font& font, int x, int y, std::string_view text, Pen pen) override {
        DrawGdTextHalo(image_.get(), font, x, y, FontText(text), pen);
    }

    void Clip(int x0, int y0, int x1, int y1) override {
        gdImageSetClip(image_.get(), x0, y0, x1, y1);
    }

    // Not interlaced: a GIF is GIF89a with its transparent colour when it has one, GIF87a
    // otherwise; a PNG comes from libgd's own writer.
    bool Write(FILE* out) override {
        gdImagePtr image = image_.get();
        gdImageInterlace(image, 0);
        // libgd reads pixels through the clip rectangle: the whole image must be inside it.
        gdImageSetClip(image, 0, 0, gdImageSX(image) - 1, gdImageSY(image) - 1);
        int size = 0;
        // Encoded in memory first, so a failure in libgd leaves `out` untouched. The buffer
        // belongs to libgd's allocator and goes back through gdFree.
        void* bytes = format_ == ImageFormat::kPng ? gdImagePngPtr(image, &size)
                                                   : gdImageGifPtr(image, &size);
        if (!bytes) return false;
        bool written = std::fwrite(bytes, 1, size, out) == static_cast<size_t>(size);
        gdFree(bytes);
        // Flushing brings out errors that fwrite leaves in the stream's buffer, such as a full
        // disk. The stream stays open for the caller.
        return written && std::fflush(out) == 0;
    }

  private:
    GdImage image_;
    // Kept beside the image because libgd stores a mere pointer to a brush, which must stay alive
    // while a pen uses it.
    GdImage brush_;
    int black_;
    ImageFormat format_;
};

}  // namespace

std::unique_ptr<Surface> MakeGdSurface(int width, int height, ColourValue background,
                                       gdImagePtr overlay, ImageFormat format) {
    GdImage image(gdImageCreate(width, height));
    if (!image) return nullptr;
    // A new image is cleared to its first colour: the background.
    if (background == kTransparent) {
        // Almost black, but not equal to the 0,0,0 allocated below, so looking up true black does
        // not hit the transparent entry.
        gdImageColorTransparent(image.get(), gdImageColorAllocate(image.get(), 1, 2, 0));
    } else {
        // The result can be dropped: the first colour of an empty palette has index 0, which
        // Background returns. The -1 below means no transparent colour.
        ResolveColourValue(image.get(), background);
        gdImageColorTransparent(image.get(), -1);
    }
    if (overlay)
        gdImageCopy(image.get(), overlay, 0, 0, 0, 0, gdImageSX(overlay), gdImageSY(overlay));
    // The overlay may have used up all 256 entries; allocation then gives -1 and ResolveColour
    // supplies the pen.
    int black = gdImageColorAllocate(image.get(), 0, 0, 0);
    if (black < 0) black = ResolveColour(image.get(), 0, 0, 0);
    return std::make_unique<GdSurface>(std::move(image), black, format);
}
