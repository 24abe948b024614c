#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/cipher_suites.h"

// SSL 3.0 record MAC: H(secret, pad2, H(secret, pad1, sequence, type, length, content)), the
// secret digest-size bytes long.
void computeMac3(const HashKind& hash, const uint8_t* secret, uint32_t sequenceHigh,
                 uint32_t sequenceLow, uint8_t type, uint32_t length, const uint8_t* content,
                 uint8_t* digest);

// SSL 2.0 record MAC: MD5(secret, content with padding, sequence as 4 bytes), the secret
// secretLength bytes long (the direction's key).
void computeMac2(const HashKind& hash, const uint8_t* secret, uint32_t secretLength,
                 const uint8_t* content, uint32_t length, uint32_t sequence, uint8_t* digest);

// Compares without stopping at the first difference.
bool digestsEqual(const uint8_t* a, const uint8_t* b, uint32_t length);
