// The client's parsing of the server's flight: ServerHello, Certificate, ServerKeyExchange,
// CertificateRequest and ServerHelloDone.

#include <cstdio>
#include <cstring>
#include <string>

#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl3/wire3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// In bytes, counted after leading zeros are dropped, so an accepted prime has at least 129 bits.
constexpr uint32_t kMinDhPrime = 17;
constexpr uint32_t kMinTemporaryKeyBits = 512;

// Only an SSL 3.0 session: one from an SSL 2.0 server never resumes in SSL 3.0.
bool resumesCachedSession(const SslContext& ctx) {
    CachedSessionView cached;
    if (viewCachedSession(ctx.cachedSession, &cached) != 0 || cached.version != protoSsl3) {
        return false;
    }
    // Comparing the lengths first keeps memcmp inside both IDs. An empty ID, which
    // parseServerHello3 stores when there is no peer ID, resumes nothing.
    return ctx.sessionIdLength > 0 && cached.sessionIdLength == ctx.sessionIdLength &&
           std::memcmp(cached.sessionId, ctx.sessionId, ctx.sessionIdLength) == 0;
}

// A received RSA public value, right-aligned in the key record.
int takeRsaKey(const uint8_t* modulus, uint32_t modulusLength, const uint8_t* exponent,
               uint32_t exponentLength, RsaPublicKey* key) {
    while (modulusLength > 0 && modulus[0] == 0) ++modulus, --modulusLength;
    while (exponentLength > 0 && exponent[0] == 0) ++exponent, --exponentLength;
    // A value made of zero bytes only is empty by now. Refusing it also guarantees the bit count
    // below a non-zero top byte to stop on.
    if (modulusLength == 0 || exponentLength == 0) return errProtocol;
    if (modulusLength > kRsaMaxLength || exponentLength > kRsaMaxLength) {
        return failBecause(errUnsupported, "the server's temporary key has more than " +
                                               std::to_string(kMaxKeyBits) +
                                               " bits (try /secure=modern)");
    }
    // Cleared only after the checks, so a refused value leaves the old key alone; the cleared
    // bytes in front serve as leading zeros.
    std::memset(key, 0, sizeof *key);
    std::memcpy(key->modulus + kRsaMaxLength - modulusLength, modulus, modulusLength);
    std::memcpy(key->exponent + kRsaMaxLength - exponentLength, exponent, exponentLength);
    // Starts from whole bytes and takes off the top byte's leading zero bits: 64 bytes starting
    // with 0x40 give 512 - 1 = 511.
    uint32_t bits = 8 * modulusLength;
    for (uint8_t top = modulus[0]; !(top & 0x80); top = uint8_t(top << 1)) --bits;
    key->bits = bits;
    return 0;
}

