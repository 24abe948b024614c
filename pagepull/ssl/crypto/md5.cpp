/*
 * Computes MD5 incrementally or in one call. md5Init sets the starting state, md5Update passes
 * input to the shared block buffering, which hands whole 64-byte blocks to md5Blocks, and md5Final
 * pads, writes the digest and wipes the context. A context therefore needs md5Init again before it
 * is reused.
 */
#include "pagepull/ssl/crypto/md5.h"

#include <cstring>

#include "pagepull/ssl/crypto/block_hash.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// floor(|sin(i + 1)| * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// n must be 1 to 31, as a shift by 32 is undefined; the steps below use 4 to 23.
inline uint32_t rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

void md5Block(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Words are little-endian whatever the host: bytes 01 02 03 04 give 0x04030201.
        x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 |
               uint32_t(block[4 * i + 2]) << 16 | uint32_t(block[4 * i + 3]) << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // One step: the four variables rotate by renaming, so four steps bring them back. The
    // word and constant join a first, off the path that waits for f.
    auto step = [](uint32_t& a, uint32_t b, uint32_t f, uint32_t x, uint32_t t, unsigned s) {
        a = b + rotl((a + x + t) + f, s);
    };
    // The second round's function (b & d) | (c & ~d) as a sum of its two disjoint halves; the
    // one without b, the latest value, goes in first.
    auto stepG = [](uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t,
                    unsigned s) { a = b + rotl((a + x + t + (c & ~d)) + (b & d), s); };
    // Round one takes the words in order. The expression d ^ (b & (c ^ d)) picks c where a bit of
    // b is set and d where it is clear, without needing a complement.
    for (int i = 0; i < 16; i += 4) {
        step(a, b, d ^ (b & (c ^ d)), x[i], kSine[i], 7);
        step(d, a, c ^ (a & (b ^ c)), x[i + 1], kSine[i + 1], 12);
        step(c, d, b ^ (d & (a ^ b)), x[i + 2], kSine[i + 2], 17);
        step(b, c, a ^ (c & (d ^ a)), x[i + 3], kSine[i + 3], 22);
    }
    // Round two moves five words per step, modulo 16: i = 16 gives words 1, 6, 11 and 0, and the
    // next turn starts at 5 * 20 + 1 = 101, word 5.
    for (int i = 16; i < 32; i += 4) {
        stepG(a, b, c, d, x[(5 * i + 1) & 15], kSine[i], 5);
        stepG(d, a, b, c, x[(5 * i + 6) & 15], kSine[i + 1], 9);
        stepG(c, d, a, b, x[(5 * i + 11) & 15], kSine[i + 2], 14);
        stepG(b, c, d, a, x[(5 * i + 16) & 15], kSine[i + 3], 20);
    }
    // Round three moves three words per step, starting with 5, 8, 11 and 14, and mixes by plain
    // parity.
    for (int i = 32; i < 48; i += 4) {
        step(a, b, b ^ c ^ d, x[(3 * i + 5) & 15], kSine[i], 4);
        step(d, a, a ^ b ^ c, x[(3 * i + 8) & 15], kSine[i + 1], 11);
        step(c, d, d ^ a ^ b, x[(3 * i + 11) & 15], kSine[i + 2], 16);
        step(b, c, c ^ d ^ a, x[(3 * i + 14) & 15], kSine[i + 3], 23);
    }
    // Round four moves seven words per step, starting with 0, 7, 14 and 5.
    for (int i = 48; i < 64; i += 4) {
        step(a, b, c ^ (b | ~d), x[(7 * i) & 15], kSine[i], 6);
        step(d, a, b ^ (a | ~c), x[(7 * i + 7) & 15], kSine[i + 1], 10);
        step(c, d, a ^ (d | ~b), x[(7 * i + 14) & 15], kSine[i + 2], 15);
        step(b, c, d ^ (c | ~a), x[(7 * i + 21) & 15], kSine[i + 3], 21);
    }
    // Adding the result to the old state, rather than replacing it, chains this block to the ones
    // before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    secureWipeObject(x);
}

// Has the signature the block hash templates take as their compression function; blocks lie back
// to back, and a count of 0 changes nothing.
void md5Blocks(uint32_t* state, const uint8_t* blocks, size_t count) {
    for (size_t i = 0; i < count; ++i) md5Block(state, blocks + 64 * i);
}

}  // namespace

void md5Init(Md5Context& ctx) {
    // Clears the bit count and the buffer fill as well, so no earlier message carries over.
    std::memset(&ctx, 0, sizeof ctx);
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
}

void md5Update(Md5Context& ctx, const uint8_t* data, size_t length) {
    blockHashUpdate<Md5Context, md5Blocks>(ctx, data, length);
}

void md5Final(Md5Context& ctx, uint8_t digest[kMd5Length]) {
    blockHashPad<Md5Context, md5Blocks>(ctx, false);
    // Padding must have run first, as it processes the last block. Each state word goes out low
    // byte first: digest[5] is state[1] >> 8.
    for (int i = 0; i < 16; ++i) digest[i] = uint8_t(ctx.state[i / 4] >> (8 * (i % 4)));
    secureWipeObject(ctx);
}

void md5(const uint8_t* data, size_t length, uint8_t digest[kMd5Length]) {
    Md5Context ctx;
    md5Init(ctx);
    md5Update(ctx, data, length);
    md5Final(ctx, digest);
}
