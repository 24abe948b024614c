#include "pagepull/ssl/crypto/montgomery_ifma.h"

#include "pagepull/ssl/crypto/cpu_features.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "pagepull/ssl/crypto/exponent_windows.h"
#include "pagepull/ssl/crypto/limb_rows.h"
#include "pagepull/ssl/crypto/wipe.h"

// Only the functions so marked use the instructions, so that nothing else in the program (nor
// an inline function of a header that the linker might pick from here) needs them.
#define IFMA_TARGET __attribute__((target("avx512f,avx512ifma,avx512vl")))
#define IFMA_INLINE IFMA_TARGET __attribute__((always_inline)) inline

namespace {

constexpr int kDigitBits = 52;
constexpr uint64_t kDigitMask = (uint64_t(1) << kDigitBits) - 1;

// A number in 52-bit digits, four to a 256-bit register, R registers. The moduli served leave
// at least two bits spare (4m < 2^(208 R)), so products may stay below 2m, unreduced.
template <int R>
struct Digits {
    alignas(32) uint64_t d[4 * R];
};

template <int R>
struct Modulus {
    Digits<R> m;
    uint64_t inverse;  // -m^-1 mod 2^52
};

constexpr int registersFor(int limbs) {
    return (64 * limbs + 2 + 4 * kDigitBits - 1) / (4 * kDigitBits);
}

template <int R>
IFMA_INLINE __m256i load(const Digits<R>& a, int r) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(a.d + 4 * r));
}

template <int R>
IFMA_INLINE void store(Digits<R>& a, int r, __m256i v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(a.d + 4 * r), v);
}

// x = (x + a_i * b + y * m) / 2^52 with y chosen so that the division is exact; the lanes
// take the products' low and high halves unnormalised (a lane gains under 2^54 per step).
// `lowest` is the true value of the lowest lane, which x's own lane 0 lacks the carries of:
// scalar code works it out for the next step from lane 1 and the products that reach it, so
// that finding y waits on neither the vector multiply-adds nor a shuffle across lanes.
template <int R>
IFMA_INLINE void digitStep(__m256i* x, uint64_t& lowest, uint64_t digit, const Digits<R>& b,
                           const Modulus<R>& mod) {
    uint64_t above = uint64_t(_mm256_extract_epi64(x[0], 1));
    DoubleLimb ab = DoubleLimb(digit) * b.d[0];
    uint64_t t = lowest + (uint64_t(ab) & kDigitMask);
    uint64_t y = (t * mod.inverse) & kDigitMask;
    DoubleLimb ym = DoubleLimb(y) * mod.m.d[0];
    uint64_t carry = (t + (uint64_t(ym) & kDigitMask)) >> kDigitBits;
    lowest = above + ((digit * b.d[1]) & kDigitMask) + ((y * mod.m.d[1]) & kDigitMask) +
             uint64_t(ab >> kDigitBits) + uint64_t(ym >> kDigitBits) + carry;

    const __m256i a = _mm256_set1_epi64x(int64_t(digit)), yv = _mm256_set1_epi64x(int64_t(y));
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        x[r] = _mm256_madd52lo_epu64(x[r], a, load(b, r));
        x[r] = _mm256_madd52lo_epu64(x[r], yv, load(mod.m, r));
    }
#pragma GCC unroll 16
    for (int r = 0; r + 1 < R; ++r) x[r] = _mm256_alignr_epi64(x[r + 1], x[r], 1);
    x[R - 1] = _mm256_alignr_epi64(_mm256_setzero_si256(), x[R - 1], 1);
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        x[r] = _mm256_madd52hi_epu64(x[r], a, load(b, r));
        x[r] = _mm256_madd52hi_epu64(x[r], yv, load(mod.m, r));
    }
}

