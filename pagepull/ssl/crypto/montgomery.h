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
    Limb product[2 * kLimbs];                                 // scratch, wiped with the record
};

// For an odd modulus of `digits` significant digits; false for an even one. In what follows,
// an output may be the very array of an input.
bool montgomerySetup(Montgomery& mont, const BigDigit* modulus, int digits);
// Setup takes the two-carry instruction rows where cpuid reports them, the portable rows
// otherwise; this sets either (the first on x86-64 only), for the check that runs both.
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

// a = b + c mod m and a = b - c mod m, for b and c below m.
void montgomeryAdd(Limb* a, const Limb* b, const Limb* c, Montgomery& mont);
void montgomerySubtract(Limb* a, const Limb* b, const Limb* c, Montgomery& mont);
