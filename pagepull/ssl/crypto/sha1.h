#pragma once

#include <cstddef>
#include <cstdint>

// SHA-1 (FIPS 180-1).
struct Sha1Context {
    uint32_t state[5];
    uint64_t bitCount;
    uint8_t buffer[64];
    uint32_t count;  // bytes waiting in buffer
};

constexpr size_t kSha1Length = 20;

void sha1Init(Sha1Context& ctx);
void sha1Update(Sha1Context& ctx, const uint8_t* data, size_t length);
void sha1Final(Sha1Context& ctx, uint8_t digest[kSha1Length]);  // wipes the context
