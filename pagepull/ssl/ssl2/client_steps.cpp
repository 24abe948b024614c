/*
 * Runs the client's side of an SSL 2.0 handshake, from the hello to the server's closing message.
 * sendClientHello2 draws the challenge and offers a cached session; parseServerHello2 then either
 * resumes that session or accepts the server's certificate, sends a new master key, derives the
 * keys and queues CLIENT-FINISHED. The steps share state only through the context: the challenge
 * sits at the end of clientRandom, the connection ID at the start of serverRandom, and key and IV
 * lie back to back in masterSecret. Error messages and certificate requests from the server are
 * answered here too.
 */
#include <cstring>
#include <iterator>
#include <string>

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/handshake_hash.h"
#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl2/hello.h"
#include "pagepull/ssl/ssl2/kind_map.h"
#include "pagepull/ssl/ssl2/master_key.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl2/ssl2.h"
#include "pagepull/ssl/ssl2/steps.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/certificate.h"
#include "pagepull/ssl/x509/leaf_use.h"

namespace {

// Room for the longest hello: every suite and every kind at 3 bytes each, plus the longest session
// ID and one challenge, so the stack buffer in sendClientHello2 holds any mix of enabled suites.
constexpr uint32_t kHelloCapacity = kClientHello2Fixed + helloSpecsCapacity2(std::size(kSuites)) +
                                    kMaxSessionId + kSsl2ChallengeLength;

// A hit needs the SSL 2.0 session we offered; its suite must still have a kind.
int resumeSession2(SslContext& ctx) {
    CachedSessionView cached;
    // The server can only hit on what the hello offered, so a hit is a protocol error when there
    // is no cached session, it belongs to another version, or it has no ID.
    if (viewCachedSession(ctx.cachedSession, &cached) != 0 || cached.version != protoSsl2 ||
        cached.sessionIdLength == 0) {
        return errProtocol;
    }
    if (int result = restoreSession(ctx)) return result;
    if (ssl2KindOfSuite(ctx.suiteNumber) == 0) return errProtocol;
    std::memcpy(ctx.sessionId, cached.sessionId, cached.sessionIdLength);
    ctx.sessionIdLength = cached.sessionIdLength;
    ctx.resumed = 1;
    return 0;
}

// The server's one certificate is the whole peer chain; the caller's check decides on it.
int acceptServer2(SslContext& ctx, const Ssl2ServerHello& hello) {
    // Certificates left from an earlier handshake go first, so that the node read below is the one
    // this server sent.
    freeChain(ctx, &ctx.peerChain);
    int result = appendCertificate(ctx, &ctx.peerChain, hello.certificate.data,
                                   hello.certificate.length, false);
    // Running out of memory says nothing about the certificate, so it passes on without the
    // decoding message.
    if (result == errNoMemory) return result;
    if (result != 0) {
        return failBecause(result, "the certificate that the server sent cannot be decoded");
    }
    const Certificate& leaf = ctx.peerChain->certificate;
    if (int refused = checkLeafUse(leaf, LeafUse::serverKeyEncipherment)) return refused;
    // sendClientMasterKey2 encrypts to this key, so it must be in the context before that step
    // runs.
    if (int failed = extractRsaKey(leaf.publicKeyAlgorithm, leaf.publicKey, &ctx.peerKey)) {
        return failed;
    }
    if (int rejected = checkPeerCertificates(ctx)) return rejected;
    uint16_t suite = 0;
    if (int none = chooseStrongestKind2(hello.cipherSpecs, ctx.disabledSuites, &suite)) {
        return failBecause(none, "the SSL 2.0 server lists none of the kinds offered (" +
                                     enabledSuiteNames(ctx.disabledSuites) + ")");
    }
    // The suite is set only once certificate and kind have both passed. findSuite cannot come back
    // null here, because chooseStrongestKind2 skips kinds whose suite is not in the table.
    ctx.suiteNumber = suite;
    ctx.suite = findSuite(suite);
    return 0;
}

// A fresh master key; its secret part goes to the server under its RSA key.
int sendClientMasterKey2(SslContext& ctx) {
    const CipherKind& cipher = *ctx.suite->cipher;
    const Ssl2KeyShape shape{cipher.keySize, cipher.secretKeySize, cipher.ivSize};
    // A 16-byte key with 5 secret bytes leaves 11 clear ones: bytes 0 to 10 travel as they are and
    // bytes 11 to 15 encrypted. Where the whole key is secret, this is 0.
    const uint32_t clear = clearKeyLength2(shape);
    std::memset(ctx.masterSecret, 0, kMasterSecretLength);
    // One draw fills the key and, directly behind it, the IV that goes out as key argument. The
    // server rebuilds the same layout, and deriveKeys2 runs on it at both ends.
    if (int result = drawRandom(ctx, ctx.masterSecret, shape.keySize + shape.ivSize)) {
        return result;
    }
    RandomGenerator padding;
    uint8_t encrypted[kRsaMaxLength];
    uint32_t encryptedLength = 0;
    int result = seedFreshGenerator(ctx, padding);
    if (result == 0) {
        // A hello that offered SSL 3.0 was answered in SSL 2.0: the server learns from the mark
        // whether someone rewrote the hello on the way.
        const bool offeredSsl3 = ctx.state == stateHello2CompatSent;
        result = encryptSecretKey2({shape.secretKeySize, ctx.masterSecret + clear}, ctx.peerKey,
                                   padding, offeredSsl3, encrypted, &encryptedLength);
        randomClear(padding);
    }
    if (result != 0) return result;
    // The clear part and the key argument are views into masterSecret, not copies, so the message
    // must be written before that buffer changes.
    Ssl2ClientMasterKey message{ssl2KindOfSuite(ctx.suiteNumber),
                                {clear, ctx.masterSecret},
                                {encryptedLength, encrypted},
                                {shape.ivSize, ctx.masterSecret + shape.keySize}};
    // Clear part and IV together fit in masterSecret and the encrypted part in the largest
    // modulus, so these three terms bound the message.
    uint8_t out[kClientMasterKey2Fixed + kMasterSecretLength + kRsaMaxLength];
    writeClientMasterKey2(message, out);
    result = queueMessage2(ctx, out, clientMasterKey2Length(message));
    secureWipeObject(out);
    return result;
}

}  // namespace

