// A server's flight, mutated, to a client that has sent its SSL 3.0 ClientHello: the parsers of
// every handshake message, the chain checks, the key exchanges and resumption from a cached
// session whose ID is sixteen zero bytes. The seeds carry certificates valid at the fixed time.

#include <cstring>

#include "fuzz/ssl_engine/memory_session.h"
#include "pagepull/ssl/engine/session_cache.h"

namespace {

void LaterTime(uint32_t* now, void*) {
    *now = 1800000000;  // January 2027
}

int CachedGet(uint32_t, const uint8_t*, ByteRange* record, void*) {
    static uint8_t cached[kCachedSessionHeader] = {16};
    cached[37] = 0x03;  // version 768
    cached[40] = 0x04;  // suite 4
    *record = ByteRange{sizeof cached, cached};
    return 0;
}
int CacheAdd(uint32_t, const uint8_t*, uint32_t, const uint8_t*, void*) {
    return 0;
}
int CacheDelete(uint32_t, const uint8_t*, void*) {
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 17) return 0;
    FuzzInput input{data, size};
    RandomGenerator generator;
    SslContext ctx;
    InitFuzzContext(ctx, input, generator);
    setTimeHook(ctx, LaterTime);
    setCacheGetHook(ctx, CachedGet);
    setCacheAddHook(ctx, CacheAdd);
    setCacheDeleteHook(ctx, CacheDelete);
    const uint8_t peer[8] = {127, 0, 0, 1, 0xBB, 0x01, 0, 0};
    setPeerId(ctx, sizeof peer, peer);
    setProtocolVersion(ctx, protoSsl3);
    setProtocolSide(ctx, sideClient);
    if (runHandshake(ctx) == 0) ReadToEnd(ctx);
    releaseContext(ctx);
    return 0;
}
