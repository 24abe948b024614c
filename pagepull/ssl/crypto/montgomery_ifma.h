#pragma once

// Two exponentiations modulo odd numbers of the same limb count, run together in 52-bit digits
// with AVX-512's 52-bit multiply-adds (IFMA). One Montgomery product at a time waits on its
// own chain (lowest digit, its multiplier, the multiple of m that clears it); two independent
// ones, such as the halves of an RSA private operation, fill each other's waits.

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/montgomery.h"

// True where the processor has the instructions and the kernel serves moduli of `limbs`
// 64-bit limbs.
bool ifmaServes(int limbs);

// a0 = b0^e0 and a1 = b1^e1, in the 64-bit Montgomery form of mont0 and mont1 (the same
// served limb count), each exponent over all of its eDigits digits, every window multiplied by
// an entry read from the whole table by mask.
void ifmaPowerPair(Limb* a0, const Limb* b0, const BigDigit* e0, Montgomery& mont0, Limb* a1,
                   const Limb* b1, const BigDigit* e1, Montgomery& mont1, int eDigits);
