#include "pagepull/ssl/crypto/montgomery.h"

#include <cstring>

#include "pagepull/ssl/crypto/cpu_features.h"
#include "pagepull/ssl/crypto/exponent_windows.h"
#include "pagepull/ssl/crypto/limb_rows.h"
#include "pagepull/ssl/crypto/montgomery_ifma.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// The kernels take the limb count as a template argument for the common sizes, so the
// compiler unrolls them, and at run time (N = 0) for the rest; and whether the processor's
// two-carry multiply-add instructions do the rows (limb_rows.h).
template <int N>
inline int limbCount(const Montgomery& mont) {
    return N ? N : mont.n;
}

// a = x - m when (high : x) is at least m, else x; (high : x) below 2m. a is not x.
inline void subtractIfNotBelow(Limb* a, const Limb* x, Limb high, const Limb* m, int n) {
    Limb borrow = 0;
    for (int j = 0; j < n; ++j) {
        DoubleLimb d = DoubleLimb(x[j]) - m[j] - borrow;
        a[j] = Limb(d);
        borrow = Limb(d >> 64) & 1;
    }
    Limb keep = Limb(0) - (borrow & (high ^ 1));
    for (int j = 0; j < n; ++j) a[j] = (x[j] & keep) | (a[j] & ~keep);
}

// t (2n limbs) = b * c.
template <int N, bool Adx>
inline void multiplyWhole(Limb* t, const Limb* b, const Limb* c, int runtimeN) {
    const int n = N ? N : runtimeN;
    for (int k = 0; k < n; ++k) t[k] = 0;
    for (int i = 0; i < n; ++i) t[i + n] = addWholeRow<N, Adx>(t + i, c, b[i], n);
}

// t (2n limbs) = b^2: each cross product once, doubled, then the squares of the limbs added.
template <int N, bool Adx>
inline void squareWhole(Limb* t, const Limb* b, int runtimeN) {
    const int n = N ? N : runtimeN;
    for (int k = 0; k < 2 * n; ++k) t[k] = 0;
    for (int i = 0; i + 1 < n; ++i)
        t[i + n] = addRow<Adx>(t + 2 * i + 1, b + i + 1, b[i], n - i - 1);
    Limb shifted = 0;
    for (int k = 0; k < 2 * n; ++k) {
        Limb v = t[k];
        t[k] = (v << 1) | shifted;
        shifted = v >> 63;
    }
    Limb carry = 0;
    for (int i = 0; i < n; ++i) {
        DoubleLimb p = DoubleLimb(b[i]) * b[i];
        DoubleLimb low = DoubleLimb(t[2 * i]) + Limb(p) + carry;
        t[2 * i] = Limb(low);
        DoubleLimb high = DoubleLimb(t[2 * i + 1]) + Limb(p >> 64) + Limb(low >> 64);
        t[2 * i + 1] = Limb(high);
        carry = Limb(high >> 64);
    }
}

// a = t / R mod m for t (2n limbs) below m * R, one limb of t cleared per step.
template <int N, bool Adx>
inline void reduce(Limb* a, Limb* t, const Montgomery& mont) {
    const int n = limbCount<N>(mont);
    const Limb* m = mont.m;
    Limb high = 0;
    for (int i = 0; i < n; ++i) {
        Limb carry = addWholeRow<N, Adx>(t + i, m, t[i] * mont.inverse, n);
        DoubleLimb s = DoubleLimb(t[i + n]) + carry + high;
        t[i + n] = Limb(s);
        high = Limb(s >> 64);
    }
    subtractIfNotBelow(a, t + n, high, m, n);
}

template <int N, bool Adx>
void multiplyMod(Limb* a, const Limb* b, const Limb* c, Montgomery& mont) {
    multiplyWhole<N, Adx>(mont.product, b, c, mont.n);
    reduce<N, Adx>(a, mont.product, mont);
}

template <int N, bool Adx>
void squareMod(Limb* a, const Limb* b, Montgomery& mont) {
    squareWhole<N, Adx>(mont.product, b, mont.n);
    reduce<N, Adx>(a, mont.product, mont);
}

// a = b / R mod m: the reduction alone, of b widened with zeros.
template <int N, bool Adx>
void leaveMod(Limb* a, const Limb* b, Montgomery& mont) {
    int n = mont.n;
    std::memcpy(mont.product, b, sizeof(Limb) * n);
    std::memset(mont.product + n, 0, sizeof(Limb) * n);
    reduce<N, Adx>(a, mont.product, mont);
}

