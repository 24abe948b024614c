/*
 * Verifies an RSA signature by building the block that a correct one must contain and comparing it
 * with what the public key recovers. The data is hashed straight into the tail of the expected
 * block, so no DER from the signature is parsed.
 */
#include "pagepull/ssl/crypto/signature.h"

#include <cstring>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/digest.h"

namespace {

// DER of DigestInfo { AlgorithmIdentifier { 1.2.840.113549.2.<kind>, NULL }, OCTET STRING }.
constexpr uint8_t kDigestInfoPrefix[] = {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48,
                                         0x86, 0xF7, 0x0D, 0x02, 0x00, 0x05, 0x00, 0x04, 0x10};
// Index of the last object identifier byte, zero in the template and filled in to name the digest.
constexpr size_t kKindOffset = 13;
// The prefix fixes its inner lengths at 0x20 and 0x10, so they hold only for a 16-byte digest: 18
// + 16 = 34 bytes in all.
constexpr size_t kDigestInfoLength = sizeof kDigestInfoPrefix + kDigestLength;

}  // namespace

int verifyDigestSignature(int digestKind, const uint8_t* data, size_t dataLength,
                          const uint8_t* signature, size_t signatureLength,
                          const RsaPublicKey& key) {
    if (signatureLength > kRsaMaxLength) return cryptoLengthError;
    uint8_t expected[kDigestInfoLength];
    std::memcpy(expected, kDigestInfoPrefix, sizeof kDigestInfoPrefix);
    expected[kKindOffset] = digestKind == digestMd2 ? 0x02 : 0x05;
    DigestContext ctx;
    if (int result = digestInit(ctx, digestKind)) return result;
    digestUpdate(ctx, data, dataLength);
    digestFinal(ctx, expected + sizeof kDigestInfoPrefix);

    uint8_t opened[kRsaMaxLength];
    size_t openedLength = 0;
    // Every decryption failure, bad padding included, becomes one code, distinct from a readable
    // block with the wrong content.
    if (rsaPublicDecrypt(opened, &openedLength, signature, signatureLength, key) != cryptoOk) {
        return cryptoSignatureUnreadable;
    }
    // The length is compared first, which keeps memcmp inside expected and rejects extra bytes
    // after the digest.
    if (openedLength != kDigestInfoLength || std::memcmp(opened, expected, openedLength) != 0) {
        return cryptoSignatureMismatch;
    }
    return cryptoOk;
}
