#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/rsa.h"

// Modulus length in bytes, or 0 when the key claims more than the supported bits.
inline size_t rsaModulusLength(uint32_t bits) {
    return bits <= kRsaMaxBits ? (bits + 7) / 8 : 0;
}

// The raw operations: out (k bytes) = in^e mod n, or in^d mod n by the Chinese remainder
// theorem. The input must be below the modulus.
int rsaPublicBlock(uint8_t* out, size_t k, const uint8_t* in, size_t inLength,
                   const RsaPublicKey& key);
int rsaPrivateBlock(uint8_t* out, size_t k, const uint8_t* in, size_t inLength,
                    const RsaPrivateKey& key);
