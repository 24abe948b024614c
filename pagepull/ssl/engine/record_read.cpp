/*
 * Reads one record at a time from the transport, decrypts it in place, checks its MAC and hands
 * out its content. readRecord calls readOneRecord, which chooses SSL 2.0 or 3.0 framing from the
 * version setting or the first byte. The framing functions collect bytes with fill and finish in
 * handOver. Progress lives in ctx.receiveCount, so a read that would block is retried by calling
 * readRecord again: the header is parsed afresh from the buffered bytes, and decryption starts
 * once the whole record is there.
 */
#include <cstring>
#include <string>

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Reads until the receive buffer holds `want` bytes of the current record.
int fill(SslContext& ctx, uint32_t want) {
    // The resize can move the buffer, so pointers taken before a call to fill must be taken again
    // after it.
    if (ctx.receiveBuffer.length < want) {
        if (int result = resizeBuffer(ctx, ctx.receiveBuffer, want)) return result;
    }
    while (ctx.receiveCount < want) {
        uint32_t asked = want - ctx.receiveCount, received = 0;
        int result = ctx.readHook(asked, ctx.receiveBuffer.pointer + ctx.receiveCount, &received,
                                  ctx.userData);
        // By the hook contract a return of 0 means all the bytes asked for were moved, so the
        // hook's own count matters only on failure. Clamping it keeps receiveCount from passing
        // want.
        if (result == 0) received = asked;
        ctx.receiveCount += received < asked ? received : asked;
        if (result != 0) return result;
    }
    return 0;
}

const char* peerName(const SslContext& ctx) {
    return ctx.protocolSide == sideServer ? "client" : "server";
}

std::string macFailure(const SslContext& ctx) {
    return std::string("a record from the ") + peerName(ctx) +
           " failed its integrity check (bad MAC)";
}

// Relies on the SSL 3.0 content types being consecutive numbers, 20 to 23.
bool isSsl3Type(uint8_t type) {
    return type >= contentChangeCipherSpec && type <= contentApplicationData;
}

// Runs after the MAC check, because the MAC covers the sequence number before it advances.
// Clearing receiveCount makes the next fill start a new record; the caller has to free
// record->content.
int handOver(SslContext& ctx, ReceivedRecord* record, uint8_t type, uint16_t version,
             const uint8_t* content, uint32_t length) {
    advanceSequence(ctx.readCurrent);
    record->type = type;
    record->version = version;
    int result = copyToBuffer(ctx, record->content, content, length);
    ctx.receiveCount = 0;
    return result;
}

// A blocked transport is no failure: it passes through without an alert, so the session stays
// usable for a retry.
int transportFailure3(SslContext& ctx, int result) {
    return result == errWouldBlock ? result : failWithAlert(ctx, alertCloseNotify, result);
}

int readRecord3(SslContext& ctx, ReceivedRecord* record) {
    if (int result = fill(ctx, 5)) return transportFailure3(ctx, result);
    const uint8_t* header = ctx.receiveBuffer.pointer;
    if (!isSsl3Type(header[0])) return errProtocol;
    uint32_t length = uint32_t(header[3]) << 8 | header[4];
    // Checked before the second fill, so the length a peer claims cannot grow the buffer beyond
    // the limit.
    if (length > kMaxRecordLength) return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    if (int result = fill(ctx, length + 5)) return transportFailure3(ctx, result);
    uint8_t* body = ctx.receiveBuffer.pointer + 5;
    CipherState& state = ctx.readCurrent;
    state.cipher->decrypt(state.cipherContext, length, body, body);
    uint32_t macSize = state.hash->digestSize, block = state.cipher->blockSize;
    if (block > 0) {
        // The minimum length is tested before the last byte is read, so an empty body never
        // indexes body[-1]. It also leaves room for the MAC after the largest padding. With 8-byte
        // blocks and a 20-byte MAC, a length of 32 ending in 3 loses 4 bytes, which leaves 28: 8
        // of content and 20 of MAC.
        if (length % block != 0 || length < macSize + block || body[length - 1] >= block) {
            return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
        }
        length -= body[length - 1] + 1u;
    }
    // Matters for ciphers without blocks, which skip the test above; without it the subtraction
    // below would wrap.
    if (length < macSize) return failWithAlert(ctx, alertBadRecordMac, errProtocol);
    uint32_t contentLength = length - macSize;
    if (macSize > 0) {
        uint8_t mac[kMaxDigest];
        computeMac3(*state.hash, state.macSecret, state.sequenceHigh, state.sequenceLow,
                    ctx.receiveBuffer.pointer[0], contentLength, body, mac);
        if (!digestsEqual(mac, body + contentLength, macSize)) {
            return failWithAlert(ctx, alertBadRecordMac, failBecause(errProtocol, macFailure(ctx)));
        }
    }
    // Taken again because the second fill may have moved the buffer.
    header = ctx.receiveBuffer.pointer;
    return handOver(ctx, record, header[0], uint16_t(header[1] << 8 | header[2]), body,
                    contentLength);
}

