// SHA-1 rounds on the processor's SHA extensions: four rounds per instruction, the message
// schedule four words at a time.

#include "pagepull/ssl/crypto/sha1_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

#define SHA_TARGET __attribute__((target("sha,ssse3,sse4.1")))

// Rounds 4g to 4g + 3: the E input comes from the A of four rounds back (sha1nexte) plus
// the message words; `Function` picks the round function and constant of rounds 20k..20k+19.
template <int Function>
SHA_TARGET inline void fourRounds(__m128i& abcd, __m128i& previous, __m128i words) {
    __m128i e = _mm_sha1nexte_epu32(previous, words);
    previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, Function);
}

// The next four message words from the last sixteen (w[0] in the highest lane).
SHA_TARGET inline __m128i nextWords(__m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    return _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w0, w1), w2), w3);
}

// One block into the state: A to D in abcd, most significant lane first, E in e's top lane.
SHA_TARGET inline void oneBlock(__m128i& abcd, __m128i& e, const uint8_t* block) {
    const __m128i byteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i savedAbcd = abcd;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
        w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)),
                                byteOrder);
    }
    // Rounds 0-3 add E itself; every later group takes it from the state four rounds back.
    __m128i previous = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e, w[0]), 0);
    fourRounds<0>(abcd, previous, w[1]);
    fourRounds<0>(abcd, previous, w[2]);
    fourRounds<0>(abcd, previous, w[3]);
#define SHA1_GROUP(function, g)                                                               \
    w[(g) % 4] = nextWords(w[(g) % 4], w[((g) + 1) % 4], w[((g) + 2) % 4], w[((g) + 3) % 4]); \
    fourRounds<function>(abcd, previous, w[(g) % 4])
    SHA1_GROUP(0, 4);
    SHA1_GROUP(1, 5);
    SHA1_GROUP(1, 6);
    SHA1_GROUP(1, 7);
    SHA1_GROUP(1, 8);
    SHA1_GROUP(1, 9);
    SHA1_GROUP(2, 10);
    SHA1_GROUP(2, 11);
    SHA1_GROUP(2, 12);
    SHA1_GROUP(2, 13);
    SHA1_GROUP(2, 14);
    SHA1_GROUP(3, 15);
    SHA1_GROUP(3, 16);
    SHA1_GROUP(3, 17);
    SHA1_GROUP(3, 18);
    SHA1_GROUP(3, 19);
#undef SHA1_GROUP
    e = _mm_sha1nexte_epu32(previous, e);
    abcd = _mm_add_epi32(abcd, savedAbcd);
}

}  // namespace

SHA_TARGET void sha1BlocksInstructions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    __m128i abcd =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (size_t i = 0; i < count; ++i) oneBlock(abcd, e, blocks + 64 * i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = uint32_t(_mm_extract_epi32(e, 3));
}

#else

void sha1BlocksInstructions(uint32_t state[5], const uint8_t* blocks, size_t count) {
    sha1BlocksPortable(state, blocks, count);
}

#endif
