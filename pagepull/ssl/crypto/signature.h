#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/digest.h"
#include "pagepull/ssl/crypto/rsa.h"

// Checks a PKCS #1 signature over data: the opened block must be exactly the DigestInfo of
// the data's MD2 (kind 3) or MD5 (kind 5) digest.
int verifyDigestSignature(int digestKind, const uint8_t* data, size_t dataLength,
                          const uint8_t* signature, size_t signatureLength,
                          const RsaPublicKey& key);
