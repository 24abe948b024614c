/*
 * Runs the server's side of an SSL 2.0 handshake and also takes SSL 2.0-format hellos that lead on
 * to SSL 3.0. parseClientHello2 settles version, suite and resumption, and sendServerHello2
 * answers. A resumed session derives its keys right there, while a new one waits for
 * parseClientMasterKey2; either way SERVER-VERIFY follows the keys. parseClientFinished2 checks
 * the client's echo and ends the handshake. Challenge, connection ID, suite and master secret pass
 * between the steps in the context.
 */
#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/handshake_hash.h"
#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl2/hello.h"
#include "pagepull/ssl/ssl2/kind_map.h"
#include "pagepull/ssl/ssl2/master_key.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl2/ssl2.h"
#include "pagepull/ssl/ssl2/steps.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// The client offers the session cached for it, of the version now chosen.
bool offersCachedSession2(const SslContext& ctx, ByteRange sessionId) {
    CachedSessionView cached;
    if (viewCachedSession(ctx.cachedSession, &cached) != 0 ||
        cached.version != ctx.protocolVersion) {
        return false;
    }
    // An empty ID asks for a new session, so it must not match, not even a cached session whose ID
    // is empty too.
    return sessionId.length > 0 && sessionId.length == cached.sessionIdLength &&
           std::memcmp(sessionId.data, cached.sessionId, sessionId.length) == 0;
}

// Call only after offersCachedSession2 has matched: sessionId then equals the cached ID, and the
// cached length bounds the copy.
int resumeFor2(SslContext& ctx, ByteRange sessionId) {
    if (int result = restoreSession(ctx)) return result;
    std::memcpy(ctx.sessionId, sessionId.data, sessionId.length);
    ctx.sessionIdLength = sessionId.length;
    ctx.resumed = 1;
    return 0;
}

int sendServerVerify2(SslContext& ctx) {
    const uint8_t* challenge = ctx.clientRandom + kRandomLength - ctx.ssl2ChallengeLength;
    return queueTagged2(ctx, msg2ServerVerify, challenge, ctx.ssl2ChallengeLength);
}

}  // namespace

// Setting 100 takes only a hello offering 3.0 and goes on in SSL 3.0; setting 0 follows the
// client's version. A hello offering 3.0 is hashed like the SSL 3.0 ClientHello it stands for.
int parseClientHello2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    Ssl2ClientHello hello;
    if (int result = decodeClientHello2({length, body}, &hello)) return result;
    bool ssl3 = hello.version >= protoSsl3 && ctx.protocolVersion != protoSsl2;
    if (ctx.protocolVersion == protoSsl3Hello2 && !ssl3) return errProtocol;
    // This reads the setting, not the outcome, so it must come before the next line overwrites
    // protocolVersion. A server that could speak SSL 3.0 but ends up in SSL 2.0 later refuses a
    // master key that carries the rollback mark.
    ctx.ssl2RefuseRollback = ctx.protocolVersion != protoSsl2;
    ctx.protocolVersion = ssl3 ? protoSsl3 : protoSsl2;
    ctx.resumed = 0;
    // Shorter challenges are right-aligned behind zeros, which gives SSL 3.0 its client random.
    // sendServerVerify2 finds the challenge again by counting ssl2ChallengeLength back from the
    // end.
    std::memset(ctx.clientRandom, 0, kRandomLength);
    std::memcpy(ctx.clientRandom + kRandomLength - hello.challenge.length, hello.challenge.data,
                hello.challenge.length);
    ctx.ssl2ChallengeLength = hello.challenge.length;

    uint16_t suite = 0;
    // Only an SSL 2.0 client is sent the SSL 2.0 error message; in SSL 3.0 the failure is returned
    // for the caller to handle.
    if (int result = chooseSuite2(hello.cipherSpecs, ssl3, &suite)) {
        return ssl3 ? result : refuse2(ctx, error2NoCipher, result);
    }
    ctx.suiteNumber = suite;
    ctx.suite = findSuite(suite);
    // The match compares against the protocolVersion set above, so a session of the other protocol
    // is not resumed.
    if (offersCachedSession2(ctx, hello.sessionId)) {
        if (int result = resumeFor2(ctx, hello.sessionId)) return result;
    }
    if (ssl3) {
        resetHandshakeHashes(ctx);
        hashHandshakeMessage(ctx, body - 1, length + 1);  // the type byte stands before body
    }
    return 0;
}

