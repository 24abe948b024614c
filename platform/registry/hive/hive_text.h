#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text in the store is 8-bit; hives hold names, classes and string data as UTF-16LE (names
// that fit also as Latin-1). The code page between the two is UTF-8: hive text loads as UTF-8,
// and store text saves as the UTF-16 of its UTF-8 sequences, each other byte as the character
// of the same number (so 8-bit text stored before saves as it always did). Unpaired
// surrogates travel in their three-byte UTF-8 form, so every even-length UTF-16 text comes
// back exactly.
namespace registry::hive {

std::string TextFromLatin1(std::string_view latin1);
// An odd last byte reads as the character of its number.
std::string TextFromUtf16(std::string_view utf16);
std::u16string TextToUnits(std::string_view text);
std::string UnitsToUtf16(std::u16string_view units);
std::string TextToUtf16(std::string_view text);

// A name as hives hold it: Latin-1 when every character fits (a compressed name), else
// UTF-16LE.
struct HiveName {
    std::u16string units;
    std::string bytes;
    bool compressed = true;
};
HiveName EncodeName(std::string_view text);

// String data that is not UTF-16 text (an odd length) is kept as the raw bytes behind the
// UTF-16 byte order mark FF FE, which no UTF-8 text begins with, and saved back as it was.
std::string StringDataFromUtf16(std::string_view utf16);
std::string StringDataToUtf16(std::string_view data);

// The upper case Windows compares key names in.
char16_t UpperCase(char16_t c);

// The name hash of an "lh" subkey list entry.
uint32_t NameHash(std::u16string_view name);

// Orders key names as Windows sorts subkey lists: by upper case, code unit by code unit.
bool NameBefore(std::u16string_view a, std::u16string_view b);

}  // namespace registry::hive
