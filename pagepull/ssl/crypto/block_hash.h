#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The buffering and padding MD5 and SHA-1 share: 64-byte blocks, and a final 0x80 byte, zeros
// and the message length in bits filling the last block. `Context` holds state, bitCount,
// buffer[64] and count; `Block` folds one block into the state. Templates, so that each digest
// keeps its block function inlined.
template <typename Context, void (*Block)(uint32_t*, const uint8_t*)>
void blockHashUpdate(Context& ctx, const uint8_t* data, size_t length) {
    ctx.bitCount += uint64_t(length) << 3;
    if (ctx.count > 0) {
        size_t take = 64 - ctx.count;
        if (take > length) take = length;
        std::memcpy(ctx.buffer + ctx.count, data, take);
        ctx.count += take;
        data += take;
        length -= take;
        if (ctx.count < 64) return;
        Block(ctx.state, ctx.buffer);
        ctx.count = 0;
    }
    for (; length >= 64; data += 64, length -= 64) Block(ctx.state, data);
    std::memcpy(ctx.buffer, data, length);
    ctx.count = length;
}

// Pads the message out to whole blocks; MD5 writes the length little-endian, SHA-1 big-endian.
template <typename Context, void (*Block)(uint32_t*, const uint8_t*)>
void blockHashPad(Context& ctx, bool bigEndianLength) {
    uint64_t bits = ctx.bitCount;
    uint8_t pad[72] = {0x80};
    size_t padLength = (ctx.count < 56 ? 56 : 120) - ctx.count;
    for (int i = 0; i < 8; ++i) {
        pad[padLength + i] = uint8_t(bits >> (bigEndianLength ? 56 - 8 * i : 8 * i));
    }
    blockHashUpdate<Context, Block>(ctx, pad, padLength + 8);
}
