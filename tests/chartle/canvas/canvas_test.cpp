/*
 * Checks the chart canvas from its helpers up to whole written images. Raster drawings are written
 * as PNG, read back through gd and probed pixel by pixel, while SVG output is searched for exact
 * pieces of markup. The palette helpers, series pens and text halo are tried directly on small gd
 * images. Many checks rest on palette order: the background is the first colour allocated, so it
 * has index 0 and everything drawn has another. Colour values carry red in the low byte, so
 * 0x0000FF is red.
 */
#include <gd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "chartle/canvas/gd_image.h"
#include "chartle/canvas/gd_surface.h"
#include "chartle/canvas/gd_text.h"
#include "chartle/canvas/output_format.h"
#include "chartle/canvas/resolve_colour.h"
#include "chartle/canvas/series_pen.h"
#include "chartle/canvas/svg_surface.h"
#include "chartle/canvas/trig_tables.h"
#include "chartle/options/font.h"

namespace {

// gd clears a new palette image to index 0, and the first colour allocated gets that index, so the
// whole image turns white.
GdImage Blank(int width, int height) {
    GdImage image(gdImageCreate(width, height));
    gdImageColorAllocate(image.get(), 255, 255, 255);
    return image;
}

std::string Written(Surface& surface) {
    std::FILE* file = std::tmpfile();
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_TRUE(surface.Write(file));
    std::rewind(file);
    // At most 64 KiB are read back; a longer image would come back cut off.
    std::string bytes(64 * 1024, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

// A white 101 x 101 raster surface and what it shows once written.
struct Drawing {
    std::unique_ptr<Surface> surface = MakeGdSurface(101, 101, kWhite, nullptr, ImageFormat::kPng);

    // Goes through the encoder and decoder, so a test sees what a reader of the file would see.
    GdImage Picture() {
        std::string bytes = Written(*surface);
        return GdImage(gdImageCreateFromPngPtr(static_cast<int>(bytes.size()), bytes.data()));
    }
};

// Holds only while the background has index 0 in the decoded palette.
bool Inked(const GdImage& image, int x, int y) {
    return gdImageGetPixel(image.get(), x, y) != 0;
}

// The tables hold sines and cosines times 1024. Exact halves need care: in doubles the sine of 30
// degrees falls just under 0.5, and plain truncation would give 511. At 135 degrees, -724.077 must
// become -724, where rounding down would give -725.
TEST(TrigTables, TruncatedTowardZeroWithExactHalves) {
    EXPECT_EQ(CosTable(0), 1024);
    EXPECT_EQ(CosTable(60), 512);
    EXPECT_EQ(SinTable(30), 512);
    EXPECT_EQ(SinTable(90), 1024);
    EXPECT_EQ(CosTable(90), 0);
    EXPECT_EQ(CosTable(45), 724);  // 724.077
    EXPECT_EQ(CosTable(135), -724);
    EXPECT_EQ(SinTable(270), -1024);
    EXPECT_EQ(SinTable(360 + 30), 512);
}

// The end, 10, is smaller than the start, 350, so the wedge has to run on through 0. Angles grow
// clockwise because y grows downward. The points at y 45 and 55 lie about 7 degrees to either side
// of 0, within the 10 allowed.
TEST(FillWedge, WrapsThroughZero) {
    Drawing drawing;
    drawing.surface->FillWedge(50, 50, 100, 100, 350, 10, drawing.surface->Ink(0x0000FF));
    GdImage image = drawing.Picture();
    EXPECT_TRUE(Inked(image, 90, 50));   // 0 degrees, 3 o'clock
    EXPECT_TRUE(Inked(image, 90, 45));   // a little above
    EXPECT_TRUE(Inked(image, 90, 55));   // a little below
    EXPECT_FALSE(Inked(image, 50, 90));  // 90 degrees stays empty
    EXPECT_FALSE(Inked(image, 10, 50));
    EXPECT_FALSE(Inked(image, 80, 30));  // about 326 degrees
}

// Both pairs span 360 degrees, so their ends are the same direction. Reducing the angles modulo
// 360 without a special case would leave an empty wedge.
TEST(FillWedge, EqualEndsAreAWholeDisc) {
    for (auto [start, end] : {std::pair{0, 360}, std::pair{-90, 270}}) {
        Drawing drawing;
        drawing.surface->FillWedge(50, 50, 100, 100, start, end, drawing.surface->Ink(0xFF0000));
        GdImage image = drawing.Picture();
        for (auto [x, y] : {std::pair{90, 50}, {50, 90}, {10, 50}, {50, 10}, {75, 75}, {25, 25}}) {
            EXPECT_TRUE(Inked(image, x, y)) << start << " " << x << "," << y;
        }
        // About 68 pixels from the centre, so outside the radius of 50.
        EXPECT_FALSE(Inked(image, 2, 2));
    }
}

// A negative start is accepted: -90 is straight up, and the wedge runs clockwise to 3 o'clock.
TEST(FillWedge, QuarterFromTwelveOClock) {
    Drawing drawing;
    drawing.surface->FillWedge(50, 50, 100, 100, -90, 0, drawing.surface->Ink(0xFF0000));
    GdImage image = drawing.Picture();
    EXPECT_TRUE(Inked(image, 70, 30));  // upper right
    EXPECT_FALSE(Inked(image, 30, 30));
    EXPECT_FALSE(Inked(image, 70, 70));
}

// The expected indexes follow the order of the calls: white is 0, the first new colour 1, red 2
// and black 3. Asking again for a colour must give its old index and use no new entry.
TEST(ResolveColour, ExactThenNewThenNearest) {
    GdImage image = Blank(4, 4);
    EXPECT_EQ(ResolveColour(image.get(), 255, 255, 255), 0);
    EXPECT_EQ(ResolveColour(image.get(), 10, 20, 30), 1);
    EXPECT_EQ(ResolveColour(image.get(), 10, 20, 30), 1);
    EXPECT_EQ(ResolveColourValue(image.get(), 0x0000FF), 2);  // red in the low byte
    EXPECT_EQ(gdImageRed(image.get(), 2), 255);
    EXPECT_EQ(gdImageBlue(image.get(), 2), 0);
    EXPECT_EQ(ResolveColourValue(image.get(), 0x1000000), 3);  // transparent draws black
    EXPECT_EQ(gdImageRed(image.get(), 3), 0);
    // Fills the palette with colours far from those tested below, so that no entry is left to
    // allocate.
    while (gdImageColorsTotal(image.get()) < gdMaxColors) {
        int n = gdImageColorsTotal(image.get());
        gdImageColorAllocate(image.get(), n, 100, 100);
    }
    // Off by 2, 1 and 1 from entry 1, a squared distance of 6, so that entry is the nearest.
    EXPECT_EQ(ResolveColour(image.get(), 12, 21, 29), 1);
    EXPECT_EQ(ResolveColour(image.get(), 250, 250, 250), 0);
    EXPECT_EQ(gdImageColorsTotal(image.get()), gdMaxColors);
}

// A thin solid pen is a plain palette index; patterns and thicker lines give gd's special pens
// instead. gd keeps a pointer to the brush image, so `brush` must outlive the lines drawn with it.
TEST(SeriesPen, PatternsAndBrushes) {
    GdImage image = Blank(40, 10);
    GdImage brush;
    SeriesStyle solid{1, kSolid, 0x0000FF};
    int red = SeriesPen(image.get(), solid, brush);
    EXPECT_GE(red, 0);
    EXPECT_FALSE(brush);

    SeriesStyle dotted{1, kDotted, 0x0000FF};
    EXPECT_EQ(SeriesPen(image.get(), dotted, brush), gdStyled);
    gdImageLine(image.get(), 0, 2, 39, 2, gdStyled);
    std::string row;
    // Comparing with `red` also shows that the dotted pen found the same palette entry as the
    // solid one.
    for (int x = 0; x < 8; ++x) row += gdImageGetPixel(image.get(), x, 2) == red ? 'X' : '.';
    EXPECT_EQ(row, "X.X.X.X.");

    SeriesStyle thick{3, kDotted, 0x0000FF};
    EXPECT_EQ(SeriesPen(image.get(), thick, brush), gdStyledBrushed);
    ASSERT_TRUE(brush);
    EXPECT_EQ(gdImageSX(brush.get()), 3);
    gdImagePtr first = brush.get();
    EXPECT_EQ(SeriesPen(image.get(), thick, brush), gdStyledBrushed);
    EXPECT_EQ(brush.get(), first);  // reused while its size stays
    gdImageLine(image.get(), 5, 7, 30, 7, gdStyledBrushed);
    // The line runs along y = 7, and a brush 3 pixels wide reaches one row to each side.
    EXPECT_EQ(gdImageGetPixel(image.get(), 5, 6), red);
    EXPECT_EQ(gdImageGetPixel(image.get(), 5, 8), red);

    SeriesStyle dashed{1, kDashed, 0x00FF00};
    // The brush left from the thick pen must not affect a pen of width 1.
    EXPECT_EQ(SeriesPen(image.get(), dashed, brush), gdStyled);
    SeriesStyle brushed{4, kSolid, 0x00FF00};
    EXPECT_EQ(SeriesPen(image.get(), brushed, brush), gdBrushed);
}

// The halo must cover exactly the pixels that touch ink at a corner; a pixel touching it only
// along a side stays blank. Text and halo go to separate images, so neither hides the other.
TEST(DrawGdTextHalo, DiagonalNeighboursOfInk) {
    GdImage text = Blank(30, 20);
    GdImage halo = Blank(30, 20);
    int ink = gdImageColorAllocate(text.get(), 0, 0, 0);
    int pen = gdImageColorAllocate(halo.get(), 0, 0, 0);
    DrawGdText(text.get(), SmallFont(), 5, 3, "A", ink, false);
    DrawGdTextHalo(halo.get(), SmallFont(), 5, 3, "A", pen);
    int inked = 0;
    // The scan leaves out the outermost pixels, so the neighbours looked up stay inside the 30 x
    // 20 image.
    for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 29; ++x) {
            bool diagonal = gdImageGetPixel(text.get(), x - 1, y - 1) == ink ||
                            gdImageGetPixel(text.get(), x + 1, y - 1) == ink ||
                            gdImageGetPixel(text.get(), x - 1, y + 1) == ink ||
                            gdImageGetPixel(text.get(), x + 1, y + 1) == ink;
            EXPECT_EQ(gdImageGetPixel(halo.get(), x, y) == pen, diagonal) << x << "," << y;
            inked += gdImageGetPixel(text.get(), x, y) == ink;
        }
    }
    // Without ink, the comparisons above would also pass for two blank images.
    EXPECT_GT(inked, 5);
}

// Transparency needs an extension block that came with GIF89a, so an opaque image can keep the
// older signature.
TEST(GdSurface, GifVersionFollowsTransparency) {
    std::unique_ptr<Surface> plain = MakeGdSurface(20, 10, kWhite, nullptr, ImageFormat::kGif);
    EXPECT_EQ(Written(*plain).substr(0, 6), "GIF87a");
    std::unique_ptr<Surface> clear =
        MakeGdSurface(20, 10, kTransparent, nullptr, ImageFormat::kGif);
    std::string bytes = Written(*clear);
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    GdImage back(gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), bytes.data()));
    ASSERT_TRUE(back);
    EXPECT_EQ(gdImageSX(back.get()), 20);
    // The background is the first palette entry, so index 0 is the transparent one.
    EXPECT_EQ(gdImageGetTransparent(back.get()), 0);
}

