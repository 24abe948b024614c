/*
 * Splits handshake records into messages, which need not line up with record boundaries. Bytes of
 * an unfinished message are kept in ctx.carryOver, and the next record's content is appended to
 * them before parsing.
 */
#include "pagepull/ssl/handshake/message_framing.h"

#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/handshake/state_table.h"
#include "pagepull/ssl/ssl3/ssl3.h"

namespace {

// Big-endian: bytes 0, 1, 2 give 258.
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
    // Source and target overlap, hence memmove, and the move comes before the shrink that would
    // cut off the tail.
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
        // Compares what is left with the body length, so no sum can overflow. If 10 bytes hold a
        // 6-byte message and then a 4-byte header announcing 20 more, the first is handled and the
        // last 4 bytes are kept.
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
