#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The buffering and padding MD5, SHA-1 and SHA-256 share: 64-byte blocks, and a final 0x80
// byte, zeros and the message length in bits filling the last block. `Context` holds state,
// bitCount, buffer[64] and count; `Blocks` folds a run of whole blocks into the state.
// Templates, so that each digest keeps its block function inlined.
template <typename Context, void (*Blocks)(uint32_t*, const uint8_t*, size_t)>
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
        Blocks(ctx.state, ctx.buffer, 1);
        ctx.count = 0;
    }
    if (length >= 64) {
        Blocks(ctx.state, data, length / 64);
        data += length / 64 * 64;
        length %= 64;
    }
    std::memcpy(ctx.buffer, data, length);
    ctx.count = length;
}

// Pads the message out to whole blocks; MD5 writes the length little-endian, SHA-1 big-endian.
template <typename Context, void (*Blocks)(uint32_t*, const uint8_t*, size_t)>
void blockHashPad(Context& ctx, bool bigEndianLength) {
    uint64_t bits = ctx.bitCount;
    uint8_t pad[72] = {0x80};
    size_t padLength = (ctx.count < 56 ? 56 : 120) - ctx.count;
    for (int i = 0; i < 8; ++i) {
        pad[padLength + i] = uint8_t(bits >> (bigEndianLength ? 56 - 8 * i : 8 * i));
    }
    blockHashUpdate<Context, Blocks>(ctx, pad, padLength + 8);
}
