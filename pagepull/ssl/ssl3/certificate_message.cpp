// Certificate messages of both roles: chains travel leaf first and are kept root first.

#include <cstring>
#include <string>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl3/wire3.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/ssl/x509/leaf_use.h"

namespace {

// What the end entity's key does in this handshake.
LeafUse leafUse(const SslContext& ctx) {
    // The peer of a server is the client, whose certified key signs its CertificateVerify.
    if (ctx.protocolSide == sideServer) return LeafUse::clientSignature;
    // With an export suite the certified key only signs the temporary key. Otherwise, also while
    // no suite is set, it is checked as the key that secrets are encrypted to.
    return ctx.suite != nullptr && ctx.suite->keyExchange == kxRsaExport
               ? LeafUse::serverSignature
               : LeafUse::serverKeyEncipherment;
}

}  // namespace

int parseCertificateList(SslContext& ctx, const uint8_t* body, uint32_t length) {
    BodyReader in{body, length};
    uint32_t listLength = in.be24();
    // The list has to fill the body exactly, so the loop below can run until nothing is left.
    if (in.failed || listLength != in.left) return errProtocol;
    freeChain(ctx, &ctx.peerChain);
    for (uint32_t place = 1; in.left > 0; ++place) {
        const uint8_t* der;
        uint32_t derLength = in.be24();
        if (!in.take(derLength, &der)) return errProtocol;
        if (int result = appendCertificate(ctx, &ctx.peerChain, der, derLength, true)) {
            // Running out of memory says nothing about the certificate, so it gets no message
            // naming one.
            if (result == errNoMemory) return result;
            return failBecause(result, "certificate " + std::to_string(place) + " that the " +
                                           (ctx.protocolSide == sideServer ? "client" : "server") +
                                           " sent cannot be decoded");
        }
    }
    // An empty list counts as success here; parseServerCertificate3 turns it into a rejection for
    // servers.
    if (ctx.peerChain == nullptr) return 0;
    const ChainNode* leaf = ctx.peerChain;
    while (leaf->next != nullptr) leaf = leaf->next;
    // The key is extracted last, so a leaf with the wrong use or a chain that fails leaves
    // ctx.peerKey as it was.
    if (int result = checkLeafUse(leaf->certificate, leafUse(ctx))) return result;
    ChainClock clock{ctx.timeHook, ctx.convertTimeHook, ctx.userData};
    if (int result = verifyChain(ctx.peerChain, clock)) return result;
    return extractRsaKey(leaf->certificate.publicKeyAlgorithm, leaf->certificate.publicKey,
                         &ctx.peerKey);
}

int sendCertificate3(SslContext& ctx) {
    // The first pass only adds up sizes, 3 length bytes per certificate, so that the body can be
    // allocated once.
    uint32_t listLength = 0;
    for (const ChainNode* node = ctx.ownChain; node != nullptr; node = node->next) {
        listLength += 3 + node->der.length;
    }
    BufferRecord body;
    if (int result = allocBuffer(ctx, body, 3 + listLength)) return result;
    writeBe24(body.pointer, listLength);
    // The chain is kept root first: fill from the back.
    uint8_t* end = body.pointer + body.length;
    // Each round steps back over one certificate and its length. With a root of 500 bytes and a
    // leaf of 400 the body has 909: the root goes to 409 and its length to 406, the leaf to 6 and
    // its length to 3, right behind the list length.
    for (const ChainNode* node = ctx.ownChain; node != nullptr; node = node->next) {
        end -= node->der.length;
        std::memcpy(end, node->der.pointer, node->der.length);
        end = writeBe24(end - 3, node->der.length) - 3;
    }
    int result = sendHandshakeMessage(ctx, hsCertificate, body.pointer, body.length);
    // sendHandshakeMessage works on its own copy, so the body is released whether or not queueing
    // succeeded.
    freeBuffer(ctx, body);
    return result;
}
