#include "chartle/options/font.h"

#include <gd.h>
#include <gdfontl.h>
#include <gdfontmb.h>
#include <gdfonts.h>
#include <gdfontt.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>

#include "common/crc_exception.h"

namespace {

// Cuts `count` glyphs starting at character `first` out of a libgd font, keeping rows
// `skipRows` to `skipRows + height` of each of its cells.
Font FromGdFont(gdFontPtr source, int32_t count, int32_t first, int32_t height, int skipRows) {
    Font font;
    font.count = count;
    font.first = first;
    font.width = source->w;
    font.height = height;
    font.data.reserve(static_cast<size_t>(count) * font.width * height);
    for (int32_t c = first; c < first + count; ++c) {
        const char* cell =
            source->data + static_cast<size_t>(c - source->offset) * source->w * source->h;
        for (int row = skipRows; row < skipRows + height; ++row) {
            for (int column = 0; column < source->w; ++column) {
                font.data.push_back(cell[row * source->w + column] != 0 ? 1 : 0);
            }
        }
    }
    return font;
}

// Fonts read from files live until the end of the run.
std::deque<std::unique_ptr<Font>>& LoadedFonts() {
    static std::deque<std::unique_ptr<Font>> fonts;
    return fonts;
}

bool StartsWithFolded(const char* text, const char* prefix) {
    for (; *prefix != '\0'; ++text, ++prefix) {
        if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
    }
    return true;
}

// Limits that keep a hostile header from asking for memory out of all proportion.
constexpr int32_t kMaxGlyphs = 65536;
constexpr int32_t kMaxCellSide = 1024;
constexpr size_t kMaxGlyphBytes = 16u << 20;

bool CellsAreSane(const Font& font) {
    if (font.count <= 0 || font.width <= 0 || font.height <= 0) return false;
    if (font.count > kMaxGlyphs || font.width > kMaxCellSide || font.height > kMaxCellSide) {
        return false;
    }
    return static_cast<size_t>(font.count) * font.width * font.height <= kMaxGlyphBytes;
}

size_t GlyphBytes(const Font& font) {
    return static_cast<size_t>(font.count) * font.width * font.height;
}

// Bytes left to read in `stream`, or SIZE_MAX when that cannot be told (a pipe).
size_t RemainingBytes(FILE* stream) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode)) return SIZE_MAX;
    long at = std::ftell(stream);
    if (at < 0 || at > info.st_size) return SIZE_MAX;
    return static_cast<size_t>(info.st_size - at);
}

std::string ReadRest(FILE* stream) {
    std::string text;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, stream)) > 0) text.append(block, got);
    return text;
}

// Header "Key: value" lines, up to an empty line; then the glyphs as "#w" and rows of "X".
std::unique_ptr<Font> ReadTextFont(FILE* stream) {
    auto font = std::make_unique<Font>();
    bool endedHeader = false;
    char line[1024];
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        const char* text = line;
        while (std::isspace(static_cast<unsigned char>(*text))) ++text;
        if (*text == '\0') {
            endedHeader = true;
            break;
        }
        const char* colon = std::strchr(line, ':');
        if (colon == nullptr) continue;
        std::string key(line, static_cast<size_t>(colon - line));
        int32_t value = static_cast<int32_t>(std::atoi(colon + 1));
        if (StartsWithFolded(key.c_str(), "offset")) {
            font->first = value;
        } else if (StartsWithFolded(key.c_str(), "count")) {
            font->count = value;
        } else if (StartsWithFolded(key.c_str(), "height")) {
            font->height = value;
        } else if (key.size() == 5 && StartsWithFolded(key.c_str(), "width")) {
            font->width = value;
        }
        // "kern" asks for a proportional caption font. The reader has only ever stored
        // fixed-cell glyphs (it never set a data size), so such fonts stay fixed-cell.
    }
    if (font->first == 0) throw MakeError(16, "Offset");
    if (font->count == 0) throw MakeError(16, "Count");
    if (font->width == 0) throw MakeError(16, "Width");
    if (font->height == 0) throw MakeError(16, "Height");
    if (!endedHeader) throw MakeError(15);
    if (!CellsAreSane(*font)) return nullptr;

    font->data.assign(GlyphBytes(*font), 0);
    const std::string glyphs = ReadRest(stream);
    const size_t cellBytes = static_cast<size_t>(font->width) * font->height;
    long glyph = -1;
    long glyphWidth = 0;
    long startColumn = 0;
    long row = 0;
    long filled = 0;  // pixels the current row has received
    for (size_t i = 0; i < glyphs.size(); ++i) {
        char c = glyphs[i];
        if (c == '#') {
            char* end = nullptr;
            glyphWidth = std::strtol(glyphs.c_str() + i + 1, &end, 0);
            i = static_cast<size_t>(end - glyphs.c_str()) - 1;
            ++glyph;
            startColumn = (font->width - glyphWidth) / 2;
            row = 0;
            filled = 0;
            continue;
        }
        if ((c != 'X' && c != ' ') || glyph < 0 || glyphWidth <= 0) continue;
        if (filled == glyphWidth) {
            ++row;
            filled = 0;
        }
        long column = startColumn + filled++;
        // Pixels outside the glyph's own cell are dropped.
        if (c != 'X' || glyph >= font->count || row >= font->height || column < 0 ||
            column >= font->width) {
            continue;
        }
        font->data[static_cast<size_t>(glyph) * cellBytes + row * font->width + column] = 1;
    }
    return font;
}

