/*
 * Packs, unpacks and checks CLIENT-MASTER-KEY, and moves the secret part of the master key through
 * RSA. The client encrypts the secret part first and then writes the message; the server decodes
 * it, checks the part lengths against the cipher, and only then decrypts. Nothing here touches the
 * session context.
 */
#include "pagepull/ssl/ssl2/master_key.h"

#include <cstring>

#include "pagepull/ssl/crypto/rollback_mark.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl2/wire.h"
#include "pagepull/ssl/ssl_result.h"

uint32_t clientMasterKey2Length(const Ssl2ClientMasterKey& message) {
    return kClientMasterKey2Fixed + message.clearKey.length + message.encryptedKey.length +
           message.keyArgument.length;
}

// Fills exactly clientMasterKey2Length bytes: all three lengths come first, then the three parts
// in the same order.
void writeClientMasterKey2(const Ssl2ClientMasterKey& message, uint8_t* out) {
    uint8_t* p = out;
    *p++ = msg2ClientMasterKey;
    *p++ = uint8_t(message.kind >> 16);
    *p++ = uint8_t(message.kind >> 8);
    *p++ = uint8_t(message.kind);
    p = put16(p, message.clearKey.length);
    p = put16(p, message.encryptedKey.length);
    p = put16(p, message.keyArgument.length);
    p = putBytes(p, message.clearKey);
    p = putBytes(p, message.encryptedKey);
    putBytes(p, message.keyArgument);
}

int decodeClientMasterKey2(ByteRange body, Ssl2ClientMasterKey* message) {
    // The type byte is already stripped from the body, so 9 of the 10 fixed bytes remain: 3 of
    // kind and 6 of lengths.
    const uint32_t fixed = kClientMasterKey2Fixed - 1;
    if (body.length < fixed) return errProtocol;
    const uint8_t* b = body.data;
    uint32_t clear = get16(b + 3), encrypted = get16(b + 5), argument = get16(b + 7);
    // Three 16-bit lengths cannot overflow the 32-bit sum. Equality refuses both a short body and
    // trailing bytes, so the ranges set below stay inside the body, which must outlive them.
    if (body.length != fixed + clear + encrypted + argument) return errProtocol;
    message->kind = uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    message->clearKey = {clear, b + fixed};
    message->encryptedKey = {encrypted, b + fixed + clear};
    message->keyArgument = {argument, b + fixed + clear + encrypted};
    return 0;
}

int checkKeyShape2(const Ssl2ClientMasterKey& message, const Ssl2KeyShape& shape) {
    // The encrypted part is not measured here, since its length follows the RSA key;
    // decryptSecretKey2 checks what comes out of it.
    if (message.clearKey.length != clearKeyLength2(shape)) return errProtocol;
    return message.keyArgument.length == shape.ivSize ? 0 : errProtocol;
}

int encryptSecretKey2(ByteRange secret, const RsaPublicKey& key, RandomGenerator& padding,
                      bool markRollback, uint8_t* out, uint32_t* outLength) {
    size_t length = 0;
    int result =
        markRollback
            ? rsaPublicEncryptMarked(out, &length, secret.data, secret.length, key, padding)
            : rsaPublicEncrypt(out, &length, secret.data, secret.length, key, padding);
    if (result != 0) return errCrypto;
    *outLength = uint32_t(length);
    return 0;
}

int decryptSecretKey2(ByteRange encrypted, const RsaPrivateKey& key, uint32_t expected,
                      bool refuseRollback, uint8_t* out) {
    // The plaintext lands in a buffer of full modulus size first, because its length is known only
    // after decryption. `out` is written only when exactly `expected` bytes came out, so the
    // caller needs room for no more.
    uint8_t opened[kRsaMaxLength];
    size_t length = 0;
    bool marked = false;
    int result =
        rsaPrivateDecryptMarked(opened, &length, &marked, encrypted.data, encrypted.length, key);
    if (result != 0) {
        result = errCrypto;
    } else if (length != expected || (refuseRollback && marked)) {
        result = errProtocol;
    } else {
        std::memcpy(out, opened, length);
    }
    // Reached on success and failure alike, so no key bytes stay on the stack.
    secureWipeObject(opened);
    return result;
}
