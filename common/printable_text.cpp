#include "common/printable_text.h"

#include <cstdint>

namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

// Above ASCII: the C1 controls, the byte-order mark, the line and paragraph separators and
// the noncharacters are not printed as they are.
bool IsPrintableAboveAscii(uint32_t cp) {
    if (cp < 0xa0) return false;
    if (cp == 0xfeff || cp == 0x2028 || cp == 0x2029) return false;
    if (cp >= 0xfdd0 && cp <= 0xfdef) return false;
    return (cp & 0xfffe) != 0xfffe;
}

}  // namespace

size_t PrintableLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0x20 && lead <= 0x7e) return 1;
    size_t length;
    uint32_t cp;
    uint32_t least;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        cp = lead & 0x1f;
        least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        cp = lead & 0x0f;
        least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        cp = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(byte)) return 0;
        cp = cp << 6 | (byte & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (cp < least || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff) return 0;
    return IsPrintableAboveAscii(cp) ? length : 0;
}
