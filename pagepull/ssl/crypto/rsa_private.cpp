#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/montgomery.h"
#include "pagepull/ssl/crypto/pkcs1.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

// Everything the private operation computes, kept together so one wipe clears it.
struct CrtValues {
    BigDigit c[kBigDigits], n[kBigDigits];
    BigDigit p[kBigDigits], q[kBigDigits], dP[kBigDigits], dQ[kBigDigits], qInv[kBigDigits];
    BigDigit h[kBigDigits], mq[kBigProductDigits], m[kBigProductDigits];
    Montgomery modP, modQ;
    Limb cp[kLimbs], cq[kLimbs], mp[kLimbs], mqModP[kLimbs], t[kLimbs], qInvModP[kLimbs];
};

// a (2 * digits digits) = b * c over every digit, whatever their values.
void multiplyAllDigits(BigDigit* a, const BigDigit* b, const BigDigit* c, int digits) {
    bnAssignZero(a, 2 * digits);
    for (int i = 0; i < digits; ++i) {
        uint64_t carry = 0;
        for (int j = 0; j < digits; ++j) {
            uint64_t product = uint64_t(b[i]) * c[j] + a[i + j] + carry;
            a[i + j] = BigDigit(product);
            carry = product >> 32;
        }
        a[i + digits] = BigDigit(carry);
    }
}

}  // namespace

// In Montgomery form modulo p and q throughout, so that no step branches on or indexes by a
// secret; only the lengths of the numbers steer it. Both primes must be odd, as a key's are.
int rsaPrivateBlock(uint8_t* out, size_t k, const uint8_t* in, size_t inLength,
                    const RsaPrivateKey& key) {
    CrtValues v = {};
    bnDecode(v.c, kBigDigits, in, inLength);
    bnDecode(v.n, kBigDigits, key.modulus, sizeof key.modulus);
    bnDecode(v.p, kBigDigits, key.prime[0], kRsaPrimeLength);
    bnDecode(v.q, kBigDigits, key.prime[1], kRsaPrimeLength);
    int nDigits = bnDigitCount(v.n, kBigDigits);
    int pDigits = bnDigitCount(v.p, kBigDigits), qDigits = bnDigitCount(v.q, kBigDigits);
    int digits = pDigits > qDigits ? pDigits : qDigits;
    int result = cryptoDataError;
    if (bnCmp(v.c, v.n, kBigDigits) < 0 && montgomerySetup(v.modP, v.p, pDigits) &&
        montgomerySetup(v.modQ, v.q, qDigits)) {
        bnDecode(v.dP, kBigDigits, key.primeExponent[0], kRsaPrimeLength);
        bnDecode(v.dQ, kBigDigits, key.primeExponent[1], kRsaPrimeLength);
        bnDecode(v.qInv, kBigDigits, key.coefficient, kRsaPrimeLength);
        // m_p = c^dP mod p and m_q = c^dQ mod q, c entered into each form whole.
        montgomeryEnter(v.cp, v.c, nDigits, v.modP);
        montgomeryEnter(v.cq, v.c, nDigits, v.modQ);
        montgomeryPowerPair(v.mp, v.cp, v.dP, v.modP, v.t, v.cq, v.dQ, v.modQ, digits);
        montgomeryLeave(v.mq, digits, v.t, v.modQ);
        // h = (m_p - m_q) * qInv mod p, m_q entered modulo p in case q exceeds p.
        montgomeryEnter(v.mqModP, v.mq, digits, v.modP);
        montgomerySubtract(v.t, v.mp, v.mqModP, v.modP);
        montgomeryEnter(v.qInvModP, v.qInv, digits, v.modP);
        v.modP.multiply(v.t, v.t, v.qInvModP, v.modP);
        montgomeryLeave(v.h, digits, v.t, v.modP);
        // m = h * q + m_q.
        multiplyAllDigits(v.m, v.h, v.q, digits);
        bnAdd(v.m, v.m, v.mq, 2 * digits);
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
