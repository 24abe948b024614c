#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The cached record of a session, laid out as the cache file stores it (little-endian unless
// noted): ID length (4), ID (32, zero-filled), version (4), suite (2), master secret (48), zero
// (2), certificate count (4), then per certificate, root first, a big-endian length (4) and DER.
constexpr uint32_t kCachedSessionHeader = 96;

struct CachedSessionView {
    uint32_t sessionIdLength;
    const uint8_t* sessionId;
    int32_t version;
    uint16_t suite;
    const uint8_t* masterSecret;
    uint32_t certificateCount;
    const uint8_t* certificates;
    uint32_t certificateBytes;
};

// errUnsupported when the bytes do not hold a well-formed record.
int viewCachedSession(const BufferRecord& record, CachedSessionView* view);

// Copies the peer's record into ctx.cachedSession; absence is not a failure.
int fetchCachedSession(SslContext& ctx);
void deleteCachedSession(SslContext& ctx);

// Records the current session under the peer ID (replacing any earlier one).
int storeSession(SslContext& ctx);

// Suite, master secret and peer chain from ctx.cachedSession; errNegotiation for a suite no
// longer in the table.
int restoreSession(SslContext& ctx);
