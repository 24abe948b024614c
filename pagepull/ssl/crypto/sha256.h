#pragma once

#include <cstddef>
#include <cstdint>

// SHA-256 (FIPS 180-4).
struct Sha256Context {
    uint32_t state[8];
    uint64_t bitCount;
    uint8_t buffer[64];
    uint32_t count;  // bytes waiting in buffer
};

constexpr size_t kSha256Length = 32;

void sha256Init(Sha256Context& ctx);
void sha256Update(Sha256Context& ctx, const uint8_t* data, size_t length);
void sha256Final(Sha256Context& ctx, uint8_t digest[kSha256Length]);  // wipes the context
