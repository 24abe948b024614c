/*
 * Converts chart text between UTF-8 and the one-byte ISO 8859-2 codes of the bitmap fonts. Both
 * directions step through the text with Decode, and a single malformed sequence makes the whole
 * text count as 8-bit. FontText then returns it unchanged, while TextAsUtf8 re-encodes it byte by
 * byte. TextCells measures the result of FontText, so a width agrees with the bytes to draw.
 */
#include "chartle/options/font_text.h"

#include <cstdint>

namespace {

// The code points of ISO 8859-2 from 0xA0 to 0xFF.
constexpr uint16_t kLatin2[96] = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Base letters of U+00C0 to U+00FF, for the Latin-1 letters the fonts lack.
constexpr char kBaseLetters[] = "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";

// Decodes one UTF-8 sequence at `at`; false when it is malformed, overlong or a surrogate.
bool Decode(std::string_view text, size_t& at, uint32_t& code) {
    unsigned char lead = static_cast<unsigned char>(text[at]);
    int length = lead < 0x80                   ? 1
                 : lead >= 0xC2 && lead < 0xE0 ? 2
                 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5 ? 4
                                               : 0;
    // A sequence cut off by the end of the text fails here, before the loop could read past it. On
    // each false return `at` keeps its old value.
    if (length == 0 || at + length > text.size()) return false;
    // The mask strips the length bits of the lead byte: 0x7F >> 2 = 0x1F keeps five bits of a
    // two-byte lead.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return false;
        code = code << 6 | (next & 0x3F);
    }
    // Indexed by length: a smaller code was written with more bytes than it needs, as 0xE0 0x80
    // 0x80 for 0.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
        return false;
    }
    at += length;
    return true;
}

// The table goes first, so a letter the fonts hold keeps its accent; U+00D8 is not in it and falls
// to kBaseLetters[0x18], "O". Codes 0x80 to 0x9F match neither and give "?".
char FontByte(uint32_t code) {
    if (code < 0x80) return static_cast<char>(code);
    for (int i = 0; i < 96; ++i) {
        if (kLatin2[i] == code) return static_cast<char>(0xA0 + i);
    }
    if (code >= 0xC0 && code <= 0xFF) return kBaseLetters[code - 0xC0];
    return '?';
}

}  // namespace

std::string FontText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool wide = false;
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        if (!Decode(text, at, code)) return std::string(text);
        wide = wide || code >= 0x80;
        out += FontByte(code);
    }
    return wide ? out : std::string(text);
}

int TextCells(std::string_view text) {
    return static_cast<int>(FontText(text).size());
}

std::string TextAsUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        uint32_t code = 0;
        if (Decode(text, at, code)) continue;
        std::string out;
        for (unsigned char c : text) {
            // Bytes below 0xA0 stand for themselves. 0xB1 becomes U+0105, written as 0xC4 0x85.
            uint32_t point = c < 0xA0 ? c : kLatin2[c - 0xA0];
            if (point < 0x80) {
                out += static_cast<char>(point);
            } else if (point < 0x800) {
                out += static_cast<char>(0xC0 | point >> 6);
                out += static_cast<char>(0x80 | (point & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | point >> 12);
                out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
                out += static_cast<char>(0x80 | (point & 0x3F));
            }
        }
        return out;
    }
    return std::string(text);
}
