// The server role: ClientHello, its flight from ServerHello to ServerHelloDone, and the client's
// Certificate, ClientKeyExchange and CertificateVerify.

#include <cstring>

#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/change_cipher_spec.h"
#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl3/wire3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

constexpr uint32_t kPreMasterLength = 48;
constexpr uint32_t kNewSessionIdLength = 16;
// A 64-byte prime thus gets a 48-byte private value, and sendDhKeyExchange must refuse primes of
// 16 bytes or fewer.
constexpr uint32_t kDhPrivateShortfall = 16;

// Rounds up to whole bytes: 512 bits give 64, and 1023 bits give 128.
uint32_t modulusLength(uint32_t bits) {
    return (bits + 7) / 8;
}

// Big-endian bytes without leading zeros from a right-aligned field.
void trimmed(const uint8_t* field, uint32_t size, const uint8_t** bytes, uint32_t* length) {
    // The last byte is kept even when it is zero, so the result is never empty for a non-empty
    // field. An exponent of 65537 comes out as the three bytes 01 00 01.
    uint32_t skip = 0;
    while (skip + 1 < size && field[skip] == 0) ++skip;
    *bytes = field + skip;
    *length = size - skip;
}

// Must run before any key derivation of this handshake, because it draws the server random that
// goes into the keys.
int sendServerHello3(SslContext& ctx) {
    uint32_t now = 0;
    // The first four bytes of the random carry the clock value, high byte first, and the other 28
    // are drawn.
    ctx.timeHook(&now, ctx.userData);
    writeBe16(ctx.serverRandom, now >> 16);
    writeBe16(ctx.serverRandom + 2, now);
    if (int result = drawRandom(ctx, ctx.serverRandom + 4, kRandomLength - 4)) return result;
    // A resumed session keeps the ID that parseClientHello3 copied. A new one gets 16 random bytes
    // if a peer ID is set; otherwise the ID is empty, which tells the client that the session
    // cannot be resumed.
    if (!ctx.resumed) {
        ctx.sessionIdLength = ctx.peerId.length > 0 ? kNewSessionIdLength : 0;
        if (int result = drawRandom(ctx, ctx.sessionId, ctx.sessionIdLength)) return result;
    }
    // The 38 fixed bytes are version 2, random 32, ID length 1, suite 2 and compression 1, the
    // last being zero for no compression.
    uint8_t body[38 + kMaxSessionId];
    uint8_t* p = writeBe16(body, protoSsl3);
    p = writeBytes(p, ctx.serverRandom, kRandomLength);
    *p++ = uint8_t(ctx.sessionIdLength);
    p = writeBytes(p, ctx.sessionId, ctx.sessionIdLength);
    p = writeBe16(p, ctx.suiteNumber);
    *p++ = 0;
    return sendHandshakeMessage(ctx, hsServerHello, body, uint32_t(p - body));
}

// Export suites: the temporary key, signed with the own key over both randoms.
int sendRsaKeyExchange(SslContext& ctx) {
    if (ctx.exportKey == nullptr || ctx.ownKey == nullptr) return errUnsupported;
    const RsaPrivateKey& temporary = *ctx.exportKey;
    // Room for three 2-byte lengths and for modulus, exponent and signature at their largest.
    uint8_t body[6 + 3 * kRsaMaxLength];
    const uint8_t *modulus, *exponent;
    uint32_t modulusSize, exponentSize;
    uint32_t k = modulusLength(temporary.bits);
    // The modulus sits at the right end of its field, so a 512-bit key uses the last 64 bytes.
    modulus = temporary.modulus + kRsaMaxLength - k;
    modulusSize = k;
    trimmed(temporary.publicExponent, kRsaMaxLength, &exponent, &exponentSize);
    uint8_t* p = writeBe16(body, modulusSize);
    p = writeBytes(p, modulus, modulusSize);
    p = writeBe16(p, exponentSize);
    p = writeBytes(p, exponent, exponentSize);
    uint32_t paramsLength = uint32_t(p - body);
    uint8_t hashes[kKeyExchangeHashLength];
    // The hash covers the parameters as they go on the wire, length fields included, so it has to
    // be taken before the signature is appended.
    hashKeyExchangeParams(ctx, body, paramsLength, hashes);
    size_t signatureLength = 0;
    // The signature is written two bytes ahead, leaving a gap for its length, which is known only
    // afterwards.
    if (rsaPrivateEncrypt(p + 2, &signatureLength, hashes, sizeof hashes, *ctx.ownKey) != 0) {
        return errCrypto;
    }
    writeBe16(p, uint32_t(signatureLength));
    p += 2 + signatureLength;
    return sendHandshakeMessage(ctx, hsServerKeyExchange, body, uint32_t(p - body));
}

