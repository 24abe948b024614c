/*
 * Computes SHA-512 and SHA-384 over data that arrives in pieces. Both share one context, one
 * update and one final; they differ in the initial state and in how many bytes the caller asks for
 * at the end. Whole 128-byte blocks go through sha512Blocks to the vector or the portable path. An
 * init must come first, and final wipes the context, so a new message needs a new init.
 */
#include "pagepull/ssl/crypto/sha512.h"

#include <cstring>

#include "pagepull/ssl/crypto/block_hash.h"
#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/sha512_blocks.h"
#include "pagepull/ssl/crypto/wipe.h"

// Entry t belongs to round t. The extern declaration in sha512_blocks.h gives the table external
// linkage; without it a const at this level would be private to this file.
const uint64_t kSha512RoundConstants[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc,
    0x3956c25bf348b538, 0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118,
    0xd807aa98a3030242, 0x12835b0145706fbe, 0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2,
    0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235, 0xc19bf174cf692694,
    0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5,
    0x983e5152ee66dfab, 0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4,
    0xc6e00bf33da88fc2, 0xd5a79147930aa725, 0x06ca6351e003826f, 0x142929670a0e6e70,
    0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed, 0x53380d139d95b3df,
    0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30,
    0xd192e819d6ef5218, 0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8,
    0x19a4c116b8d2d0c8, 0x1e376c085141ab53, 0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8,
    0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373, 0x682e6ff3d6b2b8a3,
    0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b,
    0xca273eceea26619c, 0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178,
    0x06f067aa72176fba, 0x0a637dc5a2c898a6, 0x113f9804bef90dae, 0x1b710b35131c471b,
    0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc, 0x431d67c49c100d4c,
    0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

namespace {

// The casts come before the shifts because a byte promotes to int, which is too narrow for shifts
// of 32 and more.
inline uint64_t loadBigEndian(const uint8_t* p) {
    return uint64_t(p[0]) << 56 | uint64_t(p[1]) << 48 | uint64_t(p[2]) << 40 |
           uint64_t(p[3]) << 32 | uint64_t(p[4]) << 24 | uint64_t(p[5]) << 16 |
           uint64_t(p[6]) << 8 | uint64_t(p[7]);
}

// Word `i` of the rolling schedule sixteen rounds on.
template <int i>
inline void schedule(uint64_t w[16]) {
    // Before the call w[i] holds the word of 16 rounds ago, so += supplies that term. The other
    // slots are those of 15, 2 and 7 rounds ago: for round 16 they are 1, 14 and 9. Calls must go
    // through i in rising order, since schedule<2> already needs the new word in slot 0.
    uint64_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
    w[i] += (sha512Rotr(w15, 1) ^ sha512Rotr(w15, 8) ^ (w15 >> 7)) + w[(i + 9) & 15] +
            (sha512Rotr(w2, 19) ^ sha512Rotr(w2, 61) ^ (w2 >> 6));
}

// Eight rounds from round `t` + `i`; past the first sixteen rounds, the eight words of the
// rolling schedule they read are first moved sixteen rounds on.
template <int i, bool kSchedule>
inline void eightRounds(uint64_t v[8], uint64_t w[16], int t) {
    if (kSchedule) {
        schedule<i>(w), schedule<i + 1>(w), schedule<i + 2>(w), schedule<i + 3>(w);
        schedule<i + 4>(w), schedule<i + 5>(w), schedule<i + 6>(w), schedule<i + 7>(w);
    }
    // `t` is a multiple of 16 and `i` is 0 or 8, so t = 32 with i = 8 covers rounds 40 to 47.
    const uint64_t* k = kSha512RoundConstants + t + i;
    uint64_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
    // Each call shifts the names by one place instead of moving values. After eight calls every
    // variable is back in its own role, so v can be stored in plain order.
    sha512Round(a, b, c, d, e, f, g, h, w[i] + k[0]);
    sha512Round(h, a, b, c, d, e, f, g, w[i + 1] + k[1]);
    sha512Round(g, h, a, b, c, d, e, f, w[i + 2] + k[2]);
    sha512Round(f, g, h, a, b, c, d, e, w[i + 3] + k[3]);
    sha512Round(e, f, g, h, a, b, c, d, w[i + 4] + k[4]);
    sha512Round(d, e, f, g, h, a, b, c, w[i + 5] + k[5]);
    sha512Round(c, d, e, f, g, h, a, b, w[i + 6] + k[6]);
    sha512Round(b, c, d, e, f, g, h, a, w[i + 7] + k[7]);
    v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e, v[5] = f, v[6] = g, v[7] = h;
}

}  // namespace

// Folds `count` blocks into the state, which a count of zero leaves unchanged. Sixteen rounds use
// the message words directly and four passes of sixteen use the schedule, 80 in all.
void sha512BlocksPortable(uint64_t state[8], const uint8_t* blocks, size_t count) {
    uint64_t w[16], v[8];
    for (size_t n = 0; n < count; ++n, blocks += 128) {
        for (int i = 0; i < 16; ++i) w[i] = loadBigEndian(blocks + 8 * i);
        std::memcpy(v, state, sizeof v);
        eightRounds<0, false>(v, w, 0);
        eightRounds<8, false>(v, w, 0);
        for (int t = 16; t < 80; t += 16) {
            // The lower half must go first: schedule<8> reads slots 1 and 6, which have to be
            // advanced already.
            eightRounds<0, true>(v, w, t);
            eightRounds<8, true>(v, w, t);
        }
        // v started as a copy of the state; adding it back chains the blocks.
        for (int i = 0; i < 8; ++i) state[i] += v[i];
    }
    // Both arrays are reused from block to block, so one wipe after the loop is enough.
    secureWipeObject(w);
    secureWipeObject(v);
}

namespace {

// Wraps the chosen path in one function that can serve as a template argument for update and final
// alike.
void sha512Blocks(uint64_t* state, const uint8_t* blocks, size_t count) {
    // Chosen once for the process.
    static void (*const chosen)(uint64_t*, const uint8_t*, size_t) =
        cpuHasAvx2AndBmi2() ? sha512BlocksVector : sha512BlocksPortable;
    chosen(state, blocks, count);
}

// Clears the counts and the buffer along with the state. The copy is sized by ctx.state, a real
// array of 64 bytes, because `initial` is only a pointer here.
void start(Sha512Context& ctx, const uint64_t initial[8]) {
    std::memset(&ctx, 0, sizeof ctx);
    std::memcpy(ctx.state, initial, sizeof ctx.state);
}

}  // namespace

void sha512Init(Sha512Context& ctx) {
    static constexpr uint64_t kInitial[8] = {
        0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b, 0xa54ff53a5f1d36f1,
        0x510e527fade682d1, 0x9b05688c2b3e6c1f, 0x1f83d9abfb41bd6b, 0x5be0cd19137e2179,
    };
    start(ctx, kInitial);
}

// Continue with sha512Update and pass kSha384Length to sha512Final; the context doesn't record
// which hash was started.
void sha384Init(Sha512Context& ctx) {
    static constexpr uint64_t kInitial[8] = {
        0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17, 0x152fecd8f70e5939,
        0x67332667ffc00b31, 0x8eb44a8768581511, 0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4,
    };
    start(ctx, kInitial);
}

void sha512Update(Sha512Context& ctx, const uint8_t* data, size_t length) {
    blockHashUpdate<Sha512Context, sha512Blocks>(ctx, data, length);
}

// `length` must not exceed 64, the size of the state.
void sha512Final(Sha512Context& ctx, uint8_t* digest, size_t length) {
    blockHashPad<Sha512Context, sha512Blocks>(ctx, true);
    // Emits each word high byte first: byte 13 is word 1 shifted right by 16. A length of 48 stops
    // after the sixth word.
    for (size_t i = 0; i < length; ++i) digest[i] = uint8_t(ctx.state[i / 8] >> (56 - 8 * (i % 8)));
    secureWipeObject(ctx);
}
