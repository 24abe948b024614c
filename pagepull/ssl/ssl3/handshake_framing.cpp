/*
 * Turns a handshake body into a queued message: a type byte and a 24-bit length go in front, the
 * result is hashed once, and it is then cut into records.
 */
#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/handshake_hash.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/ssl3/ssl3.h"

namespace {

constexpr uint32_t kMaxFragment = 16384;

}  // namespace

int sendHandshakeMessage(SslContext& ctx, uint8_t type, const uint8_t* body, uint32_t length) {
    BufferRecord message;
    if (int result = allocBuffer(ctx, message, kHandshakeHeader + length)) return result;
    uint8_t* p = message.pointer;
    p[0] = type;
    p[1] = uint8_t(length >> 16);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length);
    if (length > 0) std::memcpy(p + kHandshakeHeader, body, length);
    // Hashed whole and before the split, so the digest covers the header but no record boundaries.
    hashHandshakeMessage(ctx, p, message.length);
    int result = 0;
    // A body of 20000 bytes makes a message of 20004, sent as 16384 and 3620; an empty body still
    // gives one record of 4 bytes.
    for (uint32_t offset = 0; offset < message.length && result == 0; offset += kMaxFragment) {
        uint32_t piece =
            message.length - offset < kMaxFragment ? message.length - offset : kMaxFragment;
        result = queueRecord(ctx, contentHandshake, kRecordVersion3, piece, p + offset);
    }
    freeBuffer(ctx, message);
    return result;
}
