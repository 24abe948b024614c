// The client's answer to ServerHelloDone: its certificate or a no_certificate warning when asked,
// ClientKeyExchange, CertificateVerify after a certificate, ChangeCipherSpec and Finished.

#include <cstring>

#include "pagepull/ssl/crypto/dh.h"
#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/change_cipher_spec.h"
#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl3/wire3.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

constexpr uint32_t kPreMasterLength = 48;
// The private value is this many bytes shorter than the prime: 112 bytes for a 128-byte prime.
constexpr uint32_t kDhPrivateShortfall = 16;

// Leaves the pre-master secret in ctx for deriveMasterSecret and sends it encrypted under
// ctx.peerKey, which is the certificate's key or the temporary one that parseRsaKeyExchange put in
// its place.
int sendRsaKeyExchange(SslContext& ctx) {
    if (int result = allocBuffer(ctx, ctx.preMasterSecret, kPreMasterLength)) return result;
    uint8_t* pre = ctx.preMasterSecret.pointer;
    // The secret opens with version 3.0, which the server can check after decrypting; the other 46
    // bytes are random.
    pre[0] = 3;
    pre[1] = 0;
    if (int result = drawRandom(ctx, pre + 2, kPreMasterLength - 2)) return result;
    RandomGenerator padding;
    if (int result = seedFreshGenerator(ctx, padding)) return result;
    uint8_t block[kRsaMaxLength];
    size_t blockLength = 0;
    int result = rsaPublicEncrypt(block, &blockLength, pre, kPreMasterLength, ctx.peerKey, padding);
    randomClear(padding);
    if (result != 0) return errCrypto;
    // SSL 3.0 sends the encrypted block bare, without the two length bytes that TLS puts before
    // it.
    return sendHandshakeMessage(ctx, hsClientKeyExchange, block, uint32_t(blockLength));
}

// Ys^x mod p as the pre-master secret; Yc = g^x mod p goes to the server.
int sendDhKeyExchange(SslContext& ctx) {
    uint32_t primeLength = ctx.dhPrime.length;
    // A longer public value would make the offset of the copy below wrap around.
    if (primeLength == 0 || ctx.dhPeerPublic.length > primeLength) return errCrypto;
    DhParams params{ctx.dhPrime.pointer, primeLength, ctx.dhGenerator.pointer,
                    ctx.dhGenerator.length};
    uint8_t peer[kDhMaxLength] = {};
    // Pads the server's value with zeros on the left to the prime's length: 126 bytes under a
    // 128-byte prime start at offset 2.
    std::memcpy(peer + primeLength - ctx.dhPeerPublic.length, ctx.dhPeerPublic.pointer,
                ctx.dhPeerPublic.length);
    // Cannot wrap, since parseDhKeyExchange accepts no prime under 17 bytes.
    uint32_t privateLength = primeLength - kDhPrivateShortfall;
    freeBuffer(ctx, ctx.dhOwnPublic);
    freeBuffer(ctx, ctx.dhOwnPrivate);
    int result = allocBuffer(ctx, ctx.dhOwnPublic, primeLength);
    if (result == 0) result = allocBuffer(ctx, ctx.dhOwnPrivate, privateLength);
    if (result == 0) result = allocBuffer(ctx, ctx.preMasterSecret, primeLength);
    if (result != 0) return result;
    RandomGenerator generator;
    if (int seeded = seedFreshGenerator(ctx, generator)) return seeded;
    result = dhSetup(ctx.dhOwnPublic.pointer, ctx.dhOwnPrivate.pointer, privateLength, params,
                     generator);
    randomClear(generator);
    if (result == 0) {
        result = dhAgree(ctx.preMasterSecret.pointer, peer, ctx.dhOwnPrivate.pointer, privateLength,
                         params);
    }
    if (result != 0) return errCrypto;
    uint8_t body[2 + kDhMaxLength];
    writeBe16(body, primeLength);
    std::memcpy(body + 2, ctx.dhOwnPublic.pointer, primeLength);
    return sendHandshakeMessage(ctx, hsClientKeyExchange, body, 2 + primeLength);
}

int sendCertificateVerify(SslContext& ctx) {
    uint8_t hashes[kFinishedLength];
    // With a null sender the hashes carry no role bytes, which is the form CertificateVerify
    // signs. The master secret goes into them, so deriveMasterSecret must have run.
    computeFinished(ctx, nullptr, hashes);
    uint8_t body[2 + kRsaMaxLength];
    size_t signatureLength = 0;
    // Leaves two bytes in front for the signature's length, known only afterwards.
    if (rsaPrivateEncrypt(body + 2, &signatureLength, hashes, sizeof hashes, *ctx.ownKey) != 0) {
        return errCrypto;
    }
    writeBe16(body, uint32_t(signatureLength));
    return sendHandshakeMessage(ctx, hsCertificateVerify, body, uint32_t(2 + signatureLength));
}

}  // namespace

int sendClientFlight3(SslContext& ctx) {
    if (ctx.certRequested) {
        // Lacking a usable certificate is not fatal: the server gets a warning and decides.
        // certSent then stays 0, and no CertificateVerify follows.
        bool canSend = ctx.ownChain != nullptr && ctx.ownKey != nullptr && ctx.rsaCertAcceptable;
        int result =
            canSend ? sendCertificate3(ctx) : queueAlert(ctx, alertWarning, alertNoCertificate);
        if (result != 0) return result;
        ctx.certSent = canSend;
    }
    int result;
    switch (ctx.suite->keyExchange) {
        case kxRsa:
        case kxRsaExport:
            result = sendRsaKeyExchange(ctx);
            break;
        case kxDhAnon:
            result = sendDhKeyExchange(ctx);
            break;
        default:
            result = errUnsupported;
    }
    // Each step needs the ones before it. CertificateVerify hashes the master secret and the
    // ClientKeyExchange just sent, and must precede ChangeCipherSpec; Finished then goes out under
    // the new keys. The first failure skips all later steps.
    if (result == 0) result = deriveMasterSecret(ctx);
    if (result == 0) result = deriveKeys(ctx);
    if (result == 0 && ctx.certSent) result = sendCertificateVerify(ctx);
    if (result == 0) result = sendChangeCipherSpec(ctx);
    if (result == 0) result = sendFinished3(ctx);
    return result;
}
