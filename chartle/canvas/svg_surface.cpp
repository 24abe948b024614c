/*
 * Builds an SVG document as text while the chart draws, and sends it to the stream in one go at
 * the end. Pens are indices into a list of colour, width and pattern. Drawing calls append
 * elements to the body, while clip paths and fill patterns go to a separate definitions string
 * written ahead of it. Consecutive lines gather in an open polyline, so whatever must appear above
 * it has to flush it first; shapes in the same pen wait behind it instead. Paint order is
 * therefore the order in which elements reach the body.
 */
#include "chartle/canvas/svg_surface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "chartle/canvas/glyph.h"
#include "chartle/canvas/series_pen.h"
#include "chartle/canvas/wedge.h"
#include "chartle/options/font_text.h"

namespace {

// A monospace face is 0.6 em wide a character: this size fills the font's cell width, unless
// that makes it taller than the cell.
constexpr double kAdvancePerEm = 0.6;
// The baseline of the bitmap fonts' letters, as a part of the cell height from its top.
constexpr double kBaseline = 0.8;

struct SvgPen {
    ColourValue colour = kBlack;
    int width = 1;
    int pattern = kSolid;

    bool operator==(const SvgPen&) const = default;
};

// Printing two decimals guarantees a point, which stops the zero stripping before it reaches whole
// digits: 100.00 gives 100 and 12.50 gives 12.5. Tiny negatives round to -0 and are returned as 0.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    std::string s(text);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

std::string Colour(ColourValue colour) {
    char text[8];
    // Red sits in the low byte, so 0x0000FF becomes #ff0000; the seven characters and the
    // terminator fill the buffer exactly.
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                  (colour >> 16) & 0xFF);
    return text;
}

std::string Base64(const void* data, size_t size) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    // Three bytes make four digits, and a short last group is padded with equals signs. The single
    // byte 0x4D gives T, Q and two padding signs.
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = bytes[i] << 16;
        if (i + 1 < size) group |= bytes[i + 1] << 8;
        if (i + 2 < size) group |= bytes[i + 2];
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        out += i + 1 < size ? kDigits[group >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[group & 63] : '=';
    }
    return out;
}

