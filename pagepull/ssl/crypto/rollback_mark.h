#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/random.h"
#include "pagepull/ssl/crypto/rsa.h"

// PKCS #1 block type 2 whose last eight padding bytes are 0x03: how a client that also speaks
// SSL 3.0 tells a server that it was led into SSL 2.0 (RFC 6101 appendix E.2).
int rsaPublicEncryptMarked(uint8_t* output, size_t* outputLength, const uint8_t* input,
                           size_t inputLength, const RsaPublicKey& key, RandomGenerator& generator);

// As rsaPrivateDecrypt; *marked tells whether the padding carried the mark.
int rsaPrivateDecryptMarked(uint8_t* output, size_t* outputLength, bool* marked,
                            const uint8_t* input, size_t inputLength, const RsaPrivateKey& key);
