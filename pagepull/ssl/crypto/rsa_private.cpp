/*
 * Performs RSA with the private key, either encrypting a type 1 block or decrypting and opening a
 * type 2 block. Both wrappers go through rsaPrivateBlock, which works modulo each prime and joins
 * the two halves, so it reads the key's primes, prime exponents and coefficient but not its full
 * exponent.
 */
#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/pkcs1.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// Everything the private operation computes, kept together so one wipe clears it.
struct CrtValues {
    BigDigit c[kBigDigits], n[kBigDigits];
    BigDigit p[kBigDigits], q[kBigDigits], dP[kBigDigits], dQ[kBigDigits], qInv[kBigDigits];
    BigDigit cp[kBigDigits], cq[kBigDigits], mp[kBigDigits], mq[kBigDigits], t[kBigDigits];
    // Double width, because t * q can need 2 * digits digits and mq is widened to be added to it.
    BigDigit m[kBigProductDigits], mqWide[kBigProductDigits];
};

}  // namespace

// Joins the halves as m = mq + q * ((mp - mq) * qInv mod p). With p = 11, q = 5, qInv = 9, mp = 2
// and mq = 3, t is 10, then 90 mod 11 = 2, and m = 2 * 5 + 3 = 13, which is 2 mod 11 and 3 mod 5.
int rsaPrivateBlock(uint8_t* out, size_t k, const uint8_t* in, size_t inLength,
                    const RsaPrivateKey& key) {
    // The zeroing matters for mqWide: only its low digits are assigned later, yet the final
    // addition reads 2 * digits of it.
    CrtValues v = {};
    bnDecode(v.c, kBigDigits, in, inLength);
    bnDecode(v.n, kBigDigits, key.modulus, sizeof key.modulus);
    int result = cryptoDataError;
    if (bnCmp(v.c, v.n, kBigDigits) < 0) {
        bnDecode(v.p, kBigDigits, key.prime[0], kRsaPrimeLength);
        bnDecode(v.q, kBigDigits, key.prime[1], kRsaPrimeLength);
        bnDecode(v.dP, kBigDigits, key.primeExponent[0], kRsaPrimeLength);
        bnDecode(v.dQ, kBigDigits, key.primeExponent[1], kRsaPrimeLength);
        bnDecode(v.qInv, kBigDigits, key.coefficient, kRsaPrimeLength);
        int nDigits = bnDigitCount(v.n, kBigDigits);
        int pDigits = bnDigitCount(v.p, kBigDigits), qDigits = bnDigitCount(v.q, kBigDigits);
        // Both primes are handled at the width of the larger one, so the halves can be compared
        // and subtracted digit by digit.
        int digits = pDigits > qDigits ? pDigits : qDigits;

        bnMod(v.cp, v.c, nDigits, v.p, digits);
        bnMod(v.cq, v.c, nDigits, v.q, digits);
        bnModExp(v.mp, v.cp, v.dP, digits, v.p, digits);
        bnModExp(v.mq, v.cq, v.dQ, digits, v.q, digits);
        // t = (mp - mq) mod p; mq is reduced first in case q exceeds p.
        bnMod(v.t, v.mq, digits, v.p, digits);
        // The digits are unsigned, so a negative difference is formed as p - (mq - mp).
        if (bnCmp(v.mp, v.t, digits) >= 0) {
            bnSub(v.t, v.mp, v.t, digits);
        } else {
            bnSub(v.t, v.t, v.mp, digits);
            bnSub(v.t, v.p, v.t, digits);
        }
        bnModMul(v.t, v.t, v.qInv, v.p, digits);
        bnMul(v.m, v.t, v.q, digits);
        bnAssign(v.mqWide, v.mq, digits);
        bnAdd(v.m, v.m, v.mqWide, 2 * digits);
        bnEncode(out, k, v.m, 2 * digits);
        result = cryptoOk;
    }
    secureWipeObject(v);
    return result;
}

int rsaPrivateEncrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                      size_t inputLength, const RsaPrivateKey& key) {
    size_t k = rsaModulusLength(key.bits);
    uint8_t block[kRsaMaxLength];
    // Type 1 padding draws no random bytes, hence the null generator. For a key over the supported
    // bits k is 0, which pkcs1Pad refuses, so the raw operation is not reached.
    int result = pkcs1Pad(block, k, input, inputLength, kPkcs1Private, nullptr);
    if (result == cryptoOk) result = rsaPrivateBlock(output, k, block, k, key);
    if (result == cryptoOk) *outputLength = k;
    secureWipeObject(block);
    return result;
}

int rsaPrivateDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                      size_t inputLength, const RsaPrivateKey& key) {
    size_t k = rsaModulusLength(key.bits);
    // Keeps the input within the modulus length; when k is 0 for an oversized key, this turns away
    // any non-empty input.
    if (inputLength > k) return cryptoLengthError;
    uint8_t block[kRsaMaxLength];
    int result = rsaPrivateBlock(block, k, input, inputLength, key);
    // The sender padded with the public key's type, so type 2 is expected here.
    if (result == cryptoOk) result = pkcs1Open(output, outputLength, block, k, kPkcs1Public);
    secureWipeObject(block);
    return result;
}
