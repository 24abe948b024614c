/*
 * Generates Diffie-Hellman groups, draws key pairs in them and computes the agreed value. Numbers
 * cross the interface as big-endian bytes and are worked on as fixed arrays of kBigDigits digits,
 * so lengths are checked before decoding. Both sides must use the same group, and results are
 * padded to the prime's length.
 */
#include "pagepull/ssl/crypto/dh.h"

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/prime.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// Keeps the decoded byte strings within kDhMaxLength, 128 bytes or 1024 bits each, before they go
// into fixed digit arrays.
bool fits(const DhParams& params, size_t privateLength) {
    return params.primeLength <= kDhMaxLength && params.generatorLength <= kDhMaxLength &&
           privateLength <= kDhMaxLength;
}

}  // namespace

int dhGenerateParams(DhParams& params, unsigned primeBits, unsigned subprimeBits,
                     RandomGenerator& generator) {
    if (primeBits > kDhMaxLength * 8 || subprimeBits < 2 || subprimeBits >= primeBits) {
        return cryptoLengthError;
    }
    int digits = int((primeBits + 31) / 32);
    BigDigit low[kBigDigits], high[kBigDigits], step[kBigDigits], one[kBigDigits] = {1};
    BigDigit q[kBigDigits], p[kBigDigits], e[kBigDigits], g[kBigDigits], two[kBigDigits] = {2};

    // The bounds hold q to exactly subprimeBits bits: for 160 they are 2^159 and 2^160 - 1.
    bnAssign2Exp(low, subprimeBits - 1, digits);
    bnAssign2Exp(high, subprimeBits, digits);
    bnSub(high, high, one, digits);
    if (int result = generatePrime(q, low, high, two, digits, generator)) return result;

    bnAssign2Exp(low, primeBits - 1, digits);
    bnAssign2Exp(high, primeBits, digits);  // 2^primeBits - 1 even when it fills every digit
    bnSub(high, high, one, digits);
    // Candidates for p lie 2q apart, which keeps p - 1 a multiple of q and p odd.
    bnAdd(step, q, q, digits);
    if (int result = generatePrime(p, low, high, step, digits, generator)) return result;

    // e = (p - 1) / q. By Fermat g^q = 2^(p - 1) = 1 mod p, so the powers of g stay in the
    // subgroup whose order divides q.
    bnSub(e, p, one, digits);
    bnDiv(e, nullptr, e, digits, q, digits);
    bnModExpPublic(g, two, e, digits, p, digits);

    size_t length = (primeBits + 7) / 8;
    bnEncode(params.prime, length, p, digits);
    bnEncode(params.generator, length, g, digits);
    params.primeLength = uint32_t(length);
    params.generatorLength = uint32_t(length);
    return cryptoOk;
}

int dhSetup(uint8_t* publicValue, uint8_t* privateValue, size_t privateLength,
            const DhParams& params, RandomGenerator& generator) {
    if (!fits(params, privateLength)) return cryptoLengthError;
    // A generator failure returns here, before publicValue is written.
    if (int result = randomGenerate(generator, privateValue, privateLength)) return result;
    BigDigit x[kBigDigits], p[kBigDigits], g[kBigDigits], y[kBigDigits];
    bnDecode(x, kBigDigits, privateValue, privateLength);
    bnDecode(p, kBigDigits, params.prime, params.primeLength);
    bnDecode(g, kBigDigits, params.generator, params.generatorLength);
    // Counting digits from the value lets leading zero bytes in the prime cost nothing.
    int digits = bnDigitCount(p, kBigDigits);
    bnMod(g, g, kBigDigits, p, digits);  // a generator written wider than the prime
    bnModExp(y, g, x, kBigDigits, p, digits);
    bnEncode(publicValue, params.primeLength, y, digits);
    secureWipeObject(x);
    return cryptoOk;
}

int dhAgree(uint8_t* agreedValue, const uint8_t* otherPublic, const uint8_t* privateValue,
            size_t privateLength, const DhParams& params) {
    if (!fits(params, privateLength)) return cryptoLengthError;
    BigDigit x[kBigDigits], p[kBigDigits], y[kBigDigits], z[kBigDigits];
    bnDecode(y, kBigDigits, otherPublic, params.primeLength);
    bnDecode(p, kBigDigits, params.prime, params.primeLength);
    // Compared over all kBigDigits, since y may be wider than p. The private value is not decoded
    // yet, so this return leaves nothing to wipe.
    if (bnCmp(y, p, kBigDigits) >= 0) return cryptoDataError;
    bnDecode(x, kBigDigits, privateValue, privateLength);
    int digits = bnDigitCount(p, kBigDigits);
    bnModExp(z, y, x, kBigDigits, p, digits);
    bnEncode(agreedValue, params.primeLength, z, digits);
    secureWipeObject(x);
    secureWipeObject(z);
    return cryptoOk;
}
