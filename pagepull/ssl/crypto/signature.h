#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/digest.h"
#include "pagepull/ssl/crypto/rsa.h"

// Checks a PKCS #1 v1.5 signature over data: the opened block must be exactly the DigestInfo
// of the data's digest of the given kind (any of digest.h).
int verifyDigestSignature(int digestKind, const uint8_t* data, size_t dataLength,
                          const uint8_t* signature, size_t signatureLength,
                          const RsaPublicKey& key);
