/*
 * Turns plaintext into finished SSL 2.0 or 3.0 records and sends them through the write hook.
 * Queueing adds the MAC, encrypts and links the record into the context's list; flushing works
 * from the head and resumes a partly written record where the transport stopped. The cipher
 * context and sequence number are used at queue time, so records must leave in the order they were
 * queued.
 */
#include <cstring>

#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

void append(SslContext& ctx, QueuedRecord* record) {
    if (ctx.queueTail == nullptr) {
        ctx.queueHead = record;
    } else {
        ctx.queueTail->next = record;
    }
    ctx.queueTail = record;
}

int newRecord(SslContext& ctx, uint32_t size, QueuedRecord** record) {
    if (int result = allocObject(ctx, record)) return result;
    if (int result = allocBuffer(ctx, (*record)->bytes, size)) {
        freeObject(ctx, *record);
        return result;
    }
    return 0;
}

int queueRecord3(SslContext& ctx, uint8_t type, uint16_t version, uint32_t length,
                 const uint8_t* content) {
    CipherState& state = ctx.writeCurrent;
    uint32_t macSize = state.hash->digestSize, block = state.cipher->blockSize;
    uint32_t total = length + macSize, padding = 0;
    if (block > 0) {
        // The count excludes its own length byte and ranges from 0 to block - 1. With block 8, 10
        // bytes of content and a 20-byte MAC, total is 30, padding 1 and the final total 32.
        padding = block - total % block - 1;
        total += padding + 1;
    }
    if (total > kMaxRecordLength) return errProtocol;
    QueuedRecord* record;
    if (int result = newRecord(ctx, 5 + total, &record)) return result;
    uint8_t* out = record->bytes.pointer;
    out[0] = type;
    out[1] = uint8_t(version >> 8);
    out[2] = uint8_t(version);
    out[3] = uint8_t(total >> 8);
    out[4] = uint8_t(total);
    if (length > 0) std::memcpy(out + 5, content, length);
    computeMac3(*state.hash, state.macSecret, state.sequenceHigh, state.sequenceLow, type, length,
                content, out + 5 + length);
    // Writes the padding and its length byte together, all holding the count: padding 1 gives the
    // two bytes 1, 1.
    if (block > 0) std::memset(out + 5 + length + macSize, int(padding), padding + 1);
    state.cipher->encrypt(state.cipherContext, total, out + 5, out + 5);
    append(ctx, record);
    // Comes after the MAC has used the current number and only on success, so a refused record
    // uses none up.
    advanceSequence(state);
    return 0;
}

int queueRecord2(SslContext& ctx, uint32_t length, const uint8_t* content) {
    CipherState& state = ctx.writeCurrent;
    uint32_t macSize = state.hash->digestSize, block = state.cipher->blockSize;
    // The outer remainder turns a full block of padding into none: with block 8 and a 16-byte MAC,
    // 10 bytes of content need 6, while 8 bytes need 0.
    uint32_t padding = block > 0 ? (block - (length + macSize) % block) % block : 0;
    uint32_t total = macSize + length + padding;
    uint32_t headerLength = padding > 0 ? 3 : 2;
    if (total > (padding > 0 ? 0x3FFFu : 0x7FFFu)) return errProtocol;
    QueuedRecord* record;
    if (int result = newRecord(ctx, headerLength + total, &record)) return result;
    uint8_t* out = record->bytes.pointer;
    // The top bit marks the two-byte header, leaving 15 bits for the length; the three-byte form
    // keeps 14. A total of 32 starts 80 20 unpadded, or 00 20 06 with 6 bytes of padding.
    out[0] = uint8_t(total >> 8) | (padding > 0 ? 0 : 0x80);
    out[1] = uint8_t(total);
    if (padding > 0) out[2] = uint8_t(padding);
    uint8_t* body = out + headerLength;
    if (length > 0) std::memcpy(body + macSize, content, length);
    if (padding > 0) std::memset(body + macSize + length, int(padding), padding);
    // The MAC goes in front of the content and covers the padding, which therefore has to be
    // filled in first.
    computeMac2(*state.hash, state.macSecret, state.cipher->keySize, body + macSize,
                length + padding, state.sequenceLow, body);
    state.cipher->encrypt(state.cipherContext, total, body, body);
    append(ctx, record);
    advanceSequence(state);
    return 0;
}

// Small records waiting behind an untouched head join it, so that a flight of handshake records
// leaves in one transport write (a write per record stalls on delayed acknowledgements).
constexpr uint32_t kJoinLimit = 16384;

int joinSmallRecords(SslContext& ctx) {
    QueuedRecord* head = ctx.queueHead;
    // Joining stops before the sum passes the limit: 6000 and 6000 become 12000, and a further
    // 5000 waits.
    while (head->written == 0 && head->next != nullptr &&
           head->bytes.length + head->next->bytes.length <= kJoinLimit) {
        QueuedRecord* next = head->next;
        uint32_t held = head->bytes.length;
        if (int result = resizeBuffer(ctx, head->bytes, held + next->bytes.length)) return result;
        std::memcpy(head->bytes.pointer + held, next->bytes.pointer, next->bytes.length);
        head->next = next->next;
        // Without this, append would link the next record onto the freed one.
        if (ctx.queueTail == next) ctx.queueTail = head;
        freeBuffer(ctx, next->bytes);
        freeObject(ctx, next);
    }
    return 0;
}

}  // namespace

int queueRecord(SslContext& ctx, uint8_t type, uint16_t version, uint32_t length,
                const uint8_t* content) {
    if (version == kRecordVersion2) return queueRecord2(ctx, length, content);
    return queueRecord3(ctx, type, version, length, content);
}

int flushQueue(SslContext& ctx) {
    while (QueuedRecord* record = ctx.queueHead) {
        if (int result = joinSmallRecords(ctx)) return result;
        uint32_t asked = record->bytes.length - record->written, sent = 0;
        int result =
            ctx.writeHook(asked, record->bytes.pointer + record->written, &sent, ctx.userData);
        if (result == 0) sent = asked;
        // On failure the bytes the hook reports are counted, capped so that written never passes
        // the length. If 400 of 1000 went out, the next flush starts with the remaining 600.
        record->written += sent < asked ? sent : asked;
        if (result != 0) return result;
        ctx.queueHead = record->next;
        if (ctx.queueHead == nullptr) ctx.queueTail = nullptr;
        freeBuffer(ctx, record->bytes);
        freeObject(ctx, record);
    }
    return 0;
}

void freeQueue(SslContext& ctx) {
    while (QueuedRecord* record = ctx.queueHead) {
        ctx.queueHead = record->next;
        freeBuffer(ctx, record->bytes);
        freeObject(ctx, record);
    }
    ctx.queueTail = nullptr;
}
