#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

enum ContentType : uint8_t {
    contentSsl2 = 0,  // every SSL 2.0 record
    contentChangeCipherSpec = 20,
    contentAlert = 21,
    contentHandshake = 22,
    contentApplicationData = 23,
};

constexpr uint32_t kMaxRecordLength = 18432;  // 2^14 + 2048
constexpr uint32_t kMaxEmptyRecords = 32;     // in a row; one more fails the session
constexpr uint32_t kMaxWarningAlerts = 5;     // in a row, with no other record between
constexpr uint16_t kRecordVersion3 = 0x0300;
constexpr uint16_t kRecordVersion2 = 2;  // selects the SSL 2.0 format in queueRecord

struct ReceivedRecord {
    uint8_t type;
    uint16_t version;  // as received, not checked; 0 for SSL 2.0
    BufferRecord content;
};

// One record from the transport, decrypted and checked. Bytes of an unfinished record are kept
// in the context, so errWouldBlock loses nothing; call again to go on. More than
// kMaxEmptyRecords empty records in a row fail the session.
int readRecord(SslContext& ctx, ReceivedRecord* record);

// MACs, pads, encrypts and appends one record to the queue under the current write state.
int queueRecord(SslContext& ctx, uint8_t type, uint16_t version, uint32_t length,
                const uint8_t* content);

// Writes the queue out in order; the progress made survives a failure.
int flushQueue(SslContext& ctx);
void freeQueue(SslContext& ctx);
