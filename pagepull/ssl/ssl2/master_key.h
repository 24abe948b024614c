#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"
#include "pagepull/ssl/crypto/rsa.h"

// CLIENT-MASTER-KEY: the chosen kind, the clear part of the master key, its secret part
// encrypted to the server's key, and the key argument (the IV; empty for RC4).
struct Ssl2ClientMasterKey {
    uint32_t kind = 0;
    ByteRange clearKey;
    ByteRange encryptedKey;
    ByteRange keyArgument;
};

constexpr uint32_t kClientMasterKey2Fixed = 10;  // type, kind and three lengths

uint32_t clientMasterKey2Length(const Ssl2ClientMasterKey& message);
void writeClientMasterKey2(const Ssl2ClientMasterKey& message, uint8_t* out);
// The lengths must add up to the body: errProtocol otherwise.
int decodeClientMasterKey2(ByteRange body, Ssl2ClientMasterKey* message);

// How a cipher's master key is cut: keySize bytes, of which the last secretKeySize travel
// encrypted (export ciphers send the rest in the clear), then ivSize bytes of key argument.
struct Ssl2KeyShape {
    uint32_t keySize = 0;
    uint32_t secretKeySize = 0;
    uint32_t ivSize = 0;
};

constexpr uint32_t clearKeyLength2(const Ssl2KeyShape& shape) {
    return shape.keySize - shape.secretKeySize;
}

// The server's check that the clear part and key argument fit the kind: errProtocol.
int checkKeyShape2(const Ssl2ClientMasterKey& message, const Ssl2KeyShape& shape);

// The secret part under PKCS #1 block type 2, padded from `padding`, with the rollback mark
// when the client also speaks SSL 3.0. `out` takes the modulus length (at most kRsaMaxLength
// bytes). errCrypto on failure.
int encryptSecretKey2(ByteRange secret, const RsaPublicKey& key, RandomGenerator& padding,
                      bool markRollback, uint8_t* out, uint32_t* outLength);

// The server's opening of the secret part, which must be `expected` bytes long: errCrypto
// when it does not open, errProtocol when its length is wrong or, with refuseRollback (the
// server speaks SSL 3.0 too), when it carries the rollback mark.
int decryptSecretKey2(ByteRange encrypted, const RsaPrivateKey& key, uint32_t expected,
                      bool refuseRollback, uint8_t* out);
