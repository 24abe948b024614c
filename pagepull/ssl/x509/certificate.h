#pragma once

#include <cstdint>
#include <vector>

#include "pagepull/ssl/byte_range.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/x509/name.h"
#include "pagepull/ssl/x509/oid.h"

// A decoded X.509 certificate (version 1 or 3). Every pointer is into the DER it was decoded
// from, which must outlive it.
struct AlgorithmId {
    OidRef oid;
    uint8_t parameterTag = 0;  // 0 without parameters
    ByteRange parameters;
};

struct Extension {
    OidRef oid;
    bool critical = false;
    ByteRange value;  // the OCTET STRING's content
};

struct Certificate {
    uint32_t version = 0;  // 0 for version 1, 2 for version 3
    ByteRange serialNumber;
    AlgorithmId tbsSignatureAlgorithm;  // must equal the outer one (checked with the chain)
    Name issuer;
    uint32_t notBefore = 0;  // seconds since 1970-01-01 UTC
    uint32_t notAfter = 0;
    Name subject;
    AlgorithmId publicKeyAlgorithm;
    ByteRange publicKey;  // BIT STRING content; the first byte counts the unused bits
    ByteRange issuerUniqueId;
    ByteRange subjectUniqueId;
    std::vector<Extension> extensions;
    ByteRange signedPart;  // the whole tbsCertificate element, header included
    AlgorithmId signatureAlgorithm;
    ByteRange signature;  // BIT STRING content
};

// On failure nothing of the certificate is kept.
int decodeCertificate(uint32_t length, const uint8_t* der, Certificate* certificate);

// Frees the name and extension lists.
void freeCertificate(Certificate* certificate);

// The bits of the subject's RSA modulus, however many: errUnsupported for another algorithm,
// errBadEncoding for a malformed key.
int rsaKeyBits(const AlgorithmId& algorithm, const ByteRange& publicKey, uint32_t* bits);

// The subject's RSA key into the primitives' key record.
int extractRsaKey(const AlgorithmId& algorithm, const ByteRange& publicKey, RsaPublicKey* key);
