// Reads the input as a font file (text or cache form; the name has no cache of its own).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "chartle/options/font.h"
#include "common/crc_exception.h"
#include "fuzz/support/fuzz_support.h"
#include "resources/chartle_catalogue.h"

extern "C" void FuzzSetUp() {
    UseCatalogue(ChartleCatalogue());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    try {
        const Font* font = LoadFontFile(stream, "fuzz.font", (data[0] & 1) != 0);
        size_t cells = static_cast<size_t>(font->count) * font->width * font->height;
        if (font->data.size() != cells) __builtin_trap();
    } catch (CRCException*) {
    }
    std::fclose(stream);
    return 0;
}
