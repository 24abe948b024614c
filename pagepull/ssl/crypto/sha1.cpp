/*
 * Computes SHA-1 over data that arrives in pieces. The context carries the chaining state and the
 * bytes of an unfinished block; the shared block-hash templates do the buffering and padding and
 * hand whole blocks to sha1Blocks, which passes them to the instruction path or the portable one.
 * Calls must run init, any number of updates, then final, which wipes the context, so another
 * message needs a new init.
 */
#include "pagepull/ssl/crypto/sha1.h"

#include <cstring>

#include "pagepull/ssl/crypto/block_hash.h"
#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/sha1_blocks.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// n must lie between 1 and 31, since a shift by 32 is undefined; the callers use 1, 5 and 30.
inline uint32_t rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

// One round of the given function and constant; the variables rotate by renaming, so five
// consecutive rounds bring them back to their places.
#define SHA1_ROUND(f, k, a, b, c, d, e, w) \
    do {                                   \
        e += rotl(a, 5) + (f) + (k) + (w); \
        b = rotl(b, 30);                   \
    } while (0)

// Takes each bit from c where b is 1 and from d where b is 0: with b = 1, d ^ (c ^ d) leaves c.
inline uint32_t choose(uint32_t b, uint32_t c, uint32_t d) {
    return d ^ (b & (c ^ d));
}

inline uint32_t parity(uint32_t b, uint32_t c, uint32_t d) {
    return b ^ c ^ d;
}

// Each result bit is the value that at least two of the three inputs hold.
inline uint32_t majority(uint32_t b, uint32_t c, uint32_t d) {
    return (b & c) | (d & (b | c));
}

}  // namespace

namespace {

// Folds one 64-byte block into the state: eighty rounds on a working copy, in four groups of
// twenty that differ in function and constant.
void sha1Block(uint32_t state[5], const uint8_t block[64]) {
    // The message schedule kept as a ring of 16 words.
    uint32_t w[16];
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    }
    // Overwrites the word of 16 rounds ago with the new one. Modulo 16, t + 13, t + 8 and t + 2
    // are t - 3, t - 8 and t - 14; for t = 16 it mixes slots 13, 8, 2 and 0 and stores into slot
    // 0. It must run once for each t from 16 up, in order, so SHA1_ROUND may use its `w` argument
    // only once.
    auto next = [&w](int t) {
        uint32_t v = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        w[t & 15] = v;
        return v;
    };
    // The first group of twenty crosses from message words to computed ones: its last pass, at t =
    // 15, reads w[15] and then computes words 16 to 19.
    auto word = [&](int t) { return t < 16 ? w[t] : next(t); };
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 20; t += 5) {
        SHA1_ROUND(choose(b, c, d), 0x5a827999, a, b, c, d, e, word(t));
        SHA1_ROUND(choose(a, b, c), 0x5a827999, e, a, b, c, d, word(t + 1));
        SHA1_ROUND(choose(e, a, b), 0x5a827999, d, e, a, b, c, word(t + 2));
        SHA1_ROUND(choose(d, e, a), 0x5a827999, c, d, e, a, b, word(t + 3));
        SHA1_ROUND(choose(c, d, e), 0x5a827999, b, c, d, e, a, word(t + 4));
    }
    for (int t = 20; t < 40; t += 5) {
        SHA1_ROUND(parity(b, c, d), 0x6ed9eba1, a, b, c, d, e, next(t));
        SHA1_ROUND(parity(a, b, c), 0x6ed9eba1, e, a, b, c, d, next(t + 1));
        SHA1_ROUND(parity(e, a, b), 0x6ed9eba1, d, e, a, b, c, next(t + 2));
        SHA1_ROUND(parity(d, e, a), 0x6ed9eba1, c, d, e, a, b, next(t + 3));
        SHA1_ROUND(parity(c, d, e), 0x6ed9eba1, b, c, d, e, a, next(t + 4));
    }
    for (int t = 40; t < 60; t += 5) {
        SHA1_ROUND(majority(b, c, d), 0x8f1bbcdc, a, b, c, d, e, next(t));
        SHA1_ROUND(majority(a, b, c), 0x8f1bbcdc, e, a, b, c, d, next(t + 1));
        SHA1_ROUND(majority(e, a, b), 0x8f1bbcdc, d, e, a, b, c, next(t + 2));
        SHA1_ROUND(majority(d, e, a), 0x8f1bbcdc, c, d, e, a, b, next(t + 3));
        SHA1_ROUND(majority(c, d, e), 0x8f1bbcdc, b, c, d, e, a, next(t + 4));
    }
    for (int t = 60; t < 80; t += 5) {
        SHA1_ROUND(parity(b, c, d), 0xca62c1d6, a, b, c, d, e, next(t));
        SHA1_ROUND(parity(a, b, c), 0xca62c1d6, e, a, b, c, d, next(t + 1));
        SHA1_ROUND(parity(e, a, b), 0xca62c1d6, d, e, a, b, c, next(t + 2));
        SHA1_ROUND(parity(d, e, a), 0xca62c1d6, c, d, e, a, b, next(t + 3));
        SHA1_ROUND(parity(c, d, e), 0xca62c1d6, b, c, d, e, a, next(t + 4));
    }
    // Adding to the old state, not replacing it, chains this block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    // The ring still holds words derived from the message.
    secureWipeObject(w);
}

#undef SHA1_ROUND

}  // namespace

void sha1BlocksPortable(uint32_t state[5], const uint8_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) sha1Block(state, blocks + 64 * i);
}

namespace {

// Has the plain function signature that the block-hash templates take as an argument, so the
// choice of path stays hidden from them.
void sha1Blocks(uint32_t* state, const uint8_t* blocks, size_t count) {
    // Chosen once for the process.
    static void (*const chosen)(uint32_t*, const uint8_t*, size_t) =
        cpuHasShaInstructions() ? sha1BlocksInstructions : sha1BlocksPortable;
    chosen(state, blocks, count);
}

}  // namespace

// Zeroing the whole context also resets the bit count and the buffered byte count.
void sha1Init(Sha1Context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.state[4] = 0xc3d2e1f0;
}

void sha1Update(Sha1Context& ctx, const uint8_t* data, size_t length) {
    blockHashUpdate<Sha1Context, sha1Blocks>(ctx, data, length);
}

void sha1Final(Sha1Context& ctx, uint8_t digest[kSha1Length]) {
    blockHashPad<Sha1Context, sha1Blocks>(ctx, true);
    // Writes each state word with its high byte first, whatever the machine's byte order: byte 6
    // comes from word 1 shifted right by 8.
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(ctx.state[i / 4] >> (24 - 8 * (i % 4)));
    secureWipeObject(ctx);
}
