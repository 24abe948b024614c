#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// A fixed-cell bitmap font. Character c has a glyph when first <= c < first + count; any other
// character draws nothing but still advances by one cell.
struct Font {
    int32_t count = 0;
    int32_t first = 0;
    int32_t width = 0;
    int32_t height = 0;
    // count cells of width x height bytes, glyph after glyph, row after row; non-zero is ink.
    std::vector<unsigned char> data;
    // 0 for fixed-cell fonts, which are the only kind the reader builds.
    int32_t dataSize = 0;
    std::vector<int32_t> offsets;
};

// The four built-in fonts (libgd's glyphs in the cell sizes the layout relies on).
const Font& TinyFont();
const Font& SmallFont();
const Font& MediumFont();
const Font& LargeFont();

// A built-in font by its first letters ("ti", "m", "l", "sm"; case as typed), or a font file
// (a name starting with "@", "*" or "!", or holding "/" or ":"). Null when there is none.
// Fonts live until the end of the run.
const Font* LookupFont(const char* name, bool caption);

// Reads a ZKFONT text font or a ZKFB cache from `stream`, preferring and writing the cache
// beside a ".zfn" file. Raises errors 13 to 16.
const Font* LoadFontFile(FILE* stream, const char* name, bool caption);