template <bool Adx>
void chooseKernels(Montgomery& mont) {
    switch (mont.n) {
        case 4:
            mont.multiply = multiplyMod<4, Adx>;
            mont.square = squareMod<4, Adx>;
            mont.leave = leaveMod<4, Adx>;
            break;
        case 8:
            mont.multiply = multiplyMod<8, Adx>;
            mont.square = squareMod<8, Adx>;
            mont.leave = leaveMod<8, Adx>;
            break;
        case 16:
            mont.multiply = multiplyMod<16, Adx>;
            mont.square = squareMod<16, Adx>;
            mont.leave = leaveMod<16, Adx>;
            break;
        case 32:
            mont.multiply = multiplyMod<32, Adx>;
            mont.square = squareMod<32, Adx>;
            mont.leave = leaveMod<32, Adx>;
            break;
        default:
            mont.multiply = multiplyMod<0, Adx>;
            mont.square = squareMod<0, Adx>;
            mont.leave = leaveMod<0, Adx>;
    }
}

void toLimbs(Limb* w, int n, const BigDigit* a, int digits) {
    for (int i = 0; i < n; ++i) {
        Limb low = 2 * i < digits ? a[2 * i] : 0;
        Limb high = 2 * i + 1 < digits ? a[2 * i + 1] : 0;
        w[i] = low | high << 32;
    }
}

// a = 2a mod m, for a below m.
void doubleMod(Limb* a, Montgomery& mont) {
    Limb* doubled = mont.product;
    Limb shifted = 0;
    for (int j = 0; j < mont.n; ++j) {
        doubled[j] = (a[j] << 1) | shifted;
        shifted = a[j] >> 63;
    }
    subtractIfNotBelow(a, doubled, shifted, mont.m, mont.n);
}

// out = table[index], reading every entry.
void selectEntry(Limb* out, const Limb (*table)[kLimbs], unsigned entries, unsigned index, int n) {
    for (int i = 0; i < n; ++i) out[i] = 0;
    for (unsigned k = 0; k < entries; ++k) {
        Limb mask = Limb(0) - Limb(k == index);
        for (int i = 0; i < n; ++i) out[i] |= table[k][i] & mask;
    }
}

}  // namespace

bool montgomerySetup(Montgomery& mont, const BigDigit* modulus, int digits) {
    if (digits == 0 || (modulus[0] & 1) == 0) return false;
    int n = (digits + 1) / 2;
    mont.n = n;
    montgomeryChooseRows(mont, cpuHasMultiplyAddInstructions());
    mont.pairedIfma = ifmaServes(n);
    toLimbs(mont.m, n, modulus, digits);

    // Newton's iteration doubles the correct low bits; an odd m is its own inverse mod 8.
    Limb x = mont.m[0];
    for (int k = 0; k < 5; ++k) x *= 2 - mont.m[0] * x;
    mont.inverse = Limb(0) - x;

    // R mod m and R * 2^n mod m by doubling from the modulus's top bit (the value 1 reduced
    // is 0 when m is 1); six squarings in Montgomery form turn R * 2^n into R * 2^(64 n).
    unsigned bits = bnBitCount(modulus, digits);
    Limb* r = mont.rSquare;
    std::memset(r, 0, sizeof(Limb) * n);
    if (bits > 1) r[(bits - 1) / 64] = Limb(1) << ((bits - 1) % 64);
    for (unsigned k = bits - 1; k < 64u * n; ++k) doubleMod(r, mont);
    std::memcpy(mont.one, r, sizeof(Limb) * n);
    for (int k = 0; k < n; ++k) doubleMod(r, mont);
    for (int k = 0; k < 6; ++k) mont.square(r, r, mont);
    return true;
}

void montgomeryChooseRows(Montgomery& mont, bool multiplyAdd) {
    mont.pairedIfma = false;
#if defined(__x86_64__)
    if (multiplyAdd) {
        chooseKernels<true>(mont);
        return;
    }
#endif
    chooseKernels<false>(mont);
}

