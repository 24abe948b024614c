#pragma once

#include <cstddef>
#include <cstdint>

// MD5 (RFC 1321).
struct Md5Context {
    uint32_t state[4];
    uint64_t bitCount;
    uint8_t buffer[64];
    uint32_t count;  // bytes waiting in buffer
};

constexpr size_t kMd5Length = 16;

void md5Init(Md5Context& ctx);
void md5Update(Md5Context& ctx, const uint8_t* data, size_t length);
void md5Final(Md5Context& ctx, uint8_t digest[kMd5Length]);  // wipes the context

// One-shot helper.
void md5(const uint8_t* data, size_t length, uint8_t digest[kMd5Length]);
