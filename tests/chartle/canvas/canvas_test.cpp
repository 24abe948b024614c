/*
 * Checks the drawing helpers by running them on small gd palette images and reading single pixels,
 * palette entries or file bytes back. Most cases start from Blank, whose white background has
 * index 0, and then allocate the colours they look for. The cases cover integer trigonometry,
 * wedges, colour lookup, line pens, text halos and GIF output.
 */
#include <gd.h>
#include <gdfonts.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "chartle/canvas/fill_wedge.h"
#include "chartle/canvas/gd_image.h"
#include "chartle/canvas/resolve_colour.h"
#include "chartle/canvas/series_pen.h"
#include "chartle/canvas/text.h"
#include "chartle/canvas/trig_tables.h"
#include "chartle/canvas/write_image.h"

namespace {

// In a gd palette image the first colour allocated becomes the background, so index 0 means "not
// drawn" in the pixel checks below.
GdImage Blank(int width, int height) {
    GdImage image(gdImageCreate(width, height));
    gdImageColorAllocate(image.get(), 255, 255, 255);
    return image;
}

// The tables hold sine and cosine times 1024 as integers. In floating point the sine of 30 degrees
// comes out just below 0.5, and plain truncation would then give 511 instead of 512.
TEST(TrigTables, TruncatedTowardZeroWithExactHalves) {
    EXPECT_EQ(CosTable(0), 1024);
    EXPECT_EQ(CosTable(60), 512);
    EXPECT_EQ(SinTable(30), 512);
    EXPECT_EQ(SinTable(90), 1024);
    EXPECT_EQ(CosTable(90), 0);
    EXPECT_EQ(CosTable(45), 724);  // 724.077
    // Rounding down would give -725 here, so this value tells truncation toward zero from floor.
    EXPECT_EQ(CosTable(135), -724);
    EXPECT_EQ(SinTable(270), -1024);
    // Angles past a full turn wrap: 390 degrees reads the same entry as 30.
    EXPECT_EQ(SinTable(360 + 30), 512);
}

// The start, 350, is larger than the end, 10, so the wedge must cover the 20 degrees across zero
// and not the other 340. Angles grow clockwise on the screen because y grows downward, which puts
// 90 degrees below the centre.
TEST(FillWedge, WrapsThroughZero) {
    GdImage image = Blank(101, 101);
    int ink = gdImageColorAllocate(image.get(), 255, 0, 0);
    FillWedge(image.get(), 50, 50, 100, 100, 350, 10, ink);
    EXPECT_EQ(gdImageGetPixel(image.get(), 90, 50), ink);  // 0 degrees, 3 o'clock
    EXPECT_EQ(gdImageGetPixel(image.get(), 90, 45), ink);  // a little above
    EXPECT_EQ(gdImageGetPixel(image.get(), 90, 55), ink);  // a little below
    EXPECT_EQ(gdImageGetPixel(image.get(), 50, 90), 0);    // 90 degrees stays empty
    EXPECT_EQ(gdImageGetPixel(image.get(), 10, 50), 0);
    EXPECT_EQ(gdImageGetPixel(image.get(), 80, 30), 0);  // about 326 degrees
}

// Ends 360 degrees apart name the same direction, yet they must fill the whole disc and not an
// empty wedge. The second pair checks this with a negative start.
TEST(FillWedge, EqualEndsAreAWholeDisc) {
    for (auto [start, end] : {std::pair{0, 360}, std::pair{-90, 270}}) {
        GdImage image = Blank(101, 101);
        int ink = gdImageColorAllocate(image.get(), 0, 0, 255);
        FillWedge(image.get(), 50, 50, 100, 100, start, end, ink);
        for (auto [x, y] : {std::pair{90, 50}, {50, 90}, {10, 50}, {50, 10}, {75, 75}, {25, 25}}) {
            EXPECT_EQ(gdImageGetPixel(image.get(), x, y), ink) << start << " " << x << "," << y;
        }
        // This corner is about 68 pixels from the centre, outside the radius of 50.
        EXPECT_EQ(gdImageGetPixel(image.get(), 2, 2), 0);
    }
}

// With zero at 3 o'clock, -90 is 12 o'clock, so only the upper right quarter is filled.
TEST(FillWedge, QuarterFromTwelveOClock) {
    GdImage image = Blank(101, 101);
    int ink = gdImageColorAllocate(image.get(), 0, 0, 255);
    FillWedge(image.get(), 50, 50, 100, 100, -90, 0, ink);
    EXPECT_EQ(gdImageGetPixel(image.get(), 70, 30), ink);  // upper right
    EXPECT_EQ(gdImageGetPixel(image.get(), 30, 30), 0);
    EXPECT_EQ(gdImageGetPixel(image.get(), 70, 70), 0);
}

// Indexes are handed out in order, so the expected numbers depend on the calls before them: white
// is already 0, the first new colour gets 1, and asking for it again must not add an entry.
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
    // Uses up the remaining palette entries so that the next lookups can't allocate and must
    // settle for the nearest colour.
    while (gdImageColorsTotal(image.get()) < gdMaxColors) {
        int n = gdImageColorsTotal(image.get());
        gdImageColorAllocate(image.get(), n, 100, 100);
    }
    // The squared distance to entry 1 (10, 20, 30) is 4 + 1 + 1 = 6, far less than to the filler
    // colours.
    EXPECT_EQ(ResolveColour(image.get(), 12, 21, 29), 1);
    EXPECT_EQ(ResolveColour(image.get(), 250, 250, 250), 0);
    EXPECT_EQ(gdImageColorsTotal(image.get()), gdMaxColors);
}

