#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/random.h"

// Keys are big-endian and right-aligned in their fields, unused leading bytes zero.
constexpr unsigned kRsaMaxBits = 4096;
constexpr size_t kRsaMaxLength = 512;
constexpr size_t kRsaPrimeLength = 256;

struct RsaPublicKey {
    uint32_t bits;
    uint8_t modulus[kRsaMaxLength];
    uint8_t exponent[kRsaMaxLength];
};

struct RsaPrivateKey {
    uint32_t bits;
    uint8_t modulus[kRsaMaxLength];
    uint8_t publicExponent[kRsaMaxLength];
    uint8_t exponent[kRsaMaxLength];
    uint8_t prime[2][kRsaPrimeLength];          // p, q
    uint8_t primeExponent[2][kRsaPrimeLength];  // d mod (p - 1), d mod (q - 1)
    uint8_t coefficient[kRsaPrimeLength];       // q^-1 mod p
};

// PKCS #1 v1.5. Outputs are at most modulus-length bytes, so `output` must hold kRsaMaxLength
// bytes.
int rsaPublicEncrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey& key, RandomGenerator& generator);
int rsaPublicDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey& key);
int rsaPrivateEncrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                      size_t inputLength, const RsaPrivateKey& key);
int rsaPrivateDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                      size_t inputLength, const RsaPrivateKey& key);
