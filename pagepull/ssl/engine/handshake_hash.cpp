/*
 * Feeds the same message bytes to MD5 and SHA-1 in step, after a reset starts both afresh.
 */
#include "pagepull/ssl/engine/handshake_hash.h"

void resetHandshakeHashes(SslContext& ctx) {
    md5Init(ctx.handshakeMd5);
    sha1Init(ctx.handshakeSha1);
}

void hashHandshakeMessage(SslContext& ctx, const uint8_t* message, uint32_t length) {
    md5Update(ctx.handshakeMd5, message, length);
    sha1Update(ctx.handshakeSha1, message, length);
}
