#pragma once

#include <cstdint>

// One member of a DER value: single-byte tag, definite length, content in the caller's bytes.
struct DerElement {
    uint8_t tag;
    uint32_t length;
    const uint8_t* content;
};

// Splits bytes into consecutive elements. *count holds the most the caller accepts on entry
// and the number found on return; more is errOverflow, bytes left over errBadEncoding.
int decodeElements(uint32_t length, const uint8_t* bytes, DerElement* elements, uint32_t* count);
int countElements(uint32_t length, const uint8_t* bytes, uint32_t* count);

// INTEGER content of 1 to 4 bytes, read unsigned.
int decodeSmallInteger(uint32_t length, const uint8_t* bytes, uint32_t* value);
