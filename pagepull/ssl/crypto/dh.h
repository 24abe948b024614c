#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/random.h"

// Diffie-Hellman (PKCS #3) group: big-endian prime and generator, owned by the caller.
struct DhParams {
    uint8_t* prime;
    uint32_t primeLength;
    uint8_t* generator;
    uint32_t generatorLength;
};

constexpr size_t kDhMaxLength = 128;

// Makes a group whose prime p has primeBits bits and p - 1 a prime factor q of subprimeBits
// bits; g = 2^((p - 1) / q) mod p. Both buffers must hold (primeBits + 7) / 8 bytes.
int dhGenerateParams(DhParams& params, unsigned primeBits, unsigned subprimeBits,
                     RandomGenerator& generator);

// Draws the private value x (privateLength bytes) and writes y = g^x mod p in prime-length bytes.
int dhSetup(uint8_t* publicValue, uint8_t* privateValue, size_t privateLength,
            const DhParams& params, RandomGenerator& generator);

// z = y'^x mod p in prime-length bytes; y' (prime-length bytes) must be below p.
int dhAgree(uint8_t* agreedValue, const uint8_t* otherPublic, const uint8_t* privateValue,
            size_t privateLength, const DhParams& params);
