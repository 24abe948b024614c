/*
 * Turns the DER content bytes of an object identifier into a small number the code can switch on,
 * or into dotted text for messages. The two paths are separate: lookupOid compares bytes against a
 * constant table and never decodes them, while oidText decodes the bytes arithmetically and never
 * consults the table, so it can also print identifiers the table lacks. Neither keeps state
 * between calls.
 */
#include "pagepull/ssl/x509/oid.h"

#include <cstring>

namespace {

// The array is sized for the longest entry, 9 bytes; shorter entries are padded with zeros, so
// length, not the array size, says how many bytes count.
struct OidEntry {
    uint32_t id;
    uint8_t length;
    uint8_t bytes[9];
};

// The search does not depend on the order of the entries. The ids do matter: 4 to 7 must agree
// with OidId in oid.h, whose values other code compares with.
constexpr OidEntry kOids[] = {
    {4, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01}},   // rsaEncryption
    {5, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x02}},   // md2WithRSAEncryption
    {6, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x03}},   // md4WithRSAEncryption
    {7, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04}},   // md5WithRSAEncryption
    {8, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x03, 0x01}},   // dhKeyAgreement
    {9, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x01}},   // pbeWithMD2AndDES-CBC
    {10, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x03}},  // pbeWithMD5AndDES-CBC
    {11, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01}},  // emailAddress
    {12, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x02}},  // unstructuredName
    {13, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x03}},  // contentType
    {14, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x04}},  // messageDigest
    {15, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x05}},  // signingTime
    {16, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x06}},  // countersignature
    {17, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x07}},  // challengePassword
    {18, 9, {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x08}},  // unstructuredAddress
    {19,
     9,
     {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x09}},  // extendedCertificateAttributes
    {20, 3, {0x55, 0x04, 0x03}},                               // commonName
    {21, 3, {0x55, 0x04, 0x04}},                               // surname
    {22, 3, {0x55, 0x04, 0x05}},                               // serialNumber
    {23, 3, {0x55, 0x04, 0x06}},                               // countryName
    {24, 3, {0x55, 0x04, 0x07}},                               // localityName
    {25, 3, {0x55, 0x04, 0x08}},                               // stateOrProvinceName
    {26, 3, {0x55, 0x04, 0x09}},                               // streetAddress
    {27, 3, {0x55, 0x04, 0x0A}},                               // organizationName
    {28, 3, {0x55, 0x04, 0x0B}},                               // organizationalUnitName
    {29, 3, {0x55, 0x04, 0x0C}},                               // title
    {30, 3, {0x55, 0x04, 0x0D}},                               // description
    {31, 3, {0x55, 0x04, 0x0F}},                               // 2.5.4.15
    {32, 3, {0x55, 0x04, 0x10}},                               // 2.5.4.16
    {33, 3, {0x55, 0x04, 0x11}},                               // 2.5.4.17
    {34, 3, {0x55, 0x04, 0x12}},                               // 2.5.4.18
    {35, 3, {0x55, 0x04, 0x13}},                               // 2.5.4.19
    {36, 3, {0x55, 0x04, 0x14}},                               // 2.5.4.20
    {37, 3, {0x55, 0x04, 0x15}},                               // 2.5.4.21
    {38, 3, {0x55, 0x04, 0x16}},                               // 2.5.4.22
    {39, 3, {0x55, 0x04, 0x17}},                               // 2.5.4.23
    {40, 3, {0x55, 0x04, 0x18}},                               // 2.5.4.24
    {41, 3, {0x55, 0x04, 0x19}},                               // 2.5.4.25
    {42, 3, {0x55, 0x04, 0x1A}},                               // 2.5.4.26
    {43, 3, {0x55, 0x04, 0x1B}},                               // 2.5.4.27
    {44, 3, {0x55, 0x04, 0x1C}},                               // 2.5.4.28
    {45, 3, {0x55, 0x04, 0x1D}},                               // 2.5.4.29
    {46, 3, {0x55, 0x04, 0x1E}},                               // 2.5.4.30
    {47, 3, {0x55, 0x04, 0x1F}},                               // 2.5.4.31
    {48, 3, {0x55, 0x04, 0x20}},                               // 2.5.4.32
    {49, 3, {0x55, 0x04, 0x21}},                               // 2.5.4.33
};

}  // namespace

// The reference is filled in before the search, so an identifier with no match still carries its
// bytes for comparison or for oidText. It borrows the caller's bytes, which must outlive it.
int lookupOid(uint32_t length, const uint8_t* bytes, OidRef* ref) {
    ref->id = 0;
    ref->length = length;
    ref->bytes = bytes;
    for (const OidEntry& entry : kOids) {
        // Testing the length first keeps memcmp within the 9 bytes of an entry and stops a longer
        // identifier from matching on a shared prefix.
        if (entry.length == length && std::memcmp(entry.bytes, bytes, length) == 0) {
            ref->id = entry.id;
            break;
        }
    }
    return 0;
}

// Each number is written in base 128, high bit set on all its bytes but the last. After the first
// byte, 86 48 gives 6 * 128 + 72 = 840 and 86 F7 0D gives 113549, so 2A 86 48 86 F7 0D reads
// 1.2.840.113549.
std::string oidText(uint32_t length, const uint8_t* bytes) {
    // A last byte with the high bit set would leave a number unfinished. Ruling that out here
    // means the loop ends just after writing a number, so the text is never empty.
    if (length == 0 || (bytes[length - 1] & 0x80) != 0) return "?";
    std::string text;
    uint64_t value = 0;
    bool first = true;
    for (uint32_t i = 0; i < length; ++i) {
        // Beyond this bound the shift by 7 would push bits out of the 64 and print a wrong number.
        if (value > (UINT64_MAX >> 7)) return "?";
        value = value << 7 | (bytes[i] & 0x7F);
        if (bytes[i] & 0x80) continue;
        if (first) {
            // The first value packs two numbers as 40 * arc + second. Under arcs 0 and 1 the
            // second stays below 40, so 80 and above belongs to arc 2: 0x2A is 42, giving 1.2, and
            // 0x55 is 85, giving 2.5.
            uint64_t arc = value < 80 ? value / 40 : 2;
            text = std::to_string(arc) + "." + std::to_string(value - 40 * arc);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    return text;
}
