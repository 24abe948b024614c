/*
 * Converts a session between the context and one flat cache record, keyed by the peer ID; without
 * a peer ID the cache is left alone. Storing serialises the ID, version, suite, master secret and
 * peer chain. Fetching copies a record into ctx.cachedSession, which is checked each time it is
 * viewed, and restoring loads the suite, secret and chain from such a view.
 */
#include "pagepull/ssl/engine/session_cache.h"

#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

uint32_t getLittle(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void putLittle(uint8_t* p, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i, value >>= 8) p[i] = uint8_t(value);
}

uint32_t getBig32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

// The view points into the record's buffer, so it goes stale once that buffer is freed. Fields are
// filled before the checks end, so use them only when 0 is returned.
int viewCachedSession(const BufferRecord& record, CachedSessionView* view) {
    const uint8_t* p = record.pointer;
    if (p == nullptr || record.length < kCachedSessionHeader) return errUnsupported;
    view->sessionIdLength = getLittle(p, 4);
    view->sessionId = p + 4;
    view->version = int32_t(getLittle(p + 36, 4));
    view->suite = uint16_t(getLittle(p + 40, 2));
    view->masterSecret = p + 42;
    view->certificateCount = getLittle(p + 92, 4);
    view->certificates = p + kCachedSessionHeader;
    view->certificateBytes = record.length - kCachedSessionHeader;
    if (view->sessionIdLength > kMaxSessionId) return errUnsupported;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < view->certificateCount; ++i) {
        if (view->certificateBytes - offset < 4) return errUnsupported;
        uint32_t length = getBig32(view->certificates + offset);
        // Subtracting from what is left, rather than adding to length, keeps a huge length from
        // wrapping. With 100 certificate bytes at offset 0, a length of 96 fits exactly and 97 is
        // refused.
        if (length > view->certificateBytes - offset - 4) return errUnsupported;
        offset += 4 + length;
    }
    // Bytes left over after the last certificate also make the record malformed.
    return offset == view->certificateBytes ? 0 : errUnsupported;
}

int fetchCachedSession(SslContext& ctx) {
    // Dropped first, so a miss leaves no earlier session behind.
    freeBuffer(ctx, ctx.cachedSession);
    if (ctx.peerId.length == 0 || ctx.cacheGetHook == nullptr) return 0;
    ByteRange found;
    if (ctx.cacheGetHook(ctx.peerId.length, ctx.peerId.pointer, &found, ctx.cacheRef) != 0) {
        return 0;
    }
    return copyToBuffer(ctx, ctx.cachedSession, found.data, found.length);
}

void deleteCachedSession(SslContext& ctx) {
    if (ctx.peerId.length > 0 && ctx.cacheDeleteHook != nullptr) {
        ctx.cacheDeleteHook(ctx.peerId.length, ctx.peerId.pointer, ctx.cacheRef);
    }
    freeBuffer(ctx, ctx.cachedSession);
}

int storeSession(SslContext& ctx) {
    if (ctx.peerId.length == 0 || ctx.cacheAddHook == nullptr) return 0;
    uint32_t length = kCachedSessionHeader;
    for (const ChainNode* node = ctx.peerChain; node != nullptr; node = node->next) {
        length += 4 + node->der.length;
    }
    BufferRecord record;
    if (int result = allocBuffer(ctx, record, length)) return result;
    uint8_t* p = record.pointer;
    // Clears the unused tail of the ID and the two bytes before the certificate count.
    std::memset(p, 0, kCachedSessionHeader);
    putLittle(p, ctx.sessionIdLength, 4);
    std::memcpy(p + 4, ctx.sessionId, ctx.sessionIdLength);
    putLittle(p + 36, uint32_t(ctx.protocolVersion), 4);
    putLittle(p + 40, ctx.suiteNumber, 2);
    std::memcpy(p + 42, ctx.masterSecret, kMasterSecretLength);
    putLittle(p + 92, chainLength(ctx.peerChain), 4);
    uint8_t* out = p + kCachedSessionHeader;
    for (const ChainNode* node = ctx.peerChain; node != nullptr; node = node->next) {
        uint32_t n = node->der.length;
        const uint8_t size[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
        std::memcpy(out, size, 4);
        std::memcpy(out + 4, node->der.pointer, n);
        out += 4 + n;
    }
    int result = ctx.cacheAddHook(ctx.peerId.length, ctx.peerId.pointer, length, record.pointer,
                                  ctx.cacheRef);
    // Freed whatever the hook answered, so the hook has to keep a copy of its own.
    freeBuffer(ctx, record);
    return result;
}

int restoreSession(SslContext& ctx) {
    CachedSessionView view;
    if (int result = viewCachedSession(ctx.cachedSession, &view)) return result;
    const CipherSuite* suite = findSuite(view.suite);
    // An unknown suite is refused before anything in the context changes.
    if (suite == nullptr) return errNegotiation;
    ctx.suite = suite;
    ctx.suiteNumber = view.suite;
    std::memcpy(ctx.masterSecret, view.masterSecret, kMasterSecretLength);
    freeChain(ctx, &ctx.peerChain);
    const uint8_t* p = view.certificates;
    for (uint32_t i = 0; i < view.certificateCount; ++i) {
        // No bounds check is needed, as viewCachedSession has already walked these lengths.
        uint32_t length = getBig32(p);
        if (int result = appendCertificate(ctx, &ctx.peerChain, p + 4, length, false)) {
            return result;
        }
        p += 4 + length;
    }
    return 0;
}