// Character data for a text element: UTF-8 with the XML specials escaped; control characters,
// which XML cannot carry, become blanks.
std::string XmlText(std::string_view text) {
    std::string utf8 = TextAsUtf8(text);
    std::string out;
    // The ASCII tests cannot hit the inside of a multi-byte character, whose bytes are all 0x80 or
    // above. Quotes stay as they are because the result goes between tags, not into an attribute.
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c < 0x20) {
            out += ' ';
        } else if (c == 0xEF && utf8.compare(i + 1, 1, "\xBF") == 0 && i + 2 < utf8.size() &&
                   (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF')) {
            out += "\xEF\xBF\xBD";  // U+FFFE and U+FFFF are no XML characters
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

class SvgSurface : public Surface {
  public:
    SvgSurface(int width, int height, ColourValue background)
        : width_(width), height_(height), background_(background) {
        // Equal pens share an index, so on a black background both members hold 0.
        backgroundPen_ = PenFor({background, 1, kSolid});
        black_ = PenFor({kBlack, 1, kSolid});
        if (background != kTransparent) {
            body_ += "<rect width=\"" + std::to_string(width) + "\" height=\"" +
                     std::to_string(height) + "\" fill=\"" + Colour(background) + "\"/>\n";
        }
    }

    // Has to run before the drawing calls, because the image is appended to the body after the
    // background rectangle and later elements cover it.
    void Overlay(gdImagePtr picture) {
        int size = 0;
        void* png = gdImagePngPtr(picture, &size);
        if (!png) return;
        body_ += "<image width=\"" + std::to_string(gdImageSX(picture)) + "\" height=\"" +
                 std::to_string(gdImageSY(picture)) + "\" xlink:href=\"data:image/png;base64," +
                 Base64(png, size) + "\"/>\n";
        gdFree(png);
    }

    int Width() const override { return width_; }
    int Height() const override { return height_; }

    Pen Ink(ColourValue colour) override { return PenFor({colour, 1, kSolid}); }
    Pen SeriesPen(const SeriesStyle& style) override {
        // Thickness 0 or 1 gives a one-pixel pen and 150 is cut to 100, the same limits as the
        // raster brush.
        int width = style.thickness >= 2 ? std::min<int>(style.thickness, kMaxBrush) : 1;
        return PenFor({style.colour, width, style.patternState});
    }
    Pen Background() const override { return backgroundPen_; }
    Pen Black() const override { return black_; }

    // Lines that go on from where the last one ended, in the same pen, make one polyline.
    void Line(int x0, int y0, int x1, int y1, Pen pen) override {
        // From (0,0) to (5,5) and on to (9,2) in one pen gives a single polyline of three points,
        // which lets a dash pattern run on across the joint.
        if (chain_.empty() || pen != chainPen_ || chain_.back().x != x0 || chain_.back().y != y0) {
            Flush();
            chainPen_ = pen;
            chain_.push_back({x0, y0});
        }
        // A zero-length line adds no point, so a chain may consist of its start alone.
        if (chain_.back().x != x1 || chain_.back().y != y1) chain_.push_back({x1, y1});
    }

    void FillRectangle(int x0, int y0, int x1, int y1, Pen pen) override {
        Flush();
        const SvgPen& p = pens_[pen];
        if (x1 < x0) std::swap(x0, x1);
        if (y1 < y0) std::swap(y0, y1);
        // A thick pen stamps its square brush on every pixel, centred on it.
        x0 -= p.width / 2;
        y0 -= p.width / 2;
        // Width 4 reaches two pixels left and one right, width 5 two on both sides; either way the
        // rectangle grows by the width minus one.
        x1 += p.width - 1 - p.width / 2;
        y1 += p.width - 1 - p.width / 2;
        body_ += "<rect x=\"" + std::to_string(x0) + "\" y=\"" + std::to_string(y0) +
                 "\" width=\"" + std::to_string(x1 - x0 + 1) + "\" height=\"" +
                 std::to_string(y1 - y0 + 1) + "\" fill=\"" + Fill(pen) + "\"/>\n";
    }

    void FillEllipse(int cx, int cy, int width, int height, Pen pen) override {
        Shape(EllipseElement(cx, cy, width, height, pen) + " fill=\"" + Fill(pen) + "\"/>\n", pen);
    }

    void Ellipse(int cx, int cy, int width, int height, Pen pen) override {
        Shape(EllipseElement(cx, cy, width, height, pen) + " fill=\"none\"" + Stroke(pen) + "/>\n",
              pen);
    }

    void FillWedge(int cx, int cy, int width, int height, int start, int end, Pen pen) override {
        Flush();
        // The path runs from the centre along one rim point a degree and back; equal angles yield
        // 361 points and so the whole disc.
        std::vector<WedgePoint> rim = WedgeRim(cx, cy, width, height, start, end);
        std::string d = "M" + Point(cx, cy);
        for (const WedgePoint& p : rim) d += " L" + Point(p.x, p.y);
        body_ += "<path d=\"" + d + " Z\" fill=\"" + Fill(pen) + "\"/>\n";
    }

    void Text(const Font& font, int x, int y, std::string_view text, Pen pen,
              bool upward) override {
        Flush();
        body_ +=
            TextElement(font, x, y, text, upward, "fill=\"" + Colour(pens_[pen].colour) + "\"");
    }

    // The text in the halo's colour with a two-pixel outline, beneath the text itself.
    void TextHalo(const Font& font, int x, int y, std::string_view text, Pen pen) override {
        Flush();
        ColourValue colour = pens_[pen].colour;
        // With a transparent background there is no colour to paint a halo in.
        if (colour == kTransparent) return;
        std::string paint = Colour(colour);
        body_ += TextElement(font, x, y, text, false,
                             "fill=\"" + paint + "\" stroke=\"" + paint +
                                 "\" stroke-width=\"2\" stroke-linejoin=\"round\"");
    }

    void Clip(int x0, int y0, int x1, int y1) override {
        // Pending lines belong to the old clip region and must be written before its group closes.
        Flush();
        // Closing the previous group keeps clips from nesting, where SVG would intersect the old
        // region with the new one.
        if (clipped_) body_ += "</g>\n";
        int id = clips_++;
        defs_ += "<clipPath id=\"clip" + std::to_string(id) + "\"><rect x=\"" + std::to_string(x0) +
                 "\" y=\"" + std::to_string(y0) + "\" width=\"" +
                 std::to_string(std::max(0, x1 - x0 + 1)) + "\" height=\"" +
                 std::to_string(std::max(0, y1 - y0 + 1)) + "\"/></clipPath>\n";
        body_ += "<g clip-path=\"url(#clip" + std::to_string(id) + ")\">\n";
        clipped_ = true;
    }

    bool Write(FILE* out) override {
        Flush();
        std::string size = "width=\"" + std::to_string(width_) + "\" height=\"" +
                           std::to_string(height_) + "\" viewBox=\"0 0 " + std::to_string(width_) +
                           " " + std::to_string(height_) + "\"";
        // The xml:space attribute keeps runs of blanks inside labels, which the measured text
        // length counts.
        std::string document =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" " +
            size + " font-family=\"monospace\" xml:space=\"preserve\">\n";
        if (!defs_.empty()) document += "<defs>\n" + defs_ + "</defs>\n";
        document += body_;
        // The closing tag goes to the local document only, so the body stays usable for a later
        // write.
        if (clipped_) document += "</g>\n";
        document += "</svg>\n";
        bool written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
        return written && std::fflush(out) == 0;
    }

  private:
    // The list only grows, so an index stays valid for the life of the surface. Returning the same
    // index for equal pens is what lets lines be joined by comparing indices.
    Pen PenFor(const SvgPen& pen) {
        auto found = std::find(pens_.begin(), pens_.end(), pen);
        if (found != pens_.end()) return static_cast<Pen>(found - pens_.begin());
        pens_.push_back(pen);
        return static_cast<Pen>(pens_.size() - 1);
    }

    // A thick line is centred where its brush is: half a pixel up and left for even widths.
    double Centre(int pixel, Pen pen) const {
        int width = pens_[pen].width;
        // Width 4 covers pixels p-2 to p+1, whose middle is p; width 1 gives p+0.5, the centre of
        // the pixel. The last term is an integer division, which yields the shift for even widths.
        return pixel + 0.5 + (width - 1) / 2.0 - width / 2;
    }

    std::string Point(int x, int y) const { return Number(x + 0.5) + "," + Number(y + 0.5); }

    // A squeezed chart can leave an ellipse a negative size: the raster draws it mirrored.
    std::string EllipseElement(int cx, int cy, int width, int height, Pen pen) const {
        width = std::abs(width);
        height = std::abs(height);
        std::string centre =
            "cx=\"" + Number(Centre(cx, pen)) + "\" cy=\"" + Number(Centre(cy, pen)) + "\"";
        if (width == height) return "<circle " + centre + " r=\"" + Number(width / 2.0) + "\"";
        return "<ellipse " + centre + " rx=\"" + Number(width / 2.0) + "\" ry=\"" +
               Number(height / 2.0) + "\"";
    }

    // Shapes in the pen of an open polyline (the joints of a series) follow it, so that the
    // polyline stays whole.
    void Shape(const std::string& element, Pen pen) {
        // A line, a joint and another line in one pen come out as one polyline with the joint
        // after it; writing the joint at once would put it beneath the line.
        if (chain_.empty() || pen != chainPen_) {
            Flush();
            body_ += element;
        } else {
            pending_ += element;
        }
    }

    void Flush() {
        if (!chain_.empty()) {
            std::string points;
            for (const WedgePoint& p : chain_) {
                if (!points.empty()) points += ' ';
                points += Number(Centre(p.x, chainPen_)) + "," + Number(Centre(p.y, chainPen_));
            }
            // A line from a point to itself is one dot.
            if (chain_.size() == 1) points += " " + points;
            // A thin patterned line paints its gaps in the background, as the raster does.
            const SvgPen& pen = pens_[chainPen_];
            if (pen.pattern != kSolid && pen.width == 1 && background_ != kTransparent) {
                body_ += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" +
                         Colour(background_) + "\" stroke-linecap=\"square\"/>\n";
            }
            body_ +=
                "<polyline points=\"" + points + "\" fill=\"none\"" + Stroke(chainPen_) + "/>\n";
            chain_.clear();
        }
        body_ += pending_;
        pending_.clear();
    }

    // Pattern gaps are one pixel long a step, as the raster draws them pixel by pixel.
    std::string Stroke(Pen pen) const {
        const SvgPen& p = pens_[pen];
        std::string s = " stroke=\"" + Colour(p.colour) + "\"";
        if (p.width != 1) s += " stroke-width=\"" + std::to_string(p.width) + "\"";
        // The dash arrays are the raster's pixel patterns rolled round: two on, two off, two on
        // repeats as four on and two off, and the offset of 2 starts in the middle of the dash.
        // Solid lines get square caps, which cover the outer half of the end pixels.
        switch (p.pattern) {
            case kDashed:
                return s + " stroke-dasharray=\"4,2\" stroke-dashoffset=\"2\"";
            case kDotted:
                return s + " stroke-dasharray=\"1,1\"";
            case kDashDot:
                return s + " stroke-dasharray=\"4,1\" stroke-dashoffset=\"3\"";
            default:
                return s + " stroke-linecap=\"square\"";
        }
    }

    // Patterned fills are tiles of the pattern's pixels on the background.
    std::string Fill(Pen pen) {
        const SvgPen& p = pens_[pen];
        if (p.pattern == kSolid) return Colour(p.colour);
        // The width is not in the id, so pens that differ only in thickness share a tile: red
        // dashes give fillff0000-2.
        std::string id = "fill" + Colour(p.colour).substr(1) + "-" + std::to_string(p.pattern);
        if (patterns_.insert(id).second) {
            // Ink pixels of the tile, as (x, y) pairs, and its size.
            std::vector<std::pair<int, int>> ink;
            // Dots tile as a 2 by 2 chequerboard; the other two patterns are one row high and so
            // fill as vertical stripes.
            int w = 2, h = 2;
            if (p.pattern == kDotted) {
                ink = {{0, 0}, {1, 1}};
            } else if (p.pattern == kDashed) {
                w = 6, h = 1, ink = {{0, 0}, {1, 0}, {4, 0}, {5, 0}};
            } else {
                w = 5, h = 1, ink = {{0, 0}, {2, 0}, {3, 0}, {4, 0}};
            }
            defs_ += "<pattern id=\"" + id + "\" patternUnits=\"userSpaceOnUse\" width=\"" +
                     std::to_string(w) + "\" height=\"" + std::to_string(h) + "\">";
            // With a transparent background the gaps stay open.
            if (background_ != kTransparent) {
                defs_ += "<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                         "\" fill=\"" + Colour(background_) + "\"/>";
            }
            for (auto [x, y] : ink) {
                defs_ += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                         "\" width=\"1\" height=\"1\" fill=\"" + Colour(p.colour) + "\"/>";
            }
            defs_ += "</pattern>\n";
        }
        return "url(#" + id + ")";
    }

    // Leading and trailing blanks only move the text: the element holds the rest, stretched
    // over the cells it takes.
    std::string TextElement(const Font& font, int x, int y, std::string_view text, bool upward,
                            const std::string& paint) const {
        size_t first = text.find_first_not_of(' ');
        if (first == std::string_view::npos) return {};
        size_t last = text.find_last_not_of(' ');
        std::string_view shown = text.substr(first, last - first + 1);
        // GlyphOf takes one byte a character, so lengths come from the FontText form and not from
        // the bytes passed in.
        int lead = 0;
        for (unsigned char c : FontText(text.substr(0, first))) lead += GlyphOf(font, c).advance;
        int length = 0;
        for (unsigned char c : FontText(shown)) length += GlyphOf(font, c).advance;
        // A cell 6 wide and 12 high gives size 10; one 12 wide and 16 high would need 20 and is
        // held at 16.
        double size = std::min(font.width / kAdvancePerEm, static_cast<double>(font.height));
        std::string attributes = "font-size=\"" + Number(size) + "\" textLength=\"" +
                                 std::to_string(length) + "\" " + paint;
        // The medium font is libgd's medium bold.
        if (&font == &MediumFont()) attributes += " font-weight=\"bold\"";
        double baseline = font.height * kBaseline;
        std::string place;
        // Rotation by -90 degrees turns the text's x axis upwards. The origin is the lower edge of
        // pixel y, hence the 1, and leading blanks move it further up.
        if (upward) {
            place = "x=\"0\" y=\"" + Number(baseline) + "\" transform=\"translate(" +
                    std::to_string(x) + " " + std::to_string(y + 1 - lead) + ") rotate(-90)\"";
        } else {
            place = "x=\"" + std::to_string(x + lead) + "\" y=\"" + Number(y + baseline) + "\"";
        }
        return "<text " + place + " " + attributes + ">" + XmlText(shown) + "</text>\n";
    }

    int width_;
    int height_;
    ColourValue background_;
    std::vector<SvgPen> pens_;
    Pen backgroundPen_ = 0;
    Pen black_ = 0;
    std::string defs_;
    std::string body_;
    std::vector<WedgePoint> chain_;  // the open polyline
    Pen chainPen_ = 0;
    std::string pending_;  // shapes that follow it
    // Ids already defined, so that a pattern is not written twice.
    std::set<std::string> patterns_;
    int clips_ = 0;
    bool clipped_ = false;
};

}  // namespace

// The overlay is encoded into the document here and not kept, so the caller may free it
// afterwards.
std::unique_ptr<Surface> MakeSvgSurface(int width, int height, ColourValue background,
                                        gdImagePtr overlay) {
    auto surface = std::make_unique<SvgSurface>(width, height, background);
    if (overlay) surface->Overlay(overlay);
    return surface;
}
