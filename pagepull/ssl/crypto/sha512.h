#pragma once

#include <cstddef>
#include <cstdint>

// SHA-512 and SHA-384, which is SHA-512 from other initial values, cut to 48 bytes
// (FIPS 180-4).
struct Sha512Context {
    uint64_t state[8];
    uint64_t bitCount;  // messages stay below 2^64 bits, so the length's high half is zero
    uint8_t buffer[128];
    uint32_t count;  // bytes waiting in buffer
};

constexpr size_t kSha512Length = 64;
constexpr size_t kSha384Length = 48;

void sha512Init(Sha512Context& ctx);
void sha384Init(Sha512Context& ctx);
void sha512Update(Sha512Context& ctx, const uint8_t* data, size_t length);
// The first `length` bytes of the final state: 64 for SHA-512, 48 for SHA-384. Wipes the
// context.
void sha512Final(Sha512Context& ctx, uint8_t* digest, size_t length);
