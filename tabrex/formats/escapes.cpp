#include "tabrex/formats/escapes.h"

#include "common/printable_text.h"
#include "tabrex/formats/escaped.h"
#include "tabrex/formats/row_values.h"

namespace {

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// The test for '\0' keeps a zero byte in the data from matching a delimiter that is switched off.
bool IsDelimiter(char c, char delimiter) {
    return delimiter != '\0' && c == delimiter;
}

// The length of the UTF-8 character at `at` when it is printable and none of its bytes is a
// delimiter or the escape (an 8-bit delimiter must stay escaped to read back), else 0.
size_t PlainCharacterLength(std::string_view text, size_t at, char colDelim, char rowDelim,
                            char escape) {
    const size_t length = PrintableLength(text, at);
    for (size_t i = at; i < at + length; ++i) {
        const char c = text[i];
        if (IsDelimiter(c, colDelim) || IsDelimiter(c, rowDelim) || IsDelimiter(c, escape)) {
            return 0;
        }
    }
    return length;
}

}  // namespace

size_t DecodeField(std::string_view text, size_t pos, char colDelim, char rowDelim, char escape,
                   std::string& out) {
    const size_t end = text.size();
    while (pos < end) {
        const char c = text[pos];
        if (IsDelimiter(c, colDelim) || IsDelimiter(c, rowDelim)) break;
        if (!IsDelimiter(c, escape)) {
            // Copy the run of plain characters at once.
            size_t run = pos + 1;
            while (run < end) {
                const char r = text[run];
                if (IsDelimiter(r, colDelim) || IsDelimiter(r, rowDelim) ||
                    IsDelimiter(r, escape)) {
                    break;
                }
                ++run;
            }
            out.append(text.data() + pos, run - pos);
            pos = run;
            continue;
        }
        ++pos;
        if (pos == end) break;
        // The character after an escape is taken without a delimiter test, which is how an escaped
        // delimiter ends up in the value instead of ending the field.
        const char next = text[pos];
        if (next == 'n') {
            out += '\n';
            ++pos;
        } else if (next == 'r') {
            out += '\r';
            ++pos;
        } else if (next == 't') {
            out += '\t';
            ++pos;
        } else if (IsOctal(next)) {
            int code = 0;
            // Stopping at three digits keeps a following digit as data: \1015 gives "A" (octal 101
            // is 65) and then a plain "5". A code above octal 377 keeps its low eight bits.
            for (int digits = 0; digits < 3 && pos < end && IsOctal(text[pos]); ++digits, ++pos) {
                code = code * 8 + (text[pos] - '0');
            }
            out += static_cast<char>(code);
        } else {
            out += next;
            ++pos;
        }
    }
    return pos;
}

std::string DecodeEscapes(std::string_view text, char colDelim, char rowDelim, char escape) {
    std::string out;
    // The stop position is dropped, so with ";" as a delimiter "a;b" yields just "a".
    DecodeField(text, 0, colDelim, rowDelim, escape, out);
    return out;
}

std::string DecodeOption(std::string_view text) {
    return DecodeEscapes(text, ';', '\n', '\\');
}

// Characters after the first are ignored. The value \174 gives "|", while ";" alone gives '\0'
// because decoding stops at once.
char DecodeOptionChar(std::string_view text) {
    const std::string decoded = DecodeOption(text);
    return decoded.empty() ? '\0' : decoded[0];
}

void EncodeEscapesTo(const char* bytes, size_t length, char colDelim, char rowDelim, char escape,
                     std::string& out) {
    for (size_t i = 0; i < length; ++i) {
        const char c = bytes[i];
        const unsigned char code = static_cast<unsigned char>(c);
        if (IsDelimiter(c, escape) || IsDelimiter(c, colDelim)) {
            out += escape;
            out += c;
        } else if (c == '\n') {
            out += escape;
            out += 'n';
        } else if (c == '\r') {
            out += escape;
            out += 'r';
        } else if (IsDelimiter(c, rowDelim)) {
            out += escape;
            out += c;
        } else if (code >= 0x20 && code <= 0x7e) {
            out += c;
        } else if (size_t plain = code < 0x80 ? 0
                                              : PlainCharacterLength({bytes, length}, i, colDelim,
                                                                     rowDelim, escape)) {
            out.append(bytes + i, plain);
            i += plain - 1;
        } else {
            char digits[4];
            int count = 0;
            unsigned value = code;
            do {
                digits[count++] = static_cast<char>('0' + (value & 7));
                value >>= 3;
            } while (value != 0);
            // Before an octal digit the code takes all three digits, or the digit would be
            // read as part of it (a tab before "5" would come back as "M").
            if (i + 1 < length && IsOctal(bytes[i + 1])) {
                while (count < 3) digits[count++] = '0';
            }
            out += escape;
            while (count > 0) out += digits[--count];
        }
    }
}

std::string EncodeEscapes(const char* bytes, size_t length, char colDelim, char rowDelim,
                          char escape) {
    std::string out;
    // The longest form of a byte is the escape and three digits, so this room is enough for any
    // input.
    out.reserve(length * 4);
    EncodeEscapesTo(bytes, length, colDelim, rowDelim, escape, out);
    return out;
}

int32_t SplitList(std::vector<std::string>& list, std::string_view text) {
    RowValues fields;
    const int32_t count = SplitEscapedRow(text, ';', '\0', '\\', false, fields);
    // Only the texts are kept. The null flags go with `fields`, so the list cannot tell an empty
    // entry from a missing one.
    list = std::move(fields.text);
    return count;
}
