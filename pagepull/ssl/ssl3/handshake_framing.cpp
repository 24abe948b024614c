#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/handshake/state_table.h"
#include "pagepull/ssl/ssl3/ssl3.h"

namespace {

constexpr uint32_t kMaxFragment = 16384;

uint32_t get24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Keeps bytes [from, length) of data for the next record; data may be the carry-over itself.
int keepRest(SslContext& ctx, const uint8_t* data, uint32_t length, uint32_t from) {
    uint32_t rest = length - from;
    if (data != ctx.carryOver.pointer) {
        freeBuffer(ctx, ctx.carryOver);
        return rest > 0 ? copyToBuffer(ctx, ctx.carryOver, data + from, rest) : 0;
    }
    if (rest == 0) {
        freeBuffer(ctx, ctx.carryOver);
        return 0;
    }
    std::memmove(ctx.carryOver.pointer, data + from, rest);
    return resizeBuffer(ctx, ctx.carryOver, rest);
}

}  // namespace

int processHandshakeRecord(SslContext& ctx, const uint8_t* content, uint32_t length) {
    const uint8_t* data = content;
    if (ctx.carryOver.pointer != nullptr) {
        uint32_t held = ctx.carryOver.length;
        if (int result = resizeBuffer(ctx, ctx.carryOver, held + length)) return result;
        std::memcpy(ctx.carryOver.pointer + held, content, length);
        data = ctx.carryOver.pointer;
        length += held;
    }
    uint32_t offset = 0;
    while (length - offset >= kHandshakeHeader) {
        uint32_t bodyLength = get24(data + offset + 1);
        if (length - offset - kHandshakeHeader < bodyLength) break;
        uint32_t messageLength = kHandshakeHeader + bodyLength;
        int result = handleMessage(ctx, family3, data[offset], data + offset, messageLength,
                                   kHandshakeHeader);
        if (result != 0) {
            freeBuffer(ctx, ctx.carryOver);
            return result;
        }
        offset += messageLength;
    }
    return keepRest(ctx, data, length, offset);
}

int sendHandshakeMessage(SslContext& ctx, uint8_t type, const uint8_t* body, uint32_t length) {
    BufferRecord message;
    if (int result = allocBuffer(ctx, message, kHandshakeHeader + length)) return result;
    uint8_t* p = message.pointer;
    p[0] = type;
    p[1] = uint8_t(length >> 16);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length);
    if (length > 0) std::memcpy(p + kHandshakeHeader, body, length);
    hashHandshakeMessage(ctx, p, message.length);
    int result = 0;
    for (uint32_t offset = 0; offset < message.length && result == 0; offset += kMaxFragment) {
        uint32_t piece =
            message.length - offset < kMaxFragment ? message.length - offset : kMaxFragment;
        result = queueRecord(ctx, contentHandshake, kRecordVersion3, piece, p + offset);
    }
    freeBuffer(ctx, message);
    return result;
}

void resetHandshakeHashes(SslContext& ctx) {
    md5Init(ctx.handshakeMd5);
    sha1Init(ctx.handshakeSha1);
}

void hashHandshakeMessage(SslContext& ctx, const uint8_t* message, uint32_t length) {
    md5Update(ctx.handshakeMd5, message, length);
    sha1Update(ctx.handshakeSha1, message, length);
}
