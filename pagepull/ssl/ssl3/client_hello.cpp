/*
 * Starts an SSL 3.0 handshake from the client and accepts a server's empty HelloRequest. The hello
 * clears the flags of an earlier handshake, offers the cached session's ID if there is one and
 * lists the enabled suites. The handshake hashes are reset just before sending, so that this
 * message is the first they cover.
 */
#include <cstring>

#include "pagepull/ssl/engine/peer.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl_result.h"

int sendClientHello3(SslContext& ctx) {
    uint32_t now = 0;
    ctx.timeHook(&now, ctx.userData);
    for (int i = 0; i < 4; ++i) ctx.clientRandom[i] = uint8_t(now >> (24 - 8 * i));
    if (int result = drawRandom(ctx, ctx.clientRandom + 4, kRandomLength - 4)) return result;
    ctx.resumed = ctx.certRequested = ctx.certSent = ctx.expectCertVerify = 0;
    ctx.rsaCertAcceptable = 0;

    CachedSessionView cached{};
    if (viewCachedSession(ctx.cachedSession, &cached) != 0) cached.sessionIdLength = 0;
    // The 39 fixed bytes are version 2, random 32, ID length 1, suites length 2 and compression 2.
    uint8_t body[39 + kMaxSessionId + 2 * std::size(kSuites)];
    uint8_t* p = body;
    *p++ = 0x03;
    *p++ = 0x00;
    std::memcpy(p, ctx.clientRandom, kRandomLength);
    p += kRandomLength;
    *p++ = uint8_t(cached.sessionIdLength);
    if (cached.sessionIdLength > 0) std::memcpy(p, cached.sessionId, cached.sessionIdLength);
    p += cached.sessionIdLength;
    uint8_t* suitesLength = p;
    p += 2;
    for (const CipherSuite& suite : kSuites) {
        if (!suiteEnabled(ctx.disabledSuites, suite)) continue;
        *p++ = uint8_t(suite.number >> 8);
        *p++ = uint8_t(suite.number);
    }
    if (p == suitesLength + 2) return errNegotiation;
    // The high length byte is fixed at zero, so the list must stay below 256 bytes, at most 127
    // suites.
    suitesLength[0] = 0;
    suitesLength[1] = uint8_t(p - suitesLength - 2);
    *p++ = 1;  // one compression method: none
    *p++ = 0;
    resetHandshakeHashes(ctx);
    return sendHandshakeMessage(ctx, hsClientHello, body, uint32_t(p - body));
}

int parseHelloRequest(SslContext&, const uint8_t*, uint32_t length) {
    return length == 0 ? 0 : errProtocol;
}
