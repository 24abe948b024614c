/*
 * Runs MD2 or MD5 behind one interface, choosing by the kind that digestInit stores in the
 * context. Call digestInit first, digestUpdate as often as needed, then digestFinal, after which
 * the context needs a new digestInit.
 */
#include "pagepull/ssl/crypto/digest.h"

#include "pagepull/ssl/crypto/crypto_result.h"

int digestInit(DigestContext& ctx, int kind) {
    // Stored even when unknown, so that later calls on this context also return
    // cryptoUnknownDigest and leave the union alone.
    ctx.kind = kind;
    switch (kind) {
        case digestMd2:
            md2Init(ctx.md2);
            return cryptoOk;
        case digestMd5:
            md5Init(ctx.md5);
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}

int digestUpdate(DigestContext& ctx, const uint8_t* data, size_t length) {
    switch (ctx.kind) {
        case digestMd2:
            md2Update(ctx.md2, data, length);
            return cryptoOk;
        case digestMd5:
            md5Update(ctx.md5, data, length);
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}

int digestFinal(DigestContext& ctx, uint8_t digest[kDigestLength]) {
    switch (ctx.kind) {
        case digestMd2:
            md2Final(ctx.md2, digest);
            return cryptoOk;
        case digestMd5:
            md5Final(ctx.md5, digest);
            return cryptoOk;
        default:
            return cryptoUnknownDigest;
    }
}