// Lanes of up to 64 bits to digits below 2^52: each lane's overflow moves up one lane, which
// leaves carries of one at most; those ripple through lanes of all ones, found at once by an
// addition over the lanes' bit masks (generated carries doubled, plus the propagating lanes).
template <int R>
IFMA_INLINE void normalize(__m256i* x) {
    const __m256i mask = _mm256_set1_epi64x(int64_t(kDigitMask));
    __m256i high[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        high[r] = _mm256_srli_epi64(x[r], kDigitBits);
        x[r] = _mm256_and_si256(x[r], mask);
    }
    x[0] = _mm256_add_epi64(x[0], _mm256_alignr_epi64(high[0], _mm256_setzero_si256(), 3));
#pragma GCC unroll 16
    for (int r = 1; r < R; ++r)
        x[r] = _mm256_add_epi64(x[r], _mm256_alignr_epi64(high[r], high[r - 1], 3));
    uint64_t generate = 0, propagate = 0;
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        generate |= uint64_t(_mm256_cmpgt_epu64_mask(x[r], mask)) << (4 * r);
        propagate |= uint64_t(_mm256_cmpeq_epu64_mask(x[r], mask)) << (4 * r);
    }
    uint64_t carries = ((generate << 1) + propagate) ^ propagate;
    const __m256i one = _mm256_set1_epi64x(1);
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        __mmask8 in = __mmask8((carries >> (4 * r)) & 0xF);
        x[r] = _mm256_and_si256(_mm256_mask_add_epi64(x[r], in, x[r], one), mask);
    }
}

// out[s] = a[s] * b[s] / 2^(208 R) mod m[s] for both halves s, below 2m[s] for inputs below
// 2m[s]. Outputs may be inputs.
template <int R>
IFMA_TARGET void multiplyPair(Digits<R>* out, const Digits<R>* a, const Digits<R>* b,
                              const Modulus<R>* mod) {
    __m256i x0[R], x1[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) x0[r] = x1[r] = _mm256_setzero_si256();
    uint64_t lowest0 = 0, lowest1 = 0;
    for (int i = 0; i < 4 * R; ++i) {
        digitStep<R>(x0, lowest0, a[0].d[i], b[0], mod[0]);
        digitStep<R>(x1, lowest1, a[1].d[i], b[1], mod[1]);
    }
    x0[0] = _mm256_mask_set1_epi64(x0[0], 1, int64_t(lowest0));
    x1[0] = _mm256_mask_set1_epi64(x1[0], 1, int64_t(lowest1));
    normalize<R>(x0);
    normalize<R>(x1);
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) {
        store(out[0], r, x0[r]);
        store(out[1], r, x1[r]);
    }
}

// out = table[k][s] for k = index, reading every entry.
template <int R>
IFMA_TARGET void selectEntry(Digits<R>& out, const Digits<R> (*table)[2], int s, unsigned entries,
                             unsigned index) {
    __m256i v[R];
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) v[r] = _mm256_setzero_si256();
    const __m256i wanted = _mm256_set1_epi64x(index);
    for (unsigned k = 0; k < entries; ++k) {
        __m256i keep = _mm256_cmpeq_epi64(_mm256_set1_epi64x(k), wanted);
#pragma GCC unroll 16
        for (int r = 0; r < R; ++r)
            v[r] = _mm256_or_si256(v[r], _mm256_and_si256(load(table[k][s], r), keep));
    }
#pragma GCC unroll 16
    for (int r = 0; r < R; ++r) store(out, r, v[r]);
}

template <int R>
void toDigits(Digits<R>& out, const Limb* x, int n) {
    for (int j = 0; j < 4 * R; ++j) {
        int bit = kDigitBits * j, index = bit / 64, offset = bit % 64;
        uint64_t v = index < n ? x[index] >> offset : 0;
        if (offset > 64 - kDigitBits && index + 1 < n) v |= x[index + 1] << (64 - offset);
        out.d[j] = v & kDigitMask;
    }
}

// For digits whose value fits in n limbs.
template <int R>
void fromDigits(Limb* x, int n, const Digits<R>& in) {
    for (int i = 0; i < n; ++i) x[i] = 0;
    for (int j = 0; j < 4 * R; ++j) {
        int bit = kDigitBits * j, index = bit / 64, offset = bit % 64;
        if (index < n) x[index] |= in.d[j] << offset;
        if (offset > 64 - kDigitBits && index + 1 < n) x[index + 1] |= in.d[j] >> (64 - offset);
    }
}

// f = D^2 / R mod m, with R = 2^(64 n) and D = 2^(208 registers): a product with it takes a
// number from the 64-bit form (x R) to this one (x D). R mod m doubled a times, then squared
// s times in the 64-bit form, is R 2^(a 2^s); a 2^s = 2 log2(D / R).
void conversionFactor(Limb* f, int registers, Montgomery& mont) {
    int n = mont.n;
    unsigned twiceGap = 2 * (4 * kDigitBits * registers - 64 * n);
    unsigned squarings = unsigned(__builtin_ctz(twiceGap)), doublings = twiceGap >> squarings;
    std::memcpy(f, mont.one, sizeof(Limb) * n);
    for (unsigned k = 0; k < doublings; ++k) montgomeryAdd(f, f, f, mont);
    for (unsigned k = 0; k < squarings; ++k) mont.square(f, f, mont);
}

