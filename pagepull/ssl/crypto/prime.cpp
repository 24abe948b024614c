/*
 * Draws a random starting point in a range, moves it to a value that is 1 mod step, then walks up
 * by step until trial division and a base-2 Fermat test both accept. A generator error is passed
 * straight back, and prime is written only on success.
 */
#include "pagepull/ssl/crypto/prime.h"

#include <initializer_list>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

BigDigit remainderBy(const BigDigit* n, int digits, BigDigit divisor) {
    uint64_t rest = 0;
    // rest stays below divisor, so moving it up one 32-bit digit still fits in 64 bits.
    for (int i = digits - 1; i >= 0; --i) rest = ((rest << 32) | n[i]) % divisor;
    return BigDigit(rest);
}

}  // namespace

bool isProbablePrime(const BigDigit* n, int digits) {
    for (BigDigit small : {3u, 5u, 7u, 11u}) {
        // Equality comes first, or 3 itself would be rejected as divisible by 3.
        if (bnDigitCount(n, digits) == 1 && n[0] == small) return true;
        if (remainderBy(n, digits, small) == 0) return false;
    }
    BigDigit two[kBigDigits] = {2}, power[kBigDigits];
    bnModExpPublic(power, two, n, digits, n, digits);
    return bnDigitCount(power, digits) == 1 && power[0] == 2;
}

int generatePrime(BigDigit* prime, const BigDigit* low, const BigDigit* high, const BigDigit* step,
                  int digits, RandomGenerator& generator) {
    BigDigit t[kBigDigits], span[kBigDigits], limit[kBigDigits], offset[kBigDigits];
    BigDigit one[kBigDigits] = {1};
    uint8_t bytes[kBigDigits * 4];
    size_t drawn = size_t(bnDigitCount(high, digits)) * 4;
    if (int result = randomGenerate(generator, bytes, drawn)) return result;
    bnDecode(t, digits, bytes, drawn);
    secureWipeObject(bytes);

    // Into [low, high], then down to the nearest value that is 1 mod step.
    bnSub(span, high, low, digits);
    bnAdd(span, span, one, digits);
    bnMod(t, t, digits, span, digits);
    bnAdd(t, t, low, digits);
    // With step 6, t = 50 gives offset 49 mod 6 = 1, and t drops to 49.
    bnSub(offset, t, one, digits);
    bnMod(offset, offset, digits, step, digits);
    bnSub(t, t, offset, digits);
    if (bnCmp(t, low, digits) < 0) bnAdd(t, t, step, digits);
    if (bnCmp(t, high, digits) > 0) bnSub(t, t, step, digits);

    bnSub(limit, high, step, digits);
    int result = cryptoOk;
    while (!isProbablePrime(t, digits)) {
        // Tested before adding: with high 100 and step 6, 91 may move to 97, but 97 is above the
        // limit of 94 and ends the walk.
        if (bnCmp(t, limit, digits) > 0) {
            result = cryptoDataError;
            break;
        }
        bnAdd(t, t, step, digits);
    }
    if (result == cryptoOk) bnAssign(prime, t, digits);
    secureWipeObject(t);
    return result;
}