// Makes a fresh key pair for the group in ctx.dhParams and sends prime, generator and public
// value. The private half stays in ctx.dhOwnPrivate until openDhPreMaster combines it with the
// client's value. No signature follows, as the suite is anonymous.
int sendDhKeyExchange(SslContext& ctx) {
    const DhParams& params = ctx.dhParams;
    uint32_t primeLength = params.primeLength;
    if (primeLength <= kDhPrivateShortfall || primeLength > kDhMaxLength) return errUnsupported;
    freeBuffer(ctx, ctx.dhOwnPublic);
    freeBuffer(ctx, ctx.dhOwnPrivate);
    int result = allocBuffer(ctx, ctx.dhOwnPublic, primeLength);
    if (result == 0) result = allocBuffer(ctx, ctx.dhOwnPrivate, primeLength - kDhPrivateShortfall);
    if (result != 0) return result;
    RandomGenerator generator;
    if (int seeded = seedFreshGenerator(ctx, generator)) return seeded;
    result = dhSetup(ctx.dhOwnPublic.pointer, ctx.dhOwnPrivate.pointer, ctx.dhOwnPrivate.length,
                     params, generator);
    // Cleared before the result is looked at, so the generator's state does not outlive a failed
    // setup either.
    randomClear(generator);
    if (result != 0) return errCrypto;
    uint8_t body[6 + 3 * kDhMaxLength];
    uint8_t* p = writeBe16(body, primeLength);
    p = writeBytes(p, params.prime, primeLength);
    p = writeBe16(p, params.generatorLength);
    p = writeBytes(p, params.generator, params.generatorLength);
    p = writeBe16(p, primeLength);
    p = writeBytes(p, ctx.dhOwnPublic.pointer, primeLength);
    return sendHandshakeMessage(ctx, hsServerKeyExchange, body, uint32_t(p - body));
}

int sendCertificateRequest(SslContext& ctx) {
    // A first pass adds up the sizes so that the body can be allocated in one piece. Names of 50
    // and 70 bytes give 52 + 72 = 124, and the body takes 128 with the type count, the type and
    // the 2-byte list length. Both passes must see the same list.
    uint32_t namesLength = 0;
    for (const NameNode* name = ctx.caNames; name != nullptr; name = name->next) {
        namesLength += 2 + name->der.length;
    }
    BufferRecord body;
    if (int result = allocBuffer(ctx, body, 4 + namesLength)) return result;
    uint8_t* p = body.pointer;
    *p++ = 1;
    *p++ = 1;  // rsa_sign
    p = writeBe16(p, namesLength);
    for (const NameNode* name = ctx.caNames; name != nullptr; name = name->next) {
        p = writeBe16(p, name->der.length);
        p = writeBytes(p, name->der.pointer, name->der.length);
    }
    int result = sendHandshakeMessage(ctx, hsCertificateRequest, body.pointer, body.length);
    freeBuffer(ctx, body);
    return result;
}

// Sends the messages in the order the protocol fixes; each step runs only if the ones before it
// succeeded. A suite that needs a server certificate fails with errUnsupported when no own chain
// is loaded.
int sendFullFlight(SslContext& ctx) {
    uint8_t kx = ctx.suite->keyExchange;
    int result = 0;
    if (kxHasServerCertificate(kx)) {
        result = ctx.ownChain != nullptr ? sendCertificate3(ctx) : errUnsupported;
    }
    if (result == 0 && kx == kxRsaExport) result = sendRsaKeyExchange(ctx);
    if (result == 0 && kx == kxDhAnon) result = sendDhKeyExchange(ctx);
    // An anonymous server may not ask for a client certificate, so the setting is ignored for such
    // suites.
    if (result == 0 && ctx.requestClientCert && kxHasServerCertificate(kx)) {
        result = sendCertificateRequest(ctx);
    }
    if (result == 0) result = sendHandshakeMessage(ctx, hsServerHelloDone, nullptr, 0);
    return result;
}

