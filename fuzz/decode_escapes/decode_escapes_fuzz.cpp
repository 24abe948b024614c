// Decodes arbitrary text, and checks that any bytes encoded with EncodeEscapes decode to
// themselves, with delimiters chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tabrex/formats/escapes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const char kColumns[] = {',', ';', '\t', '|', '\0'};
    const char colDelim = kColumns[data[0] % 5];
    const char rowDelim = (data[0] & 8) ? '\n' : '\0';
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string decoded = DecodeEscapes(text, colDelim, rowDelim, '\\');
    if (decoded.size() > text.size()) __builtin_trap();
    DecodeOption(text);

    const std::string encoded = EncodeEscapes(text.data(), text.size(), colDelim, rowDelim, '\\');
    if (encoded.size() > 4 * text.size()) __builtin_trap();
    if (DecodeEscapes(encoded, colDelim, rowDelim, '\\') != text) __builtin_trap();
    return 0;
}