void montgomeryEnter(Limb* a, const BigDigit* b, int digits, Montgomery& mont) {
    // Horner's rule over n-limb pieces from the top: a = a * R + piece, each piece entered
    // by one product with R^2 (a piece may exceed m, but its product with R^2 stays below
    // m * R, which the reduction needs).
    int n = mont.n, limbs = (digits + 1) / 2;
    Limb piece[kLimbs], term[kLimbs];
    int top = (limbs - 1) / n * n;
    for (int start = top; start >= 0; start -= n) {
        int pieceDigits = digits - 2 * start < 2 * n ? digits - 2 * start : 2 * n;
        toLimbs(piece, n, b + 2 * start, pieceDigits);
        if (start == top) {
            mont.multiply(a, piece, mont.rSquare, mont);
        } else {
            mont.multiply(term, piece, mont.rSquare, mont);
            mont.multiply(a, a, mont.rSquare, mont);
            montgomeryAdd(a, a, term, mont);
        }
    }
    secureWipeObject(piece);
    secureWipeObject(term);
}

void montgomeryLeave(BigDigit* a, int digits, const Limb* b, Montgomery& mont) {
    Limb x[kLimbs];
    mont.leave(x, b, mont);
    for (int i = 0; i < digits; ++i) {
        a[i] = i / 2 < mont.n ? BigDigit(x[i / 2] >> (32 * (i % 2))) : 0;
    }
    secureWipeObject(x);
}

void montgomeryPower(Limb* a, const Limb* b, const BigDigit* e, int eDigits, bool secret,
                     Montgomery& mont) {
    int n = mont.n;
    size_t size = sizeof(Limb) * n;
    unsigned bits = bnBitCount(e, eDigits);
    if (bits == 0) {
        std::memcpy(a, mont.one, size);
        return;
    }
    unsigned w = windowBits(bits, secret), entries = 1u << w;
    Limb table[1 << kMaxWindow][kLimbs], t[kLimbs], factor[kLimbs];
    std::memcpy(table[0], mont.one, size);
    std::memcpy(table[1], b, size);
    for (unsigned k = 2; k < entries; ++k) {
        if (k % 2 == 0) {
            mont.square(table[k], table[k / 2], mont);
        } else {
            mont.multiply(table[k], table[k - 1], table[1], mont);
        }
    }
    unsigned windows = (bits + w - 1) / w;
    unsigned top = windowAt(e, eDigits, (windows - 1) * w, w);
    if (secret) {
        selectEntry(t, table, entries, top, n);
    } else {
        std::memcpy(t, table[top], size);
    }
    for (unsigned k = windows - 1; k-- > 0;) {
        for (unsigned s = 0; s < w; ++s) mont.square(t, t, mont);
        unsigned v = windowAt(e, eDigits, k * w, w);
        if (secret) {
            selectEntry(factor, table, entries, v, n);
            mont.multiply(t, t, factor, mont);
        } else if (v != 0) {
            mont.multiply(t, t, table[v], mont);
        }
    }
    std::memcpy(a, t, size);
    secureWipe(table, sizeof table[0] * entries);
    secureWipeObject(t);
    secureWipeObject(factor);
}

void montgomeryPowerPair(Limb* a, const Limb* b, const BigDigit* e, Montgomery& mont, Limb* a2,
                         const Limb* b2, const BigDigit* e2, Montgomery& mont2, int eDigits) {
    if (mont.pairedIfma && mont2.pairedIfma && mont.n == mont2.n) {
        ifmaPowerPair(a, b, e, mont, a2, b2, e2, mont2, eDigits);
        return;
    }
    montgomeryPower(a, b, e, eDigits, true, mont);
    montgomeryPower(a2, b2, e2, eDigits, true, mont2);
}

void montgomeryAdd(Limb* a, const Limb* b, const Limb* c, Montgomery& mont) {
    Limb sum[kLimbs], carry = 0;
    for (int j = 0; j < mont.n; ++j) {
        DoubleLimb s = DoubleLimb(b[j]) + c[j] + carry;
        sum[j] = Limb(s);
        carry = Limb(s >> 64);
    }
    subtractIfNotBelow(a, sum, carry, mont.m, mont.n);
    secureWipeObject(sum);
}

void montgomerySubtract(Limb* a, const Limb* b, const Limb* c, Montgomery& mont) {
    Limb borrow = 0;
    for (int j = 0; j < mont.n; ++j) {
        DoubleLimb d = DoubleLimb(b[j]) - c[j] - borrow;
        a[j] = Limb(d);
        borrow = Limb(d >> 64) & 1;
    }
    // Below zero: add m back, by mask.
    Limb mask = Limb(0) - borrow, carry = 0;
    for (int j = 0; j < mont.n; ++j) {
        DoubleLimb s = DoubleLimb(a[j]) + (mont.m[j] & mask) + carry;
        a[j] = Limb(s);
        carry = Limb(s >> 64);
    }
}