// SERVER-HELLO; after a hit the keys are known at once and SERVER-VERIFY follows.
int sendServerHello2(SslContext& ctx) {
    // The connection ID is drawn anew even for a resumed session, so that its keys differ from
    // those of earlier connections.
    if (int result = drawRandom(ctx, ctx.serverRandom, kSsl2ConnectionIdLength)) return result;
    ctx.ssl2ConnectionIdLength = kSsl2ConnectionIdLength;
    Ssl2ServerHello hello;
    hello.sessionIdHit = ctx.resumed;
    hello.version = kSsl2Version;
    hello.connectionId = {kSsl2ConnectionIdLength, ctx.serverRandom};
    // Declared outside the block because hello.cipherSpecs points to it until the message is
    // written.
    uint8_t kind[3];
    if (!ctx.resumed) {
        // The own chain ends with the leaf, and SSL 2.0 sends that one certificate only. On a hit
        // this block is skipped: the client refuses a hit that carries a certificate or specs.
        const ChainNode* leaf = ctx.ownChain;
        while (leaf != nullptr && leaf->next != nullptr) leaf = leaf->next;
        if (leaf == nullptr || ctx.ownKey == nullptr) return errUnsupported;
        uint32_t spec = ssl2KindOfSuite(ctx.suiteNumber);
        kind[0] = uint8_t(spec >> 16), kind[1] = uint8_t(spec >> 8), kind[2] = uint8_t(spec);
        hello.certificateType = kSsl2X509Certificate;
        hello.certificate = {leaf->der.length, leaf->der.pointer};
        // Just the one kind chosen from the client's hello is listed, so parseClientMasterKey2 can
        // insist on getting it back.
        hello.cipherSpecs = {sizeof kind, kind};
    }
    // The size depends on the certificate, hence an allocated buffer; it is freed before the
    // result is looked at, so a failed queueing does not leak it.
    BufferRecord message;
    if (int result = allocBuffer(ctx, message, serverHello2Length(hello))) return result;
    writeServerHello2(hello, message.pointer);
    int result = queueMessage2(ctx, message.pointer, message.length);
    freeBuffer(ctx, message);
    // A new session stops here, since its keys have to wait for CLIENT-MASTER-KEY.
    if (result != 0 || !ctx.resumed) return result;
    if (int failed = deriveKeys2(ctx)) return failed;
    return sendServerVerify2(ctx);
}

int parseClientMasterKey2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    Ssl2ClientMasterKey message;
    if (int result = decodeClientMasterKey2({length, body}, &message)) return result;
    const CipherKind& cipher = *ctx.suite->cipher;
    const Ssl2KeyShape shape{cipher.keySize, cipher.secretKeySize, cipher.ivSize};
    if (ctx.ownKey == nullptr) return errUnsupported;
    // The client must use the kind SERVER-HELLO named; any other would not fit the shape taken
    // from the suite.
    if (message.kind != ssl2KindOfSuite(ctx.suiteNumber)) return errProtocol;
    // This must precede the copies: it makes the clear part exactly `clear` bytes and the key
    // argument exactly ivSize bytes, the amounts copied below.
    if (int result = checkKeyShape2(message, shape)) return result;
    const uint32_t clear = clearKeyLength2(shape);
    std::memset(ctx.masterSecret, 0, kMasterSecretLength);
    std::memcpy(ctx.masterSecret, message.clearKey.data, clear);
    // The secret part goes right behind the clear part: with a 16-byte key and 5 secret bytes, at
    // offset 11.
    int result = decryptSecretKey2(message.encryptedKey, *ctx.ownKey, shape.secretKeySize,
                                   ctx.ssl2RefuseRollback, ctx.masterSecret + clear);
    if (result != 0) return result;
    // The IV follows the whole key: for an 8-byte key and an 8-byte IV it takes bytes 8 to 15.
    // With ivSize 0 nothing is copied.
    std::memcpy(ctx.masterSecret + shape.keySize, message.keyArgument.data, shape.ivSize);
    if (int failed = deriveKeys2(ctx)) return failed;
    return sendServerVerify2(ctx);
}

// CLIENT-FINISHED echoes the connection ID; SERVER-FINISHED names the session.
int parseClientFinished2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    if (int result = checkEcho2({length, body}, {ctx.ssl2ConnectionIdLength, ctx.serverRandom})) {
        return result;
    }
    // A resumed session keeps the ID it was found under; a new one gets a random ID, by which the
    // client can offer it next time.
    if (!ctx.resumed) {
        if (int result = drawRandom(ctx, ctx.sessionId, kSsl2SessionIdLength)) return result;
        ctx.sessionIdLength = kSsl2SessionIdLength;
    }
    // SERVER-FINISHED has to be queued before the handshake is closed; if queueing fails,
    // finishHandshake2 does not run.
    int result = queueTagged2(ctx, msg2ServerFinished, ctx.sessionId, ctx.sessionIdLength);
    return result != 0 ? result : finishHandshake2(ctx);
}
