/*
 * Connects the handshakes with the random and certificate check hooks: it draws bytes, seeds a
 * separate generator and presents the peer's chain for a decision.
 */
#include "pagepull/ssl/engine/peer.h"

#include "pagepull/ssl/crypto/wipe.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/ssl_result.h"

int drawRandom(SslContext& ctx, uint8_t* out, uint32_t count) {
    return ctx.randomHook(count, out, ctx.randomGenerator);
}

int seedFreshGenerator(SslContext& ctx, RandomGenerator& generator) {
    randomInit(generator);
    uint8_t piece[32];
    int result = 0;
    // 256 bytes in 32-byte pieces make 8 draws; the first failure ends the loop.
    for (uint32_t done = 0; done < kRandomSeedBytes && result == 0; done += sizeof piece) {
        result = drawRandom(ctx, piece, sizeof piece);
        if (result == 0) randomUpdate(generator, piece, sizeof piece);
    }
    secureWipeObject(piece);
    // A partly seeded generator is cleared, so it cannot be used by mistake.
    if (result != 0) randomClear(generator);
    return result;
}

int checkPeerCertificates(SslContext& ctx) {
    if (ctx.certCheckHook == nullptr) return errCertRejected;
    uint32_t count = chainLength(ctx.peerChain);
    BufferRecord list;
    if (count > 0) {
        if (int result = allocBuffer(ctx, list, count * uint32_t(sizeof(ByteRange)))) {
            return result;
        }
    }
    ByteRange* ranges = reinterpret_cast<ByteRange*>(list.pointer);
    uint32_t i = 0;
    for (const ChainNode* node = ctx.peerChain; node != nullptr; node = node->next, ++i) {
        // Borrows the DER bytes from the chain, so the ranges hold only while the chain does.
        ranges[i] = ByteRange{node->der.length, node->der.pointer};
    }
    int result = ctx.certCheckHook(count, ranges, ctx.certCheckRef);
    // The list lasts just for the call, and the hook's result is returned unchanged.
    freeBuffer(ctx, list);
    return result;
}
