// Modular exponentiation by Montgomery multiplication for the odd moduli of keys and groups;
// an even modulus, which no key has, takes products and divisions.

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/montgomery.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// One bit at a time, multiplying by b or by 1 as picked by mask, on d's significant digits.
void powerByDivision(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits,
                     const BigDigit* d, int dDigits) {
    int n = bnDigitCount(d, dDigits);
    BigDigit base[kBigDigits], t[kBigDigits] = {1}, factor[kBigDigits];
    bnMod(base, b, dDigits, d, n);
    for (int bit = int(bnBitCount(c, cDigits)) - 1; bit >= 0; --bit) {
        bnModMul(t, t, t, d, n);
        BigDigit mask = BigDigit(0) - ((c[bit / kBigDigitBits] >> (bit % kBigDigitBits)) & 1);
        for (int i = 0; i < n; ++i) factor[i] = (base[i] & mask) | (BigDigit(i == 0) & ~mask);
        bnModMul(t, t, factor, d, n);
    }
    bnAssignZero(a, dDigits);
    bnAssign(a, t, n);
    secureWipeObject(base);
    secureWipeObject(t);
    secureWipeObject(factor);
}

void power(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d,
           int dDigits, bool secret) {
    int dSignificant = bnDigitCount(d, dDigits);
    if (dSignificant == 0) {
        bnAssignZero(a, dDigits);
        return;
    }
    Montgomery mont;
    if (!montgomerySetup(mont, d, dSignificant)) {
        powerByDivision(a, b, c, cDigits, d, dDigits);
        return;
    }
    Limb base[kLimbs], result[kLimbs];
    montgomeryEnter(base, b, dDigits, mont);
    montgomeryPower(result, base, c, cDigits, secret, mont);
    montgomeryLeave(a, dDigits, result, mont);
    secureWipeObject(mont);
    secureWipeObject(base);
    secureWipeObject(result);
}

}  // namespace

void bnModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits, const BigDigit* d,
              int dDigits) {
    power(a, b, c, cDigits, d, dDigits, true);
}

void bnModExpPublic(BigDigit* a, const BigDigit* b, const BigDigit* c, int cDigits,
                    const BigDigit* d, int dDigits) {
    power(a, b, c, cDigits, d, dDigits, false);
}
