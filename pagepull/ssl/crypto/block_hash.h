#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The buffering and padding the Merkle-Damgard digests share (MD5, SHA-1, SHA-256 on 64-byte
// blocks, SHA-512 on 128): a final 0x80 byte, zeros and the message length in bits filling the
// last block, in a length field of an eighth of the block. `Context` holds state, bitCount,
// buffer[block] and count; `Blocks` folds a run of whole blocks into the state. Templates, so
// that each digest keeps its block function inlined.
template <typename Context, auto Blocks>
void blockHashUpdate(Context& ctx, const uint8_t* data, size_t length) {
    constexpr size_t kBlock = sizeof ctx.buffer;
    ctx.bitCount += uint64_t(length) << 3;
    if (ctx.count > 0) {
        size_t take = kBlock - ctx.count;
        if (take > length) take = length;
        std::memcpy(ctx.buffer + ctx.count, data, take);
        ctx.count += take;
        data += take;
        length -= take;
        if (ctx.count < kBlock) return;
        Blocks(ctx.state, ctx.buffer, 1);
        ctx.count = 0;
    }
    if (length >= kBlock) {
        Blocks(ctx.state, data, length / kBlock);
        data += length / kBlock * kBlock;
        length %= kBlock;
    }
    std::memcpy(ctx.buffer, data, length);
    ctx.count = static_cast<decltype(ctx.count)>(length);
}

// Pads the message out to whole blocks; MD5 writes the length little-endian, the SHA family
// big-endian. Messages stay below 2^64 bits, so a wider length field starts with zeros.
template <typename Context, auto Blocks>
void blockHashPad(Context& ctx, bool bigEndianLength) {
    constexpr size_t kBlock = sizeof ctx.buffer;
    constexpr size_t kLengthField = kBlock / 8;
    uint64_t bits = ctx.bitCount;
    uint8_t pad[kBlock + kLengthField] = {0x80};
    size_t padLength =
        (ctx.count < kBlock - kLengthField ? kBlock : 2 * kBlock) - kLengthField - ctx.count;
    for (int i = 0; i < 8; ++i) {
        if (bigEndianLength) {
            pad[padLength + kLengthField - 8 + i] = uint8_t(bits >> (56 - 8 * i));
        } else {
            pad[padLength + i] = uint8_t(bits >> (8 * i));
        }
    }
    blockHashUpdate<Context, Blocks>(ctx, pad, padLength + kLengthField);
}