// Writes to /dev/full fail for lack of space. An image this small can sit in stdio's buffer, so
// the failure may not show before a flush.
TEST(GdSurface, RefusedStreamIsReported) {
    std::unique_ptr<Surface> surface = MakeGdSurface(20, 10, kWhite, nullptr, ImageFormat::kGif);
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(surface->Write(full));
    std::fclose(full);
}

// What an SVG surface writes for a few drawing calls, between the background and the end.
std::string SvgBody(ColourValue background, void (*draw)(Surface&)) {
    std::unique_ptr<Surface> surface = MakeSvgSurface(40, 20, background, nullptr);
    draw(*surface);
    return Written(*surface);
}

TEST(SvgSurface, ShapesWhereTheRasterHasItsPixels) {
    // Lines that go on in one pen make one polyline through the pixels' centres.
    std::string lines = SvgBody(kWhite, [](Surface& s) {
        Pen pen = s.Ink(0x0000FF);
        // A line of no length adds no second point to the polyline that the next call continues.
        s.Line(1, 1, 1, 1, pen);
        s.Line(1, 1, 10, 5, pen);
        s.Line(10, 5, 20, 2, pen);
        // Another pen starts a polyline of its own.
        s.Line(0, 9, 5, 9, s.Ink(0xFF0000));
    });
    EXPECT_NE(lines.find("<polyline points=\"1.5,1.5 10.5,5.5 20.5,2.5\" fill=\"none\" "
                         "stroke=\"#ff0000\" stroke-linecap=\"square\"/>"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("points=\"0.5,9.5 5.5,9.5\" fill=\"none\" stroke=\"#0000ff\""),
              std::string::npos);
    EXPECT_NE(lines.find("<rect width=\"40\" height=\"20\" fill=\"#ffffff\"/>"), std::string::npos);

    // A thick pen's rectangle takes its brush's room; a pattern fills with a tile.
    std::string bars = SvgBody(kTransparent, [](Surface& s) {
        // Corners are inclusive: x 5 to 8 widened by one pixel each side is 4 to 9, a width of 6,
        // and y 5 to 9 becomes 4 to 10, a height of 7.
        s.FillRectangle(5, 5, 8, 9, s.SeriesPen(SeriesStyle{3, kSolid, 0x00FF00}));
        // The corners come in reverse order and must be sorted: x 6 to 8 and y 1 to 2 give a 3 x 2
        // rectangle.
        s.FillRectangle(8, 2, 6, 1, s.SeriesPen(SeriesStyle{1, kDotted, 0x00FF00}));
    });
    EXPECT_NE(bars.find("<rect x=\"4\" y=\"4\" width=\"6\" height=\"7\" fill=\"#00ff00\"/>"),
              std::string::npos)
        << bars;
    EXPECT_NE(bars.find("<pattern id=\"fill00ff00-3\""), std::string::npos);
    EXPECT_NE(bars.find("<rect x=\"6\" y=\"1\" width=\"3\" height=\"2\" "
                        "fill=\"url(#fill00ff00-3)\"/>"),
              std::string::npos);
    EXPECT_EQ(bars.find("<rect width=\"40\""), std::string::npos);  // no background

    // Text stays text, escaped, placed by its cells; clipping wraps what follows.
    std::string text = SvgBody(kWhite, [](Surface& s) {
        // Inclusive bounds again: 2 to 37 is 36 wide, and 2 to 17 is 16 high.
        s.Clip(2, 2, 37, 17);
        // Cells are 6 wide. The two leading blanks move the start from 3 to 15, and the seven
        // characters left take 42; the escapes do not count towards the length.
        s.Text(SmallFont(), 3, 4, "  a<b & c", s.Ink(kBlack), false);
        // Upward text turns about the lower edge of its starting pixel, so y 16 becomes 17.
        s.Text(SmallFont(), 3, 16, "Up", s.Ink(kBlack), true);
    });
    EXPECT_NE(text.find("<clipPath id=\"clip0\"><rect x=\"2\" y=\"2\" width=\"36\" "
                        "height=\"16\"/></clipPath>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<text x=\"15\" y=\"13.6\" font-size=\"10\" textLength=\"42\" "
                        "fill=\"#000000\">a&lt;b &amp; c</text>"),
              std::string::npos);
    EXPECT_NE(text.find("transform=\"translate(3 17) rotate(-90)\""), std::string::npos);
    // The group opened for clipping is closed before the document ends.
    EXPECT_NE(text.find("</g>\n</svg>\n"), std::string::npos);
}

// Case does not matter, but the ending must match in full and include its dot: "png" alone and
// "chart.svgz" both fall back to GIF, as does a missing name.
TEST(FormatForOutput, ByTheNamesEnding) {
    EXPECT_EQ(FormatForOutput(nullptr), ImageFormat::kGif);
    EXPECT_EQ(FormatForOutput("chart.gif"), ImageFormat::kGif);
    EXPECT_EQ(FormatForOutput("chart"), ImageFormat::kGif);
    EXPECT_EQ(FormatForOutput("chart.png"), ImageFormat::kPng);
    EXPECT_EQ(FormatForOutput("CHART.Png"), ImageFormat::kPng);
    EXPECT_EQ(FormatForOutput("png"), ImageFormat::kGif);
    EXPECT_EQ(FormatForOutput("chart.svg"), ImageFormat::kSvg);
    EXPECT_EQ(FormatForOutput("dir/CHART.SvG"), ImageFormat::kSvg);
    EXPECT_EQ(FormatForOutput("chart.svgz"), ImageFormat::kGif);
}

}  // namespace
