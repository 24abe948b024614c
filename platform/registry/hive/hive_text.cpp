/*
 * Converts names and string data between the store's 8-bit text and a hive's UTF-16LE, and
 * supplies the case folding, order and hash of subkey lists. Towards the store, code units are
 * joined into code points and appended as UTF-8; the other way, TextToUnits decodes that form and
 * splits large code points into surrogate pairs. NameHash and NameBefore both fold case through
 * UpperCase, so the hashes and the order of a list agree. The only state kept between calls is a
 * locale made on first use.
 */
#include "platform/registry/hive/hive_text.h"

#include <locale.h>
#include <wctype.h>

namespace registry::hive {
namespace {

constexpr std::string_view kRawMark = "\xff\xfe";

bool IsLead(char16_t u) {
    return u >= 0xd800 && u <= 0xdbff;
}

bool IsTrail(char16_t u) {
    return u >= 0xdc00 && u <= 0xdfff;
}

// Surrogates are not refused: 0xd800 goes through the three-byte branch and becomes ed a0 80,
// which DecodeUtf8 accepts again. The callers here pass at most 0x10ffff, so four bytes are
// enough.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3f));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

// The length of the UTF-8 sequence at `text[at]` (surrogates included) and its code point in
// `cp`; 0 when the bytes there are no such sequence.
size_t DecodeUtf8(std::string_view text, size_t at, uint32_t& cp) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    unsigned char first = byte(0);
    if (first < 0x80) {
        cp = first;
        return 1;
    }
    size_t length;
    // These bounds apply to the second byte alone, where overlong and too large forms show; later
    // bytes may be anything from 0x80 to 0xbf.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        cp = first & 0x1f;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        cp = first & 0x0f;
        if (first == 0xe0) low = 0xa0;  // no overlong forms
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        cp = first & 0x07;
        if (first == 0xf0) low = 0x90;
        if (first == 0xf4) high = 0x8f;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        unsigned char next = byte(i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xbf)) return 0;
        cp = cp << 6 | (next & 0x3f);
    }
    return length;
}

char16_t UnitAt(std::string_view utf16, size_t at) {
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[at]) |
                                 static_cast<unsigned char>(utf16[at + 1]) << 8);
}

locale_t UnicodeLocale() {
    // Made once and kept for the life of the process. Where the system lacks this locale the
    // result is null, and UpperCase then leaves characters above Latin-1 unchanged.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

}  // namespace

std::string TextFromLatin1(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (char c : latin1) AppendUtf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string TextFromUtf16(std::string_view utf16) {
    std::string out;
    out.reserve(utf16.size() / 2 + 1);
    size_t even = utf16.size() & ~size_t{1};
    for (size_t at = 0; at < even; at += 2) {
        char16_t unit = UnitAt(utf16, at);
        // The bound keeps the look ahead within whole units, so a lead at the very end is written
        // alone.
        if (IsLead(unit) && at + 2 < even && IsTrail(UnitAt(utf16, at + 2))) {
            uint32_t trail = UnitAt(utf16, at + 2);
            // Each half carries ten bits: d83d de00 gives 0x10000 + (0x3d << 10 | 0x200) =
            // 0x1f600.
            AppendUtf8(out, 0x10000 + ((unit - 0xd800u) << 10 | (trail - 0xdc00u)));
            at += 2;
        } else {
            AppendUtf8(out, unit);
        }
    }
    if (even < utf16.size()) AppendUtf8(out, static_cast<unsigned char>(utf16.back()));
    return out;
}

std::u16string TextToUnits(std::string_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32_t cp = 0;
        size_t length = DecodeUtf8(text, at, cp);
        // Only the one bad byte is consumed, so decoding resumes at the next. A lone e9 becomes
        // U+00E9, and a sequence cut short turns into one character per byte.
        if (length == 0) {
            cp = static_cast<unsigned char>(text[at]);
            length = 1;
        }
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xd800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xdc00 + ((cp - 0x10000) & 0x3ff));
        } else {
            units += static_cast<char16_t>(cp);
        }
        at += length;
    }
    return units;
}

std::string UnitsToUtf16(std::u16string_view units) {
    std::string out;
    out.reserve(units.size() * 2);
    for (char16_t unit : units) {
        out += static_cast<char>(unit & 0xff);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

std::string TextToUtf16(std::string_view text) {
    return UnitsToUtf16(TextToUnits(text));
}

HiveName EncodeName(std::string_view text) {
    HiveName name;
    name.units = TextToUnits(text);
    for (char16_t unit : name.units) {
        // One character above 0xff makes the whole name UTF-16LE; the two forms are not mixed
        // within a name.
        if (unit > 0xff) name.compressed = false;
    }
    if (!name.compressed) {
        name.bytes = UnitsToUtf16(name.units);
        return name;
    }
    name.bytes.reserve(name.units.size());
    for (char16_t unit : name.units) name.bytes += static_cast<char>(unit);
    return name;
}

std::string StringDataFromUtf16(std::string_view utf16) {
    if (utf16.size() % 2 == 0) return TextFromUtf16(utf16);
    std::string raw(kRawMark);
    raw += utf16;
    return raw;
}

std::string StringDataToUtf16(std::string_view data) {
    if (data.starts_with(kRawMark)) return std::string(data.substr(kRawMark.size()));
    return TextToUtf16(data);
}

char16_t UpperCase(char16_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // 0xf7 is the division sign, which has no upper case although it stands among the letters.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7) return c - 32;
    // The capital of this letter lies outside Latin-1, so subtracting 32 would give the wrong
    // character.
    if (c == 0xff) return 0x178;
    if (c < 0x100 || IsLead(c) || IsTrail(c) || UnicodeLocale() == locale_t{}) return c;
    wint_t upper = towupper_l(c, UnicodeLocale());
    // The result must stay a single code unit, so a capital that does not fit in one is ignored.
    return upper <= 0xffff ? static_cast<char16_t>(upper) : c;
}

uint32_t NameHash(std::u16string_view name) {
    uint32_t hash = 0;
    // Wraps modulo 2^32. "ab" hashes as "AB": 65 * 37 + 66 = 2471.
    for (char16_t c : name) hash = hash * 37 + UpperCase(c);
    return hash;
}

bool NameBefore(std::u16string_view a, std::u16string_view b) {
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        char16_t x = UpperCase(a[i]);
        char16_t y = UpperCase(b[i]);
        if (x != y) return x < y;
    }
    // When one name is a prefix of the other the shorter comes first; names that differ only in
    // case compare as equal.
    return a.size() < b.size();
}

}  // namespace registry::hive
