/*
 * Performs the RSA public-key operation and joins it to PKCS #1 padding. Encryption pads a block
 * and then raises it to the public exponent; decryption raises first and opens the padding last. A
 * failing step skips the later ones, and the padded block is wiped before the result is returned.
 */
#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/pkcs1.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/wipe.h"

int rsaPublicBlock(uint8_t* out, size_t k, const uint8_t* in, size_t inLength,
                   const RsaPublicKey& key) {
    BigDigit m[kBigDigits], n[kBigDigits], e[kBigDigits], c[kBigDigits];
    bnDecode(m, kBigDigits, in, inLength);
    bnDecode(n, kBigDigits, key.modulus, sizeof key.modulus);
    bnDecode(e, kBigDigits, key.exponent, sizeof key.exponent);
    int result = cryptoDataError;
    // Input at or above the modulus gives cryptoDataError and leaves `out` unwritten. A zero
    // modulus ends here too, as no number is below it.
    if (bnCmp(m, n, kBigDigits) < 0) {
        int nDigits = bnDigitCount(n, kBigDigits);
        bnModExpPublic(c, m, e, bnDigitCount(e, kBigDigits), n, nDigits);
        bnEncode(out, k, c, nDigits);
        result = cryptoOk;
    }
    // n and e are public, so only the message and the result are wiped.
    secureWipeObject(m);
    secureWipeObject(c);
    return result;
}

int rsaPublicEncrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey& key, RandomGenerator& generator) {
    size_t k = rsaModulusLength(key.bits);
    uint8_t block[kRsaMaxLength];
    int result = pkcs1Pad(block, k, input, inputLength, kPkcs1Public, &generator);
    if (result == cryptoOk) result = rsaPublicBlock(output, k, block, k, key);
    // Set on success only, and always to the full modulus length: 128 for a 1024-bit key, however
    // short the input was.
    if (result == cryptoOk) *outputLength = k;
    secureWipeObject(block);
    return result;
}

int rsaPublicDecrypt(uint8_t* output, size_t* outputLength, const uint8_t* input,
                     size_t inputLength, const RsaPublicKey& key) {
    size_t k = rsaModulusLength(key.bits);
    // For a key above kRsaMaxBits k is 0, so this turns away any nonempty input.
    if (inputLength > k) return cryptoLengthError;
    uint8_t block[kRsaMaxLength];
    int result = rsaPublicBlock(block, k, input, inputLength, key);
    // The type expected is the one rsaPrivateEncrypt pads with, not that of rsaPublicEncrypt.
    if (result == cryptoOk) result = pkcs1Open(output, outputLength, block, k, kPkcs1Private);
    secureWipeObject(block);
    return result;
}