int sendClientHello2(SslContext& ctx) {
    const bool offerSsl3 = ctx.protocolVersion != protoSsl2;
    // Both flags may still be set from an earlier handshake, and parseServerHello2 sends a master
    // key only when resumed is 0.
    ctx.resumed = ctx.ssl2SessionIdHit = 0;
    std::memset(ctx.clientRandom, 0, kRandomLength);
    // The challenge is right-aligned with zeros before it, the form in which an SSL 2.0-format
    // hello supplies the SSL 3.0 client random. In a 32-byte random, 16 bytes of challenge take
    // bytes 16 to 31.
    uint8_t* challenge = ctx.clientRandom + kRandomLength - kSsl2ChallengeLength;
    if (int result = drawRandom(ctx, challenge, kSsl2ChallengeLength)) return result;
    ctx.ssl2ChallengeLength = kSsl2ChallengeLength;

    CachedSessionView cached{};
    // Without a usable cached session the hello carries an empty session ID, which asks for a new
    // session. The version is not compared here; resumeSession2 does that on a hit.
    if (viewCachedSession(ctx.cachedSession, &cached) != 0) cached.sessionIdLength = 0;
    uint8_t specs[helloSpecsCapacity2(std::size(kSuites))];
    Ssl2ClientHello hello;
    hello.version = offerSsl3 ? uint16_t(protoSsl3) : kSsl2Version;
    hello.cipherSpecs = {writeHelloSpecs2(offerSsl3, ctx.disabledSuites, specs), specs};
    hello.sessionId = {cached.sessionIdLength, cached.sessionId};
    hello.challenge = {kSsl2ChallengeLength, challenge};
    uint8_t message[kHelloCapacity];
    const uint32_t length = clientHello2Length(hello);
    writeClientHello2(hello, message);
    // The answer may be an SSL 3.0 ServerHello, and the Finished hashes of that protocol cover
    // this hello as well, so hashing starts afresh with it. A pure SSL 2.0 hello has no such hash.
    if (offerSsl3) {
        resetHandshakeHashes(ctx);
        hashHandshakeMessage(ctx, message, length);
    }
    return queueMessage2(ctx, message, length);
}