// The pen returned is a plain colour index for a thin solid line, and one of gd's special colours
// when a pattern, a brush or both are needed. SeriesPen stores the style or brush in the image, so
// it has to run before the line is drawn.
TEST(SeriesPen, PatternsAndBrushes) {
    GdImage image = Blank(40, 10);
    SeriesStyle solid{nullptr, 1, kSolid, 0x0000FF};
    int red = SeriesPen(image.get(), solid);
    EXPECT_GE(red, 0);
    EXPECT_FALSE(solid.brush);

    SeriesStyle dotted{nullptr, 1, kDotted, 0x0000FF};
    EXPECT_EQ(SeriesPen(image.get(), dotted), gdStyled);
    // gdStyled repeats the style last set on the image, here one inked pixel and one gap.
    gdImageLine(image.get(), 0, 2, 39, 2, gdStyled);
    std::string row;
    for (int x = 0; x < 8; ++x) row += gdImageGetPixel(image.get(), x, 2) == red ? 'X' : '.';
    EXPECT_EQ(row, "X.X.X.X.");

    SeriesStyle thick{nullptr, 3, kDotted, 0x0000FF};
    EXPECT_EQ(SeriesPen(image.get(), thick), gdStyledBrushed);
    ASSERT_TRUE(thick.brush);
    EXPECT_EQ(gdImageSX(thick.brush.get()), 3);
    // The raw pointer is kept only to compare addresses: a second call with the same width must
    // not build another brush.
    gdImagePtr brush = thick.brush.get();
    EXPECT_EQ(SeriesPen(image.get(), thick), gdStyledBrushed);
    EXPECT_EQ(thick.brush.get(), brush);  // reused while its size stays
    // A brush 3 pixels wide is centred on the line, so y = 7 also inks rows 6 and 8.
    gdImageLine(image.get(), 5, 7, 30, 7, gdStyledBrushed);
    EXPECT_EQ(gdImageGetPixel(image.get(), 5, 6), red);
    EXPECT_EQ(gdImageGetPixel(image.get(), 5, 8), red);

    SeriesStyle dashed{nullptr, 1, kDashed, 0x00FF00};
    EXPECT_EQ(SeriesPen(image.get(), dashed), gdStyled);
    SeriesStyle brushed{nullptr, 4, kSolid, 0x00FF00};
    EXPECT_EQ(SeriesPen(image.get(), brushed), gdBrushed);
}

// A halo pixel must be set exactly where at least one of its four diagonal neighbours is inked in
// the plain text. Both images use the same size and text position, so their coordinates can be
// compared directly.
TEST(DrawStringHalo, DiagonalNeighboursOfInk) {
    GdImage text = Blank(30, 20);
    GdImage halo = Blank(30, 20);
    int ink = gdImageColorAllocate(text.get(), 0, 0, 0);
    int pen = gdImageColorAllocate(halo.get(), 0, 0, 0);
    DrawText(text.get(), *gdFontGetSmall(), 5, 3, "A", ink, false);
    DrawStringHalo(halo.get(), *gdFontGetSmall(), 5, 3, "A", pen);
    int inked = 0;
    // The outermost pixels are left out so that all four neighbours lie inside the image.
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
    // Without this check two blank images would agree everywhere and the test would pass with
    // nothing drawn.
    EXPECT_GT(inked, 5);
}

// Returns what WriteImage puts into a temporary file, at most 64 KiB of it. It uses EXPECT because
// gtest's ASSERT macros work only in functions that return void.
std::string GifBytes(gdImagePtr image) {
    std::FILE* file = std::tmpfile();
    EXPECT_TRUE(WriteImage(image, file, ImageFormat::kGif));
    std::rewind(file);
    std::string bytes(64 * 1024, '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

// Transparency needs an extension that only GIF89a has, so the header changes once a transparent
// index is set. Decoding the bytes again shows that the index itself was written too.
TEST(WriteImage, VersionFollowsTransparency) {
    GdImage image = Blank(20, 10);
    EXPECT_EQ(GifBytes(image.get()).substr(0, 6), "GIF87a");
    gdImageColorTransparent(image.get(), 0);
    std::string bytes = GifBytes(image.get());
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");
    GdImage back(gdImageCreateFromGifPtr(static_cast<int>(bytes.size()), bytes.data()));
    ASSERT_TRUE(back);
    EXPECT_EQ(gdImageSX(back.get()), 20);
    EXPECT_EQ(gdImageGetTransparent(back.get()), 0);
}

TEST(WriteImage, RefusedStreamIsReported) {
    GdImage image = Blank(20, 10);
    // Writes to this Linux device fail as if the disk were full. With stdio buffering, so small an
    // image may meet that error only when the stream is flushed.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    EXPECT_FALSE(WriteImage(image.get(), full, ImageFormat::kGif));
    std::fclose(full);
}

}  // namespace