template <int R>
struct PairState {
    Modulus<R> mod[2];
    Digits<R> table[1 << kMaxWindow][2], t[2], factor[2];
    Limb limbs[kLimbs];
};

template <int R>
void powerPair(Limb* const* a, const Limb* const* b, const BigDigit* const* e,
               Montgomery* const* mont, int eDigits) {
    PairState<R> s;
    int n = mont[0]->n;
    for (int h = 0; h < 2; ++h) {
        toDigits(s.mod[h].m, mont[h]->m, n);
        s.mod[h].inverse = mont[h]->inverse & kDigitMask;
        conversionFactor(s.limbs, R, *mont[h]);
        toDigits(s.factor[h], s.limbs, n);
        toDigits(s.table[0][h], mont[h]->one, n);
        toDigits(s.table[1][h], b[h], n);
    }
    multiplyPair(s.table[0], s.table[0], s.factor, s.mod);
    multiplyPair(s.table[1], s.table[1], s.factor, s.mod);

    unsigned bits = unsigned(eDigits) * kBigDigitBits, w = windowBits(bits, true);
    unsigned entries = 1u << w;
    for (unsigned k = 2; k < entries; ++k) {
        if (k % 2 == 0) {
            multiplyPair(s.table[k], s.table[k / 2], s.table[k / 2], s.mod);
        } else {
            multiplyPair(s.table[k], s.table[k - 1], s.table[1], s.mod);
        }
    }
    unsigned windows = (bits + w - 1) / w;
    for (int h = 0; h < 2; ++h) {
        selectEntry(s.t[h], s.table, h, entries, windowAt(e[h], eDigits, (windows - 1) * w, w));
    }
    for (unsigned k = windows - 1; k-- > 0;) {
        for (unsigned q = 0; q < w; ++q) multiplyPair(s.t, s.t, s.t, s.mod);
        for (int h = 0; h < 2; ++h) {
            selectEntry(s.factor[h], s.table, h, entries, windowAt(e[h], eDigits, k * w, w));
        }
        multiplyPair(s.t, s.t, s.factor, s.mod);
    }

    // A product with 1 leaves the form and reduces to at most m; the 64-bit product with R^2
    // mod m enters the 64-bit form fully reduced (m itself to 0).
    for (int h = 0; h < 2; ++h) {
        std::memset(&s.factor[h], 0, sizeof s.factor[h]);
        s.factor[h].d[0] = 1;
    }
    multiplyPair(s.t, s.t, s.factor, s.mod);
    for (int h = 0; h < 2; ++h) {
        fromDigits(s.limbs, n, s.t[h]);
        mont[h]->multiply(a[h], s.limbs, mont[h]->rSquare, *mont[h]);
    }
    secureWipeObject(s);
}

}  // namespace

bool ifmaServes(int limbs) {
    return (limbs == 8 || limbs == 16 || limbs == 32) && cpuHasIfmaInstructions();
}

void ifmaPowerPair(Limb* a0, const Limb* b0, const BigDigit* e0, Montgomery& mont0, Limb* a1,
                   const Limb* b1, const BigDigit* e1, Montgomery& mont1, int eDigits) {
    Limb* const a[2] = {a0, a1};
    const Limb* const b[2] = {b0, b1};
    const BigDigit* const e[2] = {e0, e1};
    Montgomery* const mont[2] = {&mont0, &mont1};
    switch (mont0.n) {
        case 8:
            powerPair<registersFor(8)>(a, b, e, mont, eDigits);
            break;
        case 16:
            powerPair<registersFor(16)>(a, b, e, mont, eDigits);
            break;
        default:
            powerPair<registersFor(32)>(a, b, e, mont, eDigits);
    }
}

#else

bool ifmaServes(int) {
    return false;
}

void ifmaPowerPair(Limb*, const Limb*, const BigDigit*, Montgomery&, Limb*, const Limb*,
                   const BigDigit*, Montgomery&, int) {}

#endif
