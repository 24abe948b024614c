// SHA-256 rounds on the processor's SHA extensions: two rounds per instruction, the message
// schedule four words at a time.

#include "pagepull/ssl/crypto/sha256_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

#define SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Rounds 4g to 4g + 3 on the state halves ABEF and CDGH.
SHA_TARGET inline void fourRounds(__m128i& abef, __m128i& cdgh, __m128i words, int g) {
    __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256RoundConstants + 4 * g));
    __m128i wk = _mm_add_epi32(words, k);
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0e));
}

// The next four message words from the last sixteen (w0 the oldest).
SHA_TARGET inline __m128i nextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    __m128i sevenBack = _mm_alignr_epi8(w3, w2, 4);
    return _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w0, w1), sevenBack), w3);
}

// One block into the state halves ABEF and CDGH.
SHA_TARGET inline void oneBlock(__m128i& abef, __m128i& cdgh, const uint8_t* block) {
    // Each word's bytes swapped to the message's big-endian order; words stay in lane order.
    const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i savedAbef = abef, savedCdgh = cdgh;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)),
                                byteOrder);
        fourRounds(abef, cdgh, w[i], i);
    }
    for (int g = 4; g < 16; ++g) {
        w[g % 4] = nextWords(w[g % 4], w[(g + 1) % 4], w[(g + 2) % 4], w[(g + 3) % 4]);
        fourRounds(abef, cdgh, w[g % 4], g);
    }
    abef = _mm_add_epi32(abef, savedAbef);
    cdgh = _mm_add_epi32(cdgh, savedCdgh);
}

}  // namespace

SHA_TARGET void sha256BlocksInstructions(uint32_t state[8], const uint8_t* blocks, size_t count) {
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
    for (size_t i = 0; i < count; ++i) oneBlock(abef, cdgh, blocks + 64 * i);
    __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

void sha256BlocksInstructions(uint32_t state[8], const uint8_t* blocks, size_t count) {
    sha256BlocksPortable(state, blocks, count);
}

#endif