// SSL 2.0 failures send no alert.
int readRecord2(SslContext& ctx, ReceivedRecord* record) {
    if (ctx.protocolVersion == protoSsl3) {
        return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    }
    if (ctx.protocolVersion == protoSsl3Strict) return errProtocol;
    // Noted before fill changes the count: an I/O failure with no byte of a record received counts
    // as the peer closing, while one inside a record stays an error.
    bool nothingYet = ctx.receiveCount == 0;
    if (int result = fill(ctx, 2)) {
        return result == errIo && nothingYet ? errClosedGracefully : result;
    }
    uint8_t first = ctx.receiveBuffer.pointer[0];
    uint32_t headerLength = 2, length, padding = 0;
    // A set top bit means a two-byte header with a 15-bit length: 0x80 0x2E gives 46. Otherwise
    // the header has three bytes, with a 14-bit length and the padding count last.
    if (first & 0x80) {
        length = uint32_t(first & 0x7F) << 8 | ctx.receiveBuffer.pointer[1];
    } else if (first & 0x40) {
        return errProtocol;
    } else {
        headerLength = 3;
        if (int result = fill(ctx, 3)) return result;
        length = uint32_t(first & 0x3F) << 8 | ctx.receiveBuffer.pointer[1];
        padding = ctx.receiveBuffer.pointer[2];
    }
    if (int result = fill(ctx, headerLength + length)) return result;
    uint8_t* body = ctx.receiveBuffer.pointer + headerLength;
    CipherState& state = ctx.readCurrent;
    uint32_t macSize = state.hash->digestSize, block = state.cipher->blockSize;
    if (block > 0 && length % block != 0) return errProtocol;
    state.cipher->decrypt(state.cipherContext, length, body, body);
    // The first test keeps the subtraction from wrapping. With length 40, a 16-byte MAC and
    // padding 5, the content is 19 bytes.
    if (length < macSize || padding > length - macSize) return errProtocol;
    if (macSize > 0) {
        uint8_t mac[kMaxDigest];
        // Here the MAC comes before the content and covers the padding too, so the padding is
        // taken off only in handOver.
        computeMac2(*state.hash, state.macSecret, state.cipher->keySize, body + macSize,
                    length - macSize, state.sequenceLow, mac);
        if (!digestsEqual(mac, body, macSize)) return failBecause(errProtocol, macFailure(ctx));
    }
    return handOver(ctx, record, contentSsl2, 0, body + macSize, length - macSize - padding);
}

int readOneRecord(SslContext& ctx, ReceivedRecord* record) {
    if (ctx.receiveBuffer.pointer == nullptr) {
        if (int result = allocBuffer(ctx, ctx.receiveBuffer, kReceiveBufferInitial)) return result;
    }
    bool sniff = ctx.protocolVersion == protoAny || ctx.protocolVersion == protoSsl3Hello2;
    if (sniff) {
        // The byte looked at stays in the buffer and is counted, so the chosen framing function
        // still sees the record from its start.
        if (int result = fill(ctx, 1)) return transportFailure3(ctx, result);
        if (!isSsl3Type(ctx.receiveBuffer.pointer[0])) return readRecord2(ctx, record);
    }
    if (ctx.protocolVersion == protoSsl2) return readRecord2(ctx, record);
    return readRecord3(ctx, record);
}

}  // namespace

// Empty records cost the peer nothing and carry nothing: a long run of them is a stall. Any
// record but an alert ends a run of warning alerts.
int readRecord(SslContext& ctx, ReceivedRecord* record) {
    *record = ReceivedRecord{};
    if (int result = readOneRecord(ctx, record)) return result;
    if (record->type != contentAlert) ctx.warningAlerts = 0;
    if (record->content.length > 0) {
        ctx.emptyRecords = 0;
        return 0;
    }
    // Up to the limit an empty record is returned as a success, so callers must cope with
    // zero-length content.
    if (++ctx.emptyRecords <= kMaxEmptyRecords) return 0;
    freeBuffer(ctx, record->content);
    std::string reason = std::string("the ") + peerName(ctx) + " sent more than " +
                         std::to_string(kMaxEmptyRecords) + " empty records in a row";
    return failWithAlert(ctx, alertUnexpectedMessage, failBecause(errProtocol, reason));
}
