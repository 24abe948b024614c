#pragma once

#include <cstddef>
#include <cstdint>

// Multi-precision numbers: arrays of 32-bit digits, least significant first. Every operation
// takes the digit count it works on. Preconditions, unless a function says otherwise: digit
// counts from 1 to kBigDigits; every array holds at least the digits named for it; an output
// may be the very same array as an input (results go through temporaries or run digit by
// digit in place) but must not overlap one partly.
using BigDigit = uint32_t;

constexpr int kBigDigits = 129;  // 4128 bits: moduli of up to 4096 bits plus headroom
constexpr int kBigProductDigits = 2 * kBigDigits;
constexpr int kBigDigitBits = 32;

// Big-endian bytes to digits; a longer string keeps only its low digits. Any length.
void bnDecode(BigDigit* a, int digits, const uint8_t* bytes, size_t length);
// Digits to big-endian bytes, padded with leading zeros to `length`.
void bnEncode(uint8_t* bytes, size_t length, const BigDigit* a, int digits);

void bnAssign(BigDigit* a, const BigDigit* b, int digits);
void bnAssignZero(BigDigit* a, int digits);
void bnAssign2Exp(BigDigit* a, unsigned k, int digits);  // a = 2^k, k < 32 * digits

BigDigit bnAdd(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);  // returns carry
BigDigit bnSub(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);  // returns borrow
// a (2 * digits digits, so never b or c) = b * c.
void bnMul(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);
// Shifts by 0 to 31 bits; return the bits shifted out.
BigDigit bnShiftLeft(BigDigit* a, const BigDigit* b, unsigned bits, int digits);
BigDigit bnShiftRight(BigDigit* a, const BigDigit* b, unsigned bits, int digits);

// q (cDigits digits, may be null) = c / d, r (dDigits digits, may be null) = c mod d, for
// cDigits <= 2 * kBigDigits and dDigits <= kBigDigits. A zero divisor gives zero for both.
void bnDiv(BigDigit* q, BigDigit* r, const BigDigit* c, int cDigits, const BigDigit* d,
           int dDigits);
void bnMod(BigDigit* a, const BigDigit* b, int bDigits, const BigDigit* c, int cDigits);
// a = b * c mod d, all of `digits` digits; d not zero.
void bnModMul(BigDigit* a, const BigDigit* b, const BigDigit* c, const BigDigit* d, int digits);
// a = b^c mod d, with b and a of dDigits digits and c of cDigits (both at most kBigDigits);
// zero for d = 0. For an odd d, the time and the memory touched follow the lengths of c and d,
// not their bits nor those of b.
void bnModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d,
              int dDigits);
// The same for an exponent that is no secret (a public key's): its zero bits cost nothing.
void bnModExpPublic(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits,
                    const BigDigit* d, int dDigits);
// a = b^-1 mod c for b below c; zero when b and c have a common factor.
void bnModInv(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits);

int bnCmp(const BigDigit* a, const BigDigit* b, int digits);  // -1, 0 or 1
int bnDigitCount(const BigDigit* a, int digits);              // significant digits
unsigned bnBitCount(const BigDigit* a, int digits);           // significant bits
bool bnIsZero(const BigDigit* a, int digits);