uint32_t LittleEndian32(const unsigned char* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void PutLittleEndian32(std::string& out, int32_t value) {
    uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
}

std::unique_ptr<Font> ReadBinaryFont(FILE* stream) {
    unsigned char record[28];
    if (std::fread(record, 1, sizeof record, stream) != sizeof record) return nullptr;
    auto font = std::make_unique<Font>();
    font->count = static_cast<int32_t>(LittleEndian32(record));
    font->first = static_cast<int32_t>(LittleEndian32(record + 4));
    font->width = static_cast<int32_t>(LittleEndian32(record + 8));
    font->height = static_cast<int32_t>(LittleEndian32(record + 12));
    const int32_t dataSize = static_cast<int32_t>(LittleEndian32(record + 20));
    // Proportional data is never written by the reader; a file that claims it is not ours.
    if (dataSize != 0 || !CellsAreSane(*font)) return nullptr;
    const size_t bytes = GlyphBytes(*font);
    if (bytes > RemainingBytes(stream)) return nullptr;
    font->data.resize(bytes);
    if (std::fread(font->data.data(), 1, bytes, stream) != bytes) return nullptr;
    return font;
}

void WriteCache(const std::string& path, const Font& font) {
    std::string out = "ZKFB 1.000000\r\n";
    PutLittleEndian32(out, font.count);
    PutLittleEndian32(out, font.first);
    PutLittleEndian32(out, font.width);
    PutLittleEndian32(out, font.height);
    PutLittleEndian32(out, 0);  // the data reference: meaningless on disk
    PutLittleEndian32(out, font.dataSize);
    PutLittleEndian32(out, 0);  // the offsets reference
    out.append(reinterpret_cast<const char*>(font.data.data()), font.data.size());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;  // a cache that cannot be written is simply not kept
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
}

// The cache beside a text font: ".zfn" (any case) becomes ".zfx" for caption fonts and
// ".zfb" for the others. Only the extension is folded: the rest of a path keeps its case.
std::string CacheName(const char* name, bool caption) {
    std::string path(name);
    for (size_t i = 0; i + 4 <= path.size(); ++i) {
        if (StartsWithFolded(path.c_str() + i, ".zfn")) {
            path.replace(i, 4, caption ? ".zfx" : ".zfb");
            return path;
        }
    }
    return {};
}

}  // namespace

// The glyphs above 127 are libgd's ISO 8859-2 letters, which FontText maps text onto.
const Font& TinyFont() {
    static const Font font = FromGdFont(gdFontGetTiny(), 256, 0, 8, 0);
    return font;
}

const Font& SmallFont() {
    // libgd's small font is 6x13 with an empty top row; the layout expects 6x12.
    static const Font font = FromGdFont(gdFontGetSmall(), 224, 32, 12, 1);
    return font;
}

const Font& MediumFont() {
    static const Font font = FromGdFont(gdFontGetMediumBold(), 256, 0, 13, 0);
    return font;
}

const Font& LargeFont() {
    static const Font font = FromGdFont(gdFontGetLarge(), 224, 32, 16, 0);
    return font;
}

const Font* LookupFont(const char* name, bool caption) {
    if (name == nullptr) return nullptr;
    while (std::isspace(static_cast<unsigned char>(*name))) ++name;
    if (*name == '\0') return nullptr;
    const char* path = nullptr;
    if (*name == '@' || *name == '*' || *name == '!') {
        path = name + 1;
    } else if (std::strpbrk(name, "/:") != nullptr) {
        path = name;
    } else if (std::strncmp(name, "ti", 2) == 0) {
        return &TinyFont();
    } else if (name[0] == 'm') {
        return &MediumFont();
    } else if (name[0] == 'l') {
        return &LargeFont();
    } else if (std::strncmp(name, "sm", 2) == 0) {
        return &SmallFont();
    } else {
        return nullptr;
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return nullptr;
    struct Closer {
        FILE* file;
        ~Closer() { std::fclose(file); }
    } closer{stream};
    return LoadFontFile(stream, path, caption);
}

const Font* LoadFontFile(FILE* stream, const char* name, bool caption) {
    const std::string cacheName = CacheName(name, caption);
    FILE* cache = cacheName.empty() ? nullptr : std::fopen(cacheName.c_str(), "rb");
    FILE* source = cache != nullptr ? cache : stream;
    struct Closer {
        FILE* file;
        ~Closer() {
            if (file != nullptr) std::fclose(file);
        }
    } closer{cache};

    char line[1024];
    std::unique_ptr<Font> font;
    bool fromText = false;
    if (std::fgets(line, sizeof line, source) != nullptr) {
        std::string first(line);
        size_t blank = first.find(' ');
        std::string magic = first.substr(0, blank);
        while (!magic.empty() && (magic.back() == '\n' || magic.back() == '\r')) magic.pop_back();
        double version = blank == std::string::npos ? 0 : std::atof(first.c_str() + blank + 1);
        if (magic == "ZKFONT" || magic == "ZKFB") {
            if (std::floor(version) > 1) throw MakeError(13, name);
            fromText = magic == "ZKFONT";
            font = fromText ? ReadTextFont(source) : ReadBinaryFont(source);
        }
    }
    if (font == nullptr) throw MakeError(14, name);
    if (fromText && cache == nullptr && !cacheName.empty()) WriteCache(cacheName, *font);
    LoadedFonts().push_back(std::move(font));
    return LoadedFonts().back().get();
}
