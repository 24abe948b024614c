#include "hivewand/value_text.h"

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "common/printable_text.h"
#include "platform/registry/registry.h"

namespace {

constexpr size_t kCheckedCharacters = 32;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHexDigit(char c) {
    return HexDigit(c) >= 0;
}

// Looks at no more than the first 32 characters and the one after them.
template <class Qualifies>
bool Check(std::string_view text, Qualifies qualifies) {
    size_t i = 0;
    while (i < kCheckedCharacters && i < text.size() && qualifies(text[i])) ++i;
    // If the loop stopped at an unfit character, this tests the same one again and fails; if it
    // stopped at the limit, this tests the 33rd. Forty hex digits followed by "z" therefore pass,
    // and DecodeHex later ends at the "z". Empty text passes.
    return i == text.size() || qualifies(text[i]);
}

// The check above for printable characters, where a UTF-8 sequence is one character.
bool IsPrintableText(std::string_view text) {
    size_t at = 0;
    for (size_t checked = 0; checked < kCheckedCharacters && at < text.size(); ++checked) {
        const size_t length = PrintableLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return at == text.size() || PrintableLength(text, at) != 0;
}

std::string_view SkipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

// Pairs of hex digits, high nibble first; an odd last digit is a high nibble. Decoding ends at
// the first character that is not a hex digit.
std::string DecodeHex(std::string_view digits) {
    std::string bytes;
    for (size_t i = 0; i < digits.size() && IsHexDigit(digits[i]); i += 2) {
        int high = HexDigit(digits[i]);
        int low = i + 1 < digits.size() ? HexDigit(digits[i + 1]) : -1;
        // "abc" becomes the bytes ab and c0.
        bytes += static_cast<char>(high << 4 | (low < 0 ? 0 : low));
        if (low < 0) break;
    }
    return bytes;
}

std::string LittleEndian(uint32_t number) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(number >> (8 * i));
    return bytes;
}

struct ParsedNumber {
    uint32_t value = 0;
    bool overflow = false;
    size_t length = 0;  // characters used; 0 when there is no number
};

// A number with C base prefixes: signed when it starts with "-", else unsigned, 32 bits.
ParsedNumber ParseNumber(std::string_view text) {
    std::string copy(text);  // strtol needs the terminating null
    ParsedNumber parsed;
    char* end = nullptr;
    errno = 0;
    if (!copy.empty() && copy[0] == '-') {
        long long n = std::strtoll(copy.c_str(), &end, 0);
        // The flag only reports the overflow; value still holds the low 32 bits of what strtoll
        // returned. ReadNewValue refuses such a number, while the kDword case of ReadValueText
        // uses the value regardless. In range, -1 is kept as 4294967295.
        parsed.overflow = errno == ERANGE || n < INT32_MIN;
        parsed.value = static_cast<uint32_t>(n);
    } else {
        unsigned long long n = std::strtoull(copy.c_str(), &end, 0);
        parsed.overflow = errno == ERANGE || n > UINT32_MAX;
        parsed.value = static_cast<uint32_t>(n);
    }
    parsed.length = static_cast<size_t>(end - copy.c_str());
    return parsed;
}

bool StartsNumber(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

std::optional<uint32_t> HexPrefixType(char prefix, uint32_t type) {
    switch (prefix) {
        case '!':
            return registry::kNone;
        case '&':
        case '0':
            return registry::kBinary;
        case '*':
            return registry::kMultiString;
        case '$':
            return registry::kResourceList;
        case '>':
            return registry::kLink;
        case '#':
        case '%':
        case '@':
            // These prefixes pass the caller's type through. ReadNewValue is called for kNone
            // alone, so here they give kNone.
            return type;
        default:
            return std::nullopt;
    }
}

// A string: %"..." is expandable; a leading quote is taken off with the doubled quotes
// inside, and everything after the closing one is dropped.
ValueBytes ReadString(std::string_view text) {
    ValueBytes out{registry::kString, ""};
    std::string_view rest = text;
    if (text.size() >= 2 && text[0] == '%' && text[1] == '"') {
        out.type = registry::kExpandString;
        rest = text.substr(1);
    }
    if (!rest.empty() && rest[0] == '"') {
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == '"') {
                // A doubled quote yields one quote and the scan goes on; a single one ends the
                // string. "a""b"c is read as a"b, and without a closing quote the text runs to its
                // end.
                if (i + 1 < rest.size() && rest[i + 1] == '"') {
                    out.data += '"';
                    ++i;
                    continue;
                }
                break;
            }
            out.data += rest[i];
        }
    } else {
        out.data = rest;
    }
    // Added to the unquoted form as well, since Quoted takes one trailing null off again when the
    // value is written.
    out.data += '\0';
    return out;
}

