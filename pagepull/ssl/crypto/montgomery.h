#pragma once

#include <cstdint>

#include "pagepull/ssl/crypto/bignum.h"

// Arithmetic modulo an odd number in Montgomery form (x stands for x * R mod m, R = 2^(64 n)),
// on 64-bit limbs, least significant first. Every operation runs the same instructions and
// touches the same memory whatever the values: only the limb count decides.
using Limb = uint64_t;

constexpr int kLimbs = (kBigDigits + 1) / 2;

struct Montgomery {
    Limb m[kLimbs];
    Limb one[kLimbs];      // R mod m
    Limb rSquare[kLimbs];  // R^2 mod m
    Limb inverse;          // -m^-1 mod 2^64
    int n;                 // limbs
    void (*multiply)(Limb* a, const Limb* b, const Limb* c, Montgomery& mont);
    void (*square)(Limb* a, const Limb* b, Montgomery& mont);
    void (*leave)(Limb* a, const Limb* b, Montgomery& mont);  // a = b / R mod m
    bool pairedIfma;  // montgomeryPowerPair may take the 52-bit digit kernel (montgomery_ifma.h)
    Limb product[2 * kLimbs];  // scratch, wiped with the record
};

// For an odd modulus of `digits` significant digits; false for an even one. In what follows,
// an output may be the very array of an input.
bool montgomerySetup(Montgomery& mont, const BigDigit* modulus, int digits);
// Setup takes the two-carry instruction rows where cpuid reports them, the portable rows
// otherwise, and the paired 52-bit digit kernel for the sizes it serves where cpuid reports
// AVX-512 IFMA; this sets either row kind alone (the first on x86-64 only), for the checks
// that run each.
void montgomeryChooseRows(Montgomery& mont, bool multiplyAdd);

// a = b * R mod m for b of any length.
void montgomeryEnter(Limb* a, const BigDigit* b, int digits, Montgomery& mont);
// a (`digits` digits) = b / R mod m.
void montgomeryLeave(BigDigit* a, int digits, const Limb* b, Montgomery& mont);

// a = b^e, all in Montgomery form, in fixed windows over the exponent's significant bits.
// With `secret`, every window multiplies by an entry read from the whole table by mask;
// without, zero windows are skipped and the entry indexed directly.
void montgomeryPower(Limb* a, const Limb* b, const BigDigit* e, int eDigits, bool secret,
                     Montgomery& mont);

// a = b^e and a2 = b2^e2 for secret exponents of eDigits digits each, the second modulo mont2.
// Where both records took the paired kernel (the same limb count), the two run together, each
// over all of its eDigits digits; otherwise one after the other as montgomeryPower.
void montgomeryPowerPair(Limb* a, const Limb* b, const BigDigit* e, Montgomery& mont, Limb* a2,
                         const Limb* b2, const BigDigit* e2, Montgomery& mont2, int eDigits);

// a = b + c mod m and a = b - c mod m, for b and c below m.
void montgomeryAdd(Limb* a, const Limb* b, const Limb* c, Montgomery& mont);
void montgomerySubtract(Limb* a, const Limb* b, const Limb* c, Montgomery& mont);