// The body holds modulus, exponent and a signature over both. ctx.peerKey plays two parts: it is
// the certificate's key while the signature is checked, then it is overwritten with the temporary
// key, so the order of these steps must stay.
int parseRsaKeyExchange(SslContext& ctx, const uint8_t* body, uint32_t length) {
    BodyReader in{body, length};
    const uint8_t *modulus, *exponent, *signature;
    uint32_t modulusLength, exponentLength, signatureLength;
    in.vector16(&modulus, &modulusLength);
    in.vector16(&exponent, &exponentLength);
    // Taken before the signature is read, so it covers the two values with their length fields: a
    // 64-byte modulus and a 3-byte exponent give 2 + 64 + 2 + 3 = 71.
    uint32_t paramsLength = length - in.left;
    in.vector16(&signature, &signatureLength);
    if (in.failed || in.left != 0) return errProtocol;
    // Tested ahead of the signature, so an oversized key is reported as such and not as a failed
    // check.
    if (modulusLength > kRsaMaxLength || exponentLength > kRsaMaxLength) {
        return failBecause(errUnsupported, "the server's temporary key has more than " +
                                               std::to_string(kMaxKeyBits) +
                                               " bits (try /secure=modern)");
    }

    uint8_t opened[kRsaMaxLength];
    size_t openedLength = 0;
    if (rsaPublicDecrypt(opened, &openedLength, signature, signatureLength, ctx.peerKey) != 0) {
        return errCrypto;
    }
    // The recovered block must be exactly the MD5 and SHA-1 digests, 36 bytes, before it is
    // compared.
    if (openedLength != kKeyExchangeHashLength) return errProtocol;
    uint8_t expected[kKeyExchangeHashLength];
    hashKeyExchangeParams(ctx, body, paramsLength, expected);
    if (!digestsEqual(opened, expected, sizeof expected)) {
        return failBecause(errProtocol, "the server's signature over its temporary key is wrong");
    }
    // The values point into the body, not into ctx.peerKey, so overwriting the key here does not
    // disturb them. The bit count tested next is the one takeRsaKey stores.
    if (int result = takeRsaKey(modulus, modulusLength, exponent, exponentLength, &ctx.peerKey)) {
        return result;
    }
    // The export suites carry a temporary key of 512 bits by design; nothing shorter.
    if (ctx.peerKey.bits < kMinTemporaryKeyBits) {
        return failBecause(errCertRejected,
                           "the server's temporary key has " + std::to_string(ctx.peerKey.bits) +
                               " bits; at least " + std::to_string(kMinTemporaryKeyBits) +
                               " are needed");
    }
    return 0;
}

// Nothing here is signed: this is the anonymous exchange, and the three values are only checked
// for form and size before they are copied into the context.
int parseDhKeyExchange(SslContext& ctx, const uint8_t* body, uint32_t length) {
    BodyReader in{body, length};
    const uint8_t *prime, *generator, *value;
    uint32_t primeLength, generatorLength, valueLength;
    in.vector16(&prime, &primeLength);
    in.vector16(&generator, &generatorLength);
    in.vector16(&value, &valueLength);
    if (length <= 5 || in.failed || in.left != 0) return errProtocol;
    while (primeLength > 0 && prime[0] == 0) ++prime, --primeLength;
    // Measured without leading zeros, so padding cannot lift a short prime over the minimum. The
    // generator is compared with this stripped length too.
    if (primeLength < kMinDhPrime) return errProtocol;
    if (primeLength > kDhMaxLength || generatorLength > primeLength) return errUnsupported;
    // Values from an earlier exchange are released before the new ones are copied in. The first
    // copy that fails skips the rest, and its code is returned.
    freeBuffer(ctx, ctx.dhPrime);
    freeBuffer(ctx, ctx.dhGenerator);
    freeBuffer(ctx, ctx.dhPeerPublic);
    int result = copyToBuffer(ctx, ctx.dhPrime, prime, primeLength);
    if (result == 0) result = copyToBuffer(ctx, ctx.dhGenerator, generator, generatorLength);
    if (result == 0) result = copyToBuffer(ctx, ctx.dhPeerPublic, value, valueLength);
    return result;
}

}  // namespace

