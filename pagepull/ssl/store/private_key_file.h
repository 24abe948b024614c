#pragma once

#include <string>

#include "pagepull/ssl/crypto/rsa.h"

// The server role's RSA key, read from the working folder.
constexpr char kPrivateKeyFile[] = "privateKey";

// Reads a file of 1 to 4095 bytes of DER: a SEQUENCE of two elements whose second is a
// PKCS #8 EncryptedPrivateKeyInfo under pbeWithMD5AndDES-CBC, holding a PrivateKeyInfo with
// an RSAPrivateKey of 1024 to 4096 bits. 0 once key holds it; errIo for a file that is
// missing, empty or larger, errCrypto for a wrong password or bad padding, errBadEncoding,
// errOverflow or errUnsupported for what does not decode or a key outside those sizes. key is
// zero after a failure.
int loadPrivateKey(const std::string& path, const char* password, RsaPrivateKey& key);
