/*
 * Checks an RSA signature by rebuilding what it must contain. The data is hashed, the digest is
 * written behind the fixed prefix for its kind, and the result is compared byte for byte with the
 * block the public key opens. Because the expected bytes are built here, the opened block is never
 * parsed.
 */
#include "pagepull/ssl/crypto/signature.h"

#include <cstring>

#include "pagepull/ssl/crypto/crypto_result.h"
#include "pagepull/ssl/crypto/digest.h"

namespace {

// DER of DigestInfo { AlgorithmIdentifier { digest OID, NULL }, OCTET STRING } up to the
// digest itself (PKCS #1 v2.2, section 9.2).
struct DigestInfoPrefix {
    int kind;
    // Bytes of the array in use. Shorter prefixes leave zeros at its end, so this, not the array
    // size, says where the digest starts.
    uint8_t length;
    uint8_t bytes[19];
};

constexpr DigestInfoPrefix kPrefixes[] = {
    {digestMd2,
     18,
     {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x02, 0x05,
      0x00, 0x04, 0x10}},
    {digestMd5,
     18,
     {0x30, 0x20, 0x30, 0x0C, 0x06, 0x08, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x05, 0x05,
      0x00, 0x04, 0x10}},
    {digestSha1,
     15,
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14}},
    {digestSha256,
     19,
     {0x30, 0x31, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01,
      0x05, 0x00, 0x04, 0x20}},
    {digestSha384,
     19,
     {0x30, 0x41, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02,
      0x05, 0x00, 0x04, 0x30}},
    {digestSha512,
     19,
     {0x30, 0x51, 0x30, 0x0D, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03,
      0x05, 0x00, 0x04, 0x40}},
};

const DigestInfoPrefix* prefixOf(int kind) {
    for (const DigestInfoPrefix& prefix : kPrefixes) {
        if (prefix.kind == kind) return &prefix;
    }
    return nullptr;
}

}  // namespace

int verifyDigestSignature(int digestKind, const uint8_t* data, size_t dataLength,
                          const uint8_t* signature, size_t signatureLength,
                          const RsaPublicKey& key) {
    // Keeps the signature within the size of `opened` below, before any hashing is spent on it.
    if (signatureLength > kRsaMaxLength) return cryptoLengthError;
    const DigestInfoPrefix* prefix = prefixOf(digestKind);
    if (prefix == nullptr) return cryptoUnknownDigest;
    uint8_t expected[sizeof prefix->bytes + kMaxDigestLength];
    std::memcpy(expected, prefix->bytes, prefix->length);
    DigestContext ctx;
    digestInit(ctx, digestKind);
    digestUpdate(ctx, data, dataLength);
    digestFinal(ctx, expected + prefix->length);
    // For SHA-256 this is 19 + 32 = 51 bytes.
    const size_t expectedLength = prefix->length + digestLength(digestKind);

    uint8_t opened[kRsaMaxLength];
    size_t openedLength = 0;
    if (rsaPublicDecrypt(opened, &openedLength, signature, signatureLength, key) != cryptoOk) {
        return cryptoSignatureUnreadable;
    }
    // Equal lengths come first: they keep memcmp inside the bytes written to both buffers, and
    // make extra bytes after the digest a mismatch.
    if (openedLength != expectedLength || std::memcmp(opened, expected, openedLength) != 0) {
        return cryptoSignatureMismatch;
    }
    return cryptoOk;
}