// The RSA block must open to 48 bytes starting with major version 3; anything else carries on
// with random bytes, so a bad block looks like a wrong Finished (no padding oracle).
int openPreMaster(SslContext& ctx, const uint8_t* block, uint32_t length,
                  const RsaPrivateKey& key) {
    // SSL 3.0 sends the encrypted block without a length in front, so the whole body has to be
    // exactly as long as the modulus.
    if (length != modulusLength(key.bits)) return errProtocol;
    if (int result = allocBuffer(ctx, ctx.preMasterSecret, kPreMasterLength)) return result;
    uint8_t fallback[kPreMasterLength], opened[kRsaMaxLength];
    // Drawn before the decryption, so the random bytes are there whatever the block holds.
    if (int result = drawRandom(ctx, fallback, sizeof fallback)) return result;
    size_t openedLength = 0;
    int status = rsaPrivateDecrypt(opened, &openedLength, block, length, key);
    // Plain & evaluates all three tests where && would stop early. A good of 1 makes the mask 0xFF
    // and selects the opened bytes; 0 makes it 0x00 and selects the fallback, with the same loop
    // in both cases.
    uint32_t good = uint32_t(status == 0) & uint32_t(openedLength == kPreMasterLength) &
                    uint32_t(opened[0] == 3);
    uint8_t mask = uint8_t(0 - good);
    for (uint32_t i = 0; i < kPreMasterLength; ++i) {
        ctx.preMasterSecret.pointer[i] = uint8_t((opened[i] & mask) | (fallback[i] & ~mask));
    }
    secureWipeObject(fallback);
    secureWipeObject(opened);
    return 0;
}

// Unlike the RSA block, the client's public value has a 2-byte length in front. It must fill the
// body and be as long as the prime.
int openDhPreMaster(SslContext& ctx, const uint8_t* body, uint32_t length) {
    BodyReader in{body, length};
    const uint8_t* value;
    uint32_t valueLength;
    in.vector16(&value, &valueLength);
    uint32_t primeLength = ctx.dhParams.primeLength;
    if (in.failed || in.left != 0 || valueLength != primeLength) return errProtocol;
    // The private value exists only once sendDhKeyExchange has run.
    if (ctx.dhOwnPrivate.pointer == nullptr) return errProtocol;
    if (int result = allocBuffer(ctx, ctx.preMasterSecret, primeLength)) return result;
    int result = dhAgree(ctx.preMasterSecret.pointer, value, ctx.dhOwnPrivate.pointer,
                         ctx.dhOwnPrivate.length, ctx.dhParams);
    return result == 0 ? 0 : errCrypto;
}

}  // namespace

