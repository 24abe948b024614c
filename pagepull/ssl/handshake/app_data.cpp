/*
 * Drives a session from outside: completes the handshake, then moves application data in and out.
 * The public functions refuse a closed or failed session, do their work through readInto,
 * writeFrom or handshakeStep, and pass the outcome through settle, which decides whether it ends
 * the session. Received data that does not fit the caller's buffer waits in ctx.appData, with
 * ctx.appOffset marking how much of it was delivered.
 */
#include "pagepull/ssl/handshake/app_data.h"

#include <cstring>

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/engine.h"
#include "pagepull/ssl/handshake/handshake_driver.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Largest piece put into one record by writeFrom: 40000 bytes go out as 16300, 16300 and 7400.
constexpr uint32_t kMaxApplicationPiece = 16300;

int closedResult(const SslContext& ctx) {
    if (ctx.state == stateClosed) return errClosedGracefully;
    if (ctx.state == stateFailed) return errClosedAbort;
    return 0;
}

// Any failure but a blocked transport or a graceful close ends the session.
int settle(SslContext& ctx, int result) {
    if (result == 0 || result == errWouldBlock || result == errClosedGracefully) return result;
    return failSession(ctx, result);
}

// Handshake steps until the chosen direction is ready.
int stepUntilReady(SslContext& ctx, const CipherState& direction) {
    while (!direction.ready) {
        if (int result = handshakeStep(ctx)) return result;
        // A close_notify is handled with result 0 and shows only in the state, so without this
        // check the loop would go on reading after the close.
        if (int result = closedResult(ctx)) return result;
    }
    return 0;
}

// SSL 2.0 records have no content type that separates data from handshake messages, so only an
// idle state, reached when the handshake is over, marks them as data.
bool isApplicationData(const SslContext& ctx, const ReceivedRecord& record) {
    if (record.type == contentApplicationData) return true;
    bool ssl2Done = ctx.state == stateClientIdle || ctx.state == stateServerIdle;
    return record.type == contentSsl2 && usesSsl2(ctx) && ssl2Done;
}

// With 100 bytes held and room for 30, it delivers 30 and keeps the offset at 30 for the next
// call. The buffer is freed once drained, which also covers an empty record.
uint32_t deliverHeld(SslContext& ctx, uint8_t* buffer, uint32_t room) {
    uint32_t available = ctx.appData.length - ctx.appOffset;
    uint32_t take = available < room ? available : room;
    if (take > 0) std::memcpy(buffer, ctx.appData.pointer + ctx.appOffset, take);
    ctx.appOffset += take;
    if (ctx.appOffset == ctx.appData.length) {
        freeBuffer(ctx, ctx.appData);
        ctx.appOffset = 0;
    }
    return take;
}

int readInto(SslContext& ctx, uint8_t* buffer, uint32_t wanted, uint32_t* delivered) {
    if (int result = stepUntilReady(ctx, ctx.readCurrent)) return result;
    int flushed = flushQueue(ctx);
    // A blocked write does not stop reading; the queue is tried again after each dispatched
    // record.
    if (flushed != 0 && flushed != errWouldBlock) return flushed;
    *delivered += deliverHeld(ctx, buffer, wanted);
    while (*delivered < wanted) {
        ReceivedRecord record;
        if (int result = readRecord(ctx, &record)) return result;
        if (isApplicationData(ctx, record)) {
            // Takes over the record's buffer, so it is not freed here. Nothing is lost by the
            // overwrite: the loop runs only while the caller has room left, which means the
            // earlier data was drained.
            ctx.appData = record.content;
            ctx.appOffset = 0;
            *delivered += deliverHeld(ctx, buffer + *delivered, wanted - *delivered);
            continue;
        }
        int result = dispatchRecord(ctx, record);
        freeBuffer(ctx, record.content);
        if (result != 0) return result;
        // Bytes delivered before the close are still counted in *delivered.
        if (ctx.state == stateClosed) return errClosedGracefully;
        flushed = flushQueue(ctx);
        if (flushed != 0 && flushed != errWouldBlock) return flushed;
    }
    return 0;
}

int writeFrom(SslContext& ctx, const uint8_t* data, uint32_t offered, uint32_t* accepted) {
    if (int result = stepUntilReady(ctx, ctx.writeCurrent)) return result;
    if (int result = flushQueue(ctx)) return result;
    uint8_t type = usesSsl2(ctx) ? contentSsl2 : contentApplicationData;
    uint16_t version = usesSsl2(ctx) ? kRecordVersion2 : uint16_t(ctx.protocolVersion);
    while (*accepted < offered) {
        uint32_t piece = offered - *accepted;
        if (piece > kMaxApplicationPiece) piece = kMaxApplicationPiece;
        if (int result = queueRecord(ctx, type, version, piece, data + *accepted)) return result;
        *accepted += piece;
    }
    // This can return errWouldBlock with everything accepted: the records are queued, and the
    // caller must go by the accepted count and not offer those bytes again.
    return flushQueue(ctx);
}

}  // namespace

int runHandshake(SslContext& ctx) {
    if (int result = closedResult(ctx)) return result;
    int result = 0;
    while (result == 0 && !(ctx.readCurrent.ready && ctx.writeCurrent.ready)) {
        result = handshakeStep(ctx);
        if (result == 0) result = closedResult(ctx);
    }
    return settle(ctx, result);
}

int readData(SslContext& ctx, uint8_t* buffer, uint32_t* length) {
    // The length is zeroed before the state check, so a refused call reports no bytes.
    uint32_t wanted = *length;
    *length = 0;
    if (int result = closedResult(ctx)) return result;
    return settle(ctx, readInto(ctx, buffer, wanted, length));
}

int writeData(SslContext& ctx, const uint8_t* data, uint32_t* length) {
    uint32_t offered = *length;
    *length = 0;
    if (int result = closedResult(ctx)) return result;
    return settle(ctx, writeFrom(ctx, data, offered, length));
}
