// SHA-512 with the message schedule two words at a time in vector registers, worked out
// sixteen rounds ahead between the scalar rounds, which the vector units run alongside.

#include "pagepull/ssl/crypto/sha512_blocks.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include "pagepull/ssl/crypto/wipe.h"

namespace {

#define VECTOR_TARGET __attribute__((target("avx2,bmi,bmi2")))

VECTOR_TARGET inline __m128i rotr(__m128i x, int n) {
    return _mm_or_si128(_mm_srli_epi64(x, n), _mm_slli_epi64(x, 64 - n));
}

// Words t and t + 1 from the sixteen before them, held as pairs: `w16` words t - 16 and
// t - 15, `w14` the next pair, `w8`, `w6` and `w2` the pairs from t - 8, t - 6 and t - 2.
VECTOR_TARGET inline __m128i nextPair(__m128i w16, __m128i w14, __m128i w8, __m128i w6,
                                      __m128i w2) {
    const __m128i rotateByte = _mm_set_epi64x(0x080f0e0d0c0b0a09LL, 0x0007060504030201LL);
    __m128i w15 = _mm_alignr_epi8(w14, w16, 8), w7 = _mm_alignr_epi8(w6, w8, 8);
    __m128i s0 = _mm_xor_si128(_mm_xor_si128(rotr(w15, 1), _mm_shuffle_epi8(w15, rotateByte)),
                               _mm_srli_epi64(w15, 7));
    __m128i s1 = _mm_xor_si128(_mm_xor_si128(rotr(w2, 19), rotr(w2, 61)), _mm_srli_epi64(w2, 6));
    return _mm_add_epi64(_mm_add_epi64(w16, s0), _mm_add_epi64(w7, s1));
}

VECTOR_TARGET inline void storeWk(uint64_t* wk, __m128i words, int t) {
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha512RoundConstants + t));
    _mm_store_si128(reinterpret_cast<__m128i*>(wk), _mm_add_epi64(words, k));
}

// Pair `j` of the rolling schedule sixteen rounds on, and its slot in `wk` for round `t`.
template <int j>
VECTOR_TARGET inline void schedule(__m128i w[8], uint64_t wk[16], int t) {
    w[j] = nextPair(w[j], w[(j + 1) & 7], w[(j + 4) & 7], w[(j + 5) & 7], w[(j + 7) & 7]);
    storeWk(wk + 2 * j, w[j], t + 2 * j);
}

// Eight rounds from round `t` + `i`, reading words plus constants from `wk`; unless these are
// the last sixteen, each pair's slot is refilled for sixteen rounds later once read.
template <int i, bool kSchedule>
VECTOR_TARGET inline void eightRounds(uint64_t v[8], __m128i w[8], uint64_t wk[16], int t) {
    uint64_t a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5], g = v[6], h = v[7];
    sha512Round(a, b, c, d, e, f, g, h, wk[i]);
    sha512Round(h, a, b, c, d, e, f, g, wk[i + 1]);
    if (kSchedule) schedule<i / 2>(w, wk, t + 16);
    sha512Round(g, h, a, b, c, d, e, f, wk[i + 2]);
    sha512Round(f, g, h, a, b, c, d, e, wk[i + 3]);
    if (kSchedule) schedule<i / 2 + 1>(w, wk, t + 16);
    sha512Round(e, f, g, h, a, b, c, d, wk[i + 4]);
    sha512Round(d, e, f, g, h, a, b, c, wk[i + 5]);
    if (kSchedule) schedule<i / 2 + 2>(w, wk, t + 16);
    sha512Round(c, d, e, f, g, h, a, b, wk[i + 6]);
    sha512Round(b, c, d, e, f, g, h, a, wk[i + 7]);
    if (kSchedule) schedule<i / 2 + 3>(w, wk, t + 16);
    v[0] = a, v[1] = b, v[2] = c, v[3] = d, v[4] = e, v[5] = f, v[6] = g, v[7] = h;
}

}  // namespace

VECTOR_TARGET void sha512BlocksVector(uint64_t state[8], const uint8_t* blocks, size_t count) {
    // Each word's bytes swapped to the message's big-endian order.
    const __m128i byteOrder = _mm_set_epi64x(0x08090a0b0c0d0e0fLL, 0x0001020304050607LL);
    __m128i w[8];
    alignas(16) uint64_t wk[16];
    uint64_t v[8];
    for (size_t n = 0; n < count; ++n, blocks += 128) {
        for (int j = 0; j < 8; ++j) {
            w[j] = _mm_shuffle_epi8(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * j)), byteOrder);
            storeWk(wk + 2 * j, w[j], 2 * j);
        }
        for (int i = 0; i < 8; ++i) v[i] = state[i];
#pragma GCC unroll 4
        // Unrolled whole, which saves the loop's address arithmetic and register spills.
        for (int t = 0; t < 64; t += 16) {
            eightRounds<0, true>(v, w, wk, t);
            eightRounds<8, true>(v, w, wk, t);
        }
        eightRounds<0, false>(v, w, wk, 64);
        eightRounds<8, false>(v, w, wk, 64);
        for (int i = 0; i < 8; ++i) state[i] += v[i];
    }
    secureWipeObject(wk);
    secureWipeObject(v);
    secureWipeObject(w);
}

#else

void sha512BlocksVector(uint64_t state[8], const uint8_t* blocks, size_t count) {
    sha512BlocksPortable(state, blocks, count);
}

#endif