ValueBytes ReadNewValue(std::string_view text, uint32_t type) {
    std::string_view rest = SkipBlanks(text);
    uint32_t numberType = registry::kDword;
    if (!rest.empty() && rest[0] == '?') {
        numberType = registry::kDwordBigEndian;
        rest.remove_prefix(1);
    }
    if (!rest.empty() && StartsNumber(rest[0])) {
        ParsedNumber n = ParseNumber(rest);
        if (n.length > 0 && !n.overflow && SkipBlanks(rest.substr(n.length)).empty()) {
            return {numberType, LittleEndian(n.value)};
        }
    }
    if (text.size() >= 2 && (text[1] == 'x' || text[1] == 'X')) {
        std::optional<uint32_t> prefixType = HexPrefixType(text[0], type);
        if (prefixType && Check(text.substr(2), IsHexDigit)) {
            return {*prefixType, DecodeHex(text.substr(2))};
        }
    }
    if (IsPrintableText(text)) return ReadString(text);
    return {registry::kBinary, std::string(text)};
}

std::string Hex(char prefix, std::string_view data) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text{prefix, 'x'};
    text.reserve(2 + data.size() * 2);
    for (unsigned char byte : data) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::string Quoted(std::string_view data) {
    // The last byte is the terminating null; a string without one keeps all its bytes.
    if (!data.empty() && data.back() == '\0') data.remove_suffix(1);
    std::string text = "\"";
    for (char c : data) {
        text += c;
        // Doubled so that ReadString can tell an inner quote from the closing one.
        if (c == '"') text += '"';
    }
    return text + '"';
}

uint32_t Number(std::string_view data) {
    uint32_t number = 0;
    for (size_t i = 0; i < 4 && i < data.size(); ++i) {
        // The unsigned cast keeps bytes from 0x80 up from setting the higher bits. Short data
        // counts as the low bytes, so 05 01 gives 261; bytes after the fourth are ignored.
        number |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return number;
}

}  // namespace

std::string WriteValueText(uint32_t type, std::string_view data) {
    switch (type) {
        case registry::kString:
            return Quoted(data);
        case registry::kExpandString:
            return "%" + Quoted(data);
        case registry::kDword:
            return std::to_string(Number(data));
        case registry::kDwordBigEndian:
            return "?" + std::to_string(Number(data));
        case registry::kNone:
            return Hex('!', data);
        case registry::kMultiString:
            return Hex('*', data);
        case registry::kResourceList:
            return Hex('$', data);
        case registry::kLink:
            return Hex('>', data);
        default:
            // Binary and every type without a case above share this prefix, and ReadNewValue reads
            // it back as binary.
            return Hex('&', data);
    }
}

// The current type is kept, except that %"..." turns a kString value into kExpandString. For an
// existing string, "123" stays text.
ValueBytes ReadValueText(std::string_view text, uint32_t currentType) {
    switch (currentType) {
        case registry::kNone:
            return ReadNewValue(text, currentType);
        case registry::kDword: {
            std::string_view rest = SkipBlanks(text);
            uint32_t number = 0;
            // Text that does not begin like a number stores 0, and anything after the digits is
            // ignored: "12 apples" stores 12.
            if (!rest.empty() && StartsNumber(rest[0])) number = ParseNumber(rest).value;
            return {registry::kDword, LittleEndian(number)};
        }
        case registry::kString:
            return ReadString(text);
        case registry::kBinary:
            // Hex digits for an existing binary value carry no prefix: "0aff" stores two bytes,
            // while "&x0aff" fails at the "&" and is stored as its six characters.
            if (Check(text, IsHexDigit)) return {registry::kBinary, DecodeHex(text)};
            return {registry::kBinary, std::string(text)};
        default:
            return {currentType, std::string(text)};
    }
}
