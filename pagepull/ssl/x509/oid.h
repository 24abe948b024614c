#pragma once

#include <cstdint>
#include <string>

// An object identifier as it stands in the DER, with its number in the table (0 if absent).
struct OidRef {
    uint32_t id = 0;
    uint32_t length = 0;
    const uint8_t* bytes = nullptr;
};

// The identifiers this code acts on; the table knows 50 in all.
enum OidId : uint32_t {
    oidRsaEncryption = 4,
    oidMd2WithRsaEncryption = 5,
    oidMd4WithRsaEncryption = 6,
    oidMd5WithRsaEncryption = 7,
    oidSha1WithRsaEncryption = 50,
    oidSha256WithRsaEncryption = 51,
    oidSha384WithRsaEncryption = 52,
    oidSha512WithRsaEncryption = 53,
};

// Matches exact length and bytes; an unknown identifier gets id 0 and is not a failure.
int lookupOid(uint32_t length, const uint8_t* bytes, OidRef* ref);

// Dotted decimal ("1.2.3.4"), for messages; "?" for bytes that are not an identifier.
std::string oidText(uint32_t length, const uint8_t* bytes);
