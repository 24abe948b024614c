/*
 * Encrypts and decrypts PKCS #1 type 2 blocks whose padding can carry a fixed mark. The encrypting
 * side pads as usual, then overwrites the eight bytes before the separator. The decrypting side
 * undoes the RSA step, opens the padding and compares the bytes at that place. Both find it
 * through markStart.
 */
#include "pagepull/ssl/crypto/rollback_mark.h"

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/pkcs1.h"
#include "pagepull/ssl/crypto/rsa_internal.h"
#include "pagepull/ssl/crypto/wipe.h"

namespace {

constexpr size_t kMarkLength = 8;
constexpr uint8_t kMark = 0x03;

// The mark's place in a k-byte block holding `length` data bytes: just before the separator.
size_t markStart(size_t k, size_t length) {
    // With k = 128 and 16 data bytes this gives 103: the mark fills bytes 103 to 110, the
    // separator is byte 111 and the data starts at 112. The subtraction is unsigned, so the length
    // must first have passed pkcs1Pad or pkcs1Open.
    return k - length - 1 - kMarkLength;
}

}  // namespace

int rsaPublicEncryptMarked(uint8_t* output, size_t* outputLength, const uint8_t* input,
                           size_t inputLength, const RsaPublicKey& key,
                           RandomGenerator& generator) {
    size_t k = rsaModulusLength(key.bits);
    uint8_t block[kRsaMaxLength];
    int result = pkcs1Pad(block, k, input, inputLength, kPkcs1Public, &generator);
    if (result == cryptoOk) {
        // Has to come after pkcs1Pad has filled the block and before the RSA step. The mark is
        // nonzero, so it can't be taken for the zero separator.
        for (size_t i = 0; i < kMarkLength; ++i) block[markStart(k, inputLength) + i] = kMark;
        result = rsaPublicBlock(output, k, block, k, key);
    }
    if (result == cryptoOk) *outputLength = k;
    secureWipeObject(block);
    return result;
}

int rsaPrivateDecryptMarked(uint8_t* output, size_t* outputLength, bool* marked,
                            const uint8_t* input, size_t inputLength, const RsaPrivateKey& key) {
    size_t k = rsaModulusLength(key.bits);
    if (inputLength > k) return cryptoLengthError;
    uint8_t block[kRsaMaxLength];
    int result = rsaPrivateBlock(block, k, input, inputLength, key);
    if (result == cryptoOk) result = pkcs1Open(output, outputLength, block, k, kPkcs1Public);
    if (result == cryptoOk) {
        // pkcs1Open leaves at least eight padding bytes before the separator.
        size_t start = markStart(k, *outputLength);
        uint8_t difference = 0;
        // Collects the differences of all eight bytes instead of stopping at the first; one stray
        // bit leaves the result nonzero. On failure *marked keeps its old value.
        for (size_t i = 0; i < kMarkLength; ++i) difference |= uint8_t(block[start + i] ^ kMark);
        *marked = difference == 0;
    }
    secureWipeObject(block);
    return result;
}