// Checks the whole message before it changes the context, then either resumes the cached session,
// with keys derived at once, or prepares for a full handshake.
int parseServerHello3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // 38 bytes are the fixed part: version 2, random 32, ID length 1, suite 2 and compression 1.
    // An ID of 32 bytes makes 70. This check must precede the read of body[34].
    if (length < 38 || length > 70) return errProtocol;
    if (readBe16(body) != protoSsl3) {
        return failBecause(errUnsupported, "the server answered with protocol version " +
                                               std::to_string(body[0]) + "." +
                                               std::to_string(body[1]) +
                                               ", not SSL 3.0 (try /secure=modern)");
    }
    uint32_t idLength = body[34];
    // Together with the upper limit of 70 this holds the ID to 32 bytes and puts the suite at 35 +
    // idLength and the compression method at 37 + idLength.
    if (length != idLength + 38) return errProtocol;
    const CipherSuite* suite = findSuite(uint16_t(readBe16(body + 35 + idLength)));
    // A suite that is known but disabled was not offered either; the message then gives its name
    // as well as its number.
    if (suite == nullptr || !suiteEnabled(ctx.disabledSuites, *suite)) {
        char chosen[8];
        // Four hex digits after 0x take 7 bytes with the terminator, which fits the array.
        std::snprintf(chosen, sizeof chosen, "0x%04X", readBe16(body + 35 + idLength));
        return failBecause(errNegotiation, std::string("the server chose suite ") +
                                               (suite ? suite->name + std::string(" ") : "") +
                                               chosen + ", which was not offered");
    }
    if (body[37 + idLength] != 0) {
        return failBecause(errUnsupported, "the server chose compression method " +
                                               std::to_string(body[37 + idLength]) +
                                               ", which this program does not support");
    }
    ctx.protocolVersion = protoSsl3;
    std::memcpy(ctx.serverRandom, body + 2, kRandomLength);
    ctx.suite = suite;
    ctx.suiteNumber = suite->number;
    // Without a peer ID the session ID is dropped; the zero length then also keeps
    // resumesCachedSession from matching.
    ctx.sessionIdLength = ctx.peerId.length > 0 ? idLength : 0;
    std::memcpy(ctx.sessionId, body + 35, ctx.sessionIdLength);
    ctx.resumed = resumesCachedSession(ctx);
    // A resumed session brings no new certificate or key exchange, so its keys are derived here
    // from the restored session.
    if (ctx.resumed) {
        if (int result = restoreSession(ctx)) return result;
        return deriveKeys(ctx);
    }
    // A full handshake must not keep the chain of an earlier one. If the suite brings a server
    // certificate, the peer check waits for parseServerCertificate3; otherwise it runs now, on the
    // empty chain.
    freeChain(ctx, &ctx.peerChain);
    return kxHasServerCertificate(suite->keyExchange) ? 0 : checkPeerCertificates(ctx);
}

int parseServerCertificate3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    if (int result = parseCertificateList(ctx, body, length)) return result;
    // parseCertificateList accepts an empty list, but a server that sends this message has to name
    // a certificate.
    if (ctx.peerChain == nullptr) return errCertRejected;
    return checkPeerCertificates(ctx);
}

// Relies on ctx.suite, which parseServerHello3 sets, so it must not run before a ServerHello was
// accepted.
int parseServerKeyExchange3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    switch (ctx.suite->keyExchange) {
        case kxRsa:
        case kxRsaExport:
            return parseRsaKeyExchange(ctx, body, length);
        case kxDhAnon:
            return parseDhKeyExchange(ctx, body, length);
        default:
            return errUnsupported;
    }
}

int parseCertificateRequest3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // A second request in one handshake is refused with an alert. The flag is set at the very end,
    // after the whole body has parsed.
    if (ctx.certRequested) return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    // A server that has not identified itself by certificate may not ask the client for one.
    if (!kxHasServerCertificate(ctx.suite->keyExchange)) {
        return failWithAlert(ctx, alertHandshakeFailure, errProtocol);
    }
    BodyReader in{body, length};
    uint32_t typeCount = in.byte();
    const uint8_t* types;
    if (typeCount == 0 || !in.take(typeCount, &types)) return errProtocol;
    uint32_t namesLength = in.be16();
    // The 3 is the type count byte plus the two length bytes of the names: two types and no names
    // make a body of 5 bytes.
    if (in.failed || length != typeCount + namesLength + 3) return errProtocol;
    for (uint32_t i = 0; i < typeCount; ++i) {
        // Type 1 is an RSA signing certificate; other types are passed over without an error.
        if (types[i] == 1) ctx.rsaCertAcceptable = 1;
    }
    // The names must use up the rest exactly; a name running past the end fails the message,
    // though the names before it have already been added.
    while (in.left > 0) {
        const uint8_t* name;
        uint32_t nameLength;
        if (!in.vector16(&name, &nameLength)) return errProtocol;
        if (int result = addCaName(ctx, nameLength, name)) return result;
    }
    ctx.certRequested = 1;
    return 0;
}

int parseServerHelloDone3(SslContext&, const uint8_t*, uint32_t length) {
    return length == 0 ? 0 : errProtocol;
}