// Reads the whole hello before changing the context, so a malformed one or one without a usable
// suite leaves the context as it was. Bytes after the compression list are ignored.
int parseClientHello3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // The shortest valid body has 41 bytes: version 2, random 32, an empty ID 1, suites 2 + 2 and
    // compression 1 + 1. This also guarantees that the unchecked read of the random succeeds.
    if (length <= 40) return errProtocol;
    // Clients offering a later version are accepted too and answered with SSL 3.0.
    if (readBe16(body) < protoSsl3) return errUnsupported;
    BodyReader in{body + 2, length - 2};
    const uint8_t *random, *id, *suites, *compressions;
    in.take(kRandomLength, &random);
    uint32_t idLength = in.byte();
    if (idLength > kMaxSessionId || !in.take(idLength, &id)) return errProtocol;
    // A read past the end returns 0, which the minimum of one suite then rejects.
    uint32_t suitesLength = in.be16();
    if (suitesLength < 2 || suitesLength % 2 != 0 || !in.take(suitesLength, &suites)) {
        return errProtocol;
    }
    uint32_t compressionCount = in.byte();
    if (compressionCount == 0 || !in.take(compressionCount, &compressions)) return errProtocol;
    const CipherSuite* chosen = nullptr;
    // Goes through the list in the client's order, so the client's preference decides among the
    // known and enabled suites.
    for (uint32_t i = 0; i < suitesLength && chosen == nullptr; i += 2) {
        chosen = findSuite(uint16_t(readBe16(suites + i)));
        if (chosen != nullptr && !suiteEnabled(ctx.disabledSuites, *chosen)) chosen = nullptr;
    }
    if (chosen == nullptr) return errNegotiation;
    ctx.protocolVersion = protoSsl3;
    std::memcpy(ctx.clientRandom, random, kRandomLength);
    ctx.suite = chosen;
    ctx.suiteNumber = chosen->number;
    // Clears what an earlier handshake on this context may have left.
    ctx.resumed = ctx.certRequested = ctx.certSent = ctx.expectCertVerify = 0;
    CachedSessionView cached;
    // An empty ID asks for a new session. Lengths are compared first, so memcmp sees two IDs of
    // equal size.
    if (idLength > 0 && viewCachedSession(ctx.cachedSession, &cached) == 0 &&
        cached.sessionIdLength == idLength && std::memcmp(cached.sessionId, id, idLength) == 0) {
        if (int result = restoreSession(ctx)) return result;
        std::memcpy(ctx.sessionId, id, idLength);
        ctx.sessionIdLength = idLength;
        ctx.resumed = 1;
    }
    resetHandshakeHashes(ctx);
    return 0;
}

int sendServerFlight3(SslContext& ctx) {
    if (int result = sendServerHello3(ctx)) return result;
    // In a full handshake the keys have to wait for ClientKeyExchange. A resumed one already has
    // its master secret, so the server derives keys at once and sends its Finished first, after
    // the ChangeCipherSpec that switches the write state.
    if (!ctx.resumed) return sendFullFlight(ctx);
    if (int result = deriveKeys(ctx)) return result;
    if (int result = sendChangeCipherSpec(ctx)) return result;
    return sendFinished3(ctx);
}

int parseClientCertificate3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    if (int result = parseCertificateList(ctx, body, length)) return result;
    // A client that sent an empty list has no key to prove, so no CertificateVerify is expected
    // from it.
    ctx.expectCertVerify = ctx.peerChain != nullptr;
    return 0;
}

int parseClientKeyExchange3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    int result;
    switch (ctx.suite->keyExchange) {
        case kxRsa:
            result = ctx.ownKey ? openPreMaster(ctx, body, length, *ctx.ownKey) : errUnsupported;
            break;
        case kxRsaExport:
            // The client encrypted to the temporary key from ServerKeyExchange, not to the
            // certificate's key.
            result =
                ctx.exportKey ? openPreMaster(ctx, body, length, *ctx.exportKey) : errUnsupported;
            break;
        case kxDhAnon:
            result = openDhPreMaster(ctx, body, length);
            break;
        default:
            result = errUnsupported;
    }
    if (result == 0) result = deriveMasterSecret(ctx);
    if (result == 0) result = deriveKeys(ctx);
    return result;
}

int parseCertificateVerify3(SslContext& ctx, const uint8_t* body, uint32_t length) {
    BodyReader in{body, length};
    const uint8_t* signature;
    uint32_t signatureLength;
    in.vector16(&signature, &signatureLength);
    // ctx.peerKey comes from the client's Certificate message, which must therefore have been
    // parsed before.
    if (in.failed || in.left != 0 || signatureLength != modulusLength(ctx.peerKey.bits)) {
        return errProtocol;
    }
    uint8_t opened[kRsaMaxLength], expected[kFinishedLength];
    size_t openedLength = 0;
    if (rsaPublicDecrypt(opened, &openedLength, signature, signatureLength, ctx.peerKey) != 0) {
        return errCrypto;
    }
    // The null sender selects the CertificateVerify form. The running hashes must not yet include
    // this message, since the client signed only those before it.
    computeFinished(ctx, nullptr, expected);
    bool match = openedLength == kFinishedLength && digestsEqual(opened, expected, kFinishedLength);
    return match ? 0 : errProtocol;
}
