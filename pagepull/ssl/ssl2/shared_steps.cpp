/*
 * Holds the key switch and the message sending that both SSL 2.0 roles use. deriveKeys2 turns
 * masterSecret, challenge and connection ID into one key per direction and lets switchKeys install
 * each; outgoing messages all pass through queueMessage2. The suite, the secret and both lengths
 * must be set before keys are derived, and finishHandshake2 comes last.
 */
#include <cstring>

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl2/key_material.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl2/steps.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// SSL 2.0 has no change cipher spec: a direction takes its new keys at once and goes on
// counting its records.
int switchKeys(SslContext& ctx, CipherState& current, const uint8_t* key, const uint8_t* iv) {
    CipherState next{};
    next.hash = ctx.suite->hash;
    next.cipher = ctx.suite->cipher;
    next.sequenceHigh = current.sequenceHigh;
    next.sequenceLow = current.sequenceLow;
    // SSL 2.0 uses the record key as the MAC secret as well.
    std::memcpy(next.macSecret, key, next.cipher->keySize);
    // The old state is cleared only after init succeeds, so a failure leaves current as it was.
    if (int result = next.cipher->init(ctx, key, iv, &next.cipherContext)) return result;
    clearCipherState(ctx, current);
    current = next;
    secureWipeObject(next);
    return 0;
}

}  // namespace

int deriveKeys2(SslContext& ctx) {
    const uint32_t keySize = ctx.suite->cipher->keySize;
    if (keySize > sizeof ctx.readCurrent.macSecret) return errUnsupported;
    uint8_t material[2 * kMaxDigest];
    ByteRange challenge{ctx.ssl2ChallengeLength,
                        ctx.clientRandom + kRandomLength - ctx.ssl2ChallengeLength};
    deriveKeyMaterial2({keySize, ctx.masterSecret}, challenge,
                       {ctx.ssl2ConnectionIdLength, ctx.serverRandom}, material, 2 * keySize);
    const uint8_t* iv = ctx.masterSecret + keySize;
    bool client = ctx.protocolSide == sideClient;
    // The first half is for data from server to client. With 16-byte keys the client reads with
    // bytes 0 to 15 and writes with 16 to 31; the server does the reverse.
    int result = switchKeys(ctx, ctx.readCurrent, client ? material : material + keySize, iv);
    if (result == 0) {
        result = switchKeys(ctx, ctx.writeCurrent, client ? material + keySize : material, iv);
    }
    secureWipeObject(material);
    return result;
}

int queueMessage2(SslContext& ctx, const uint8_t* message, uint32_t length) {
    return queueRecord(ctx, contentSsl2, kRecordVersion2, length, message);
}

int queueTagged2(SslContext& ctx, uint8_t type, const uint8_t* value, uint32_t length) {
    uint8_t message[1 + kSsl2MaxIdLength];
    return queueMessage2(ctx, message, writeTagged2(type, {length, value}, message));
}

int refuse2(SslContext& ctx, uint16_t code, int failure) {
    uint8_t message[kError2Length];
    writeError2(code, message);
    // Failing to send the ERROR changes nothing for the caller, who gets the original failure
    // either way.
    if (queueMessage2(ctx, message, sizeof message) == 0) flushQueue(ctx);
    return failure;
}

int finishHandshake2(SslContext& ctx) {
    ctx.readCurrent.ready = ctx.writeCurrent.ready = 1;
    return storeSession(ctx);
}
