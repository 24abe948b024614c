#pragma once

#include <cstddef>
#include <cstdint>

// MD2 (RFC 1319): 16-byte blocks, a running checksum appended before the last block.
struct Md2Context {
    uint8_t state[16];
    uint8_t checksum[16];
    uint8_t buffer[16];
    uint32_t count;  // bytes waiting in buffer
};

constexpr size_t kMd2Length = 16;

void md2Init(Md2Context& ctx);
void md2Update(Md2Context& ctx, const uint8_t* data, size_t length);
void md2Final(Md2Context& ctx, uint8_t digest[kMd2Length]);  // wipes the context
