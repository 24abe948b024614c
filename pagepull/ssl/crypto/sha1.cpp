#include "pagepull/ssl/crypto/sha1.h"

#include <cstring>

#include "pagepull/ssl/crypto/wipe.h"

namespace {

inline uint32_t rotl(uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

void sha1Block(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        w[t] = uint32_t(block[4 * t]) << 24 | uint32_t(block[4 * t + 1]) << 16 |
               uint32_t(block[4 * t + 2]) << 8 | uint32_t(block[4 * t + 3]);
    }
    for (int t = 16; t < 80; ++t) w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        uint32_t next = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    secureWipeObject(w);
}

}  // namespace

void sha1Init(Sha1Context& ctx) {
    std::memset(&ctx, 0, sizeof ctx);
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.state[4] = 0xc3d2e1f0;
}

void sha1Update(Sha1Context& ctx, const uint8_t* data, size_t length) {
    ctx.bitCount += uint64_t(length) << 3;
    if (ctx.count > 0) {
        size_t take = 64 - ctx.count;
        if (take > length) take = length;
        std::memcpy(ctx.buffer + ctx.count, data, take);
        ctx.count += take;
        data += take;
        length -= take;
        if (ctx.count < 64) return;
        sha1Block(ctx.state, ctx.buffer);
        ctx.count = 0;
    }
    for (; length >= 64; data += 64, length -= 64) sha1Block(ctx.state, data);
    std::memcpy(ctx.buffer, data, length);
    ctx.count = length;
}

void sha1Final(Sha1Context& ctx, uint8_t digest[kSha1Length]) {
    uint64_t bits = ctx.bitCount;
    uint8_t pad[72] = {0x80};
    size_t padLength = (ctx.count < 56 ? 56 : 120) - ctx.count;
    for (int i = 0; i < 8; ++i) pad[padLength + i] = uint8_t(bits >> (56 - 8 * i));
    sha1Update(ctx, pad, padLength + 8);
    for (int i = 0; i < 20; ++i) digest[i] = uint8_t(ctx.state[i / 4] >> (24 - 8 * (i % 4)));
    secureWipeObject(ctx);
}