int parseServerHello2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    Ssl2ServerHello hello;
    int result = decodeServerHello2({length, body}, &hello);
    if (result == 0) {
        ctx.protocolVersion = protoSsl2;
        // The connection ID is kept for key derivation and for the echo in CLIENT-FINISHED. Its
        // length, 16 to 32 bytes, was checked by the decoder.
        std::memcpy(ctx.serverRandom, hello.connectionId.data, hello.connectionId.length);
        ctx.ssl2ConnectionIdLength = hello.connectionId.length;
        ctx.ssl2SessionIdHit = hello.sessionIdHit ? 1 : 0;
        result = hello.sessionIdHit ? resumeSession2(ctx) : acceptServer2(ctx, hello);
    }
    // A failed negotiation, such as no common kind, is reported to the server as an error message;
    // other failures just return.
    if (result == errNegotiation) return refuse2(ctx, error2NoCipher, result);
    // A new session needs its master key before deriveKeys2 can run; a resumed one already has it
    // and sends none.
    if (result == 0 && !ctx.resumed) result = sendClientMasterKey2(ctx);
    if (result == 0) result = deriveKeys2(ctx);
    if (result != 0) return result;
    return queueTagged2(ctx, msg2ClientFinished, ctx.serverRandom, ctx.ssl2ConnectionIdLength);
}

int parseServerVerify2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // The expected answer is the tail of clientRandom that sendClientHello2 filled.
    ByteRange challenge{ctx.ssl2ChallengeLength,
                        ctx.clientRandom + kRandomLength - ctx.ssl2ChallengeLength};
    return checkEcho2({length, body}, challenge);
}

int parseServerFinished2(SslContext& ctx, const uint8_t* body, uint32_t length) {
    ByteRange sessionId;
    if (int result = decodeServerFinished2({length, body}, &sessionId)) return result;
    // The server names the session last, so this ID replaces the one set on a resumption, and it
    // must be in place before finishHandshake2. The decoder has limited it to 32 bytes.
    std::memcpy(ctx.sessionId, sessionId.data, sessionId.length);
    ctx.sessionIdLength = sessionId.length;
    return finishHandshake2(ctx);
}

int parseError2(SslContext&, const uint8_t* body, uint32_t length) {
    // The code is two bytes, high byte first: 00 04 reads as 4, a bad certificate. Whatever the
    // code, the result is errProtocol; the name serves the message only.
    if (length != 2) return errProtocol;
    const uint16_t code = uint16_t(body[0] << 8 | body[1]);
    const char* name = code == 1   ? "NO-CIPHER-ERROR"
                       : code == 2 ? "NO-CERTIFICATE-ERROR"
                       : code == 4 ? "BAD-CERTIFICATE-ERROR"
                       : code == 6 ? "UNSUPPORTED-CERTIFICATE-TYPE-ERROR"
                                   : "an unknown error";
    return failBecause(errProtocol, std::string("the server sent the SSL 2.0 error ") + name +
                                        " (" + std::to_string(code) + ")");
}

// The tool has no certificate of its own to show.
int parseRequestCertificate2(SslContext& ctx, const uint8_t*, uint32_t) {
    // The refusal is an ordinary reply: when it is queued the step succeeds, and it is up to the
    // server whether to go on without a certificate.
    uint8_t message[kError2Length];
    writeError2(error2NoCertificate, message);
    return queueMessage2(ctx, message, sizeof message);
}
