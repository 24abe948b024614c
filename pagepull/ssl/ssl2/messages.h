#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"

// SSL 2.0 handshake messages: one per record, a type byte and then the body.
enum Ssl2MessageType : uint8_t {
    msg2Error = 0,
    msg2ClientHello = 1,
    msg2ClientMasterKey = 2,
    msg2ClientFinished = 3,
    msg2ServerHello = 4,
    msg2ServerVerify = 5,
    msg2ServerFinished = 6,
    msg2RequestCertificate = 7,
    msg2ClientCertificate = 8,
};

enum Ssl2ErrorCode : uint16_t {
    error2NoCipher = 1,
    error2NoCertificate = 2,
};

constexpr uint16_t kSsl2Version = 0x0002;
constexpr uint32_t kSsl2ChallengeLength = 16;
constexpr uint32_t kSsl2ConnectionIdLength = 16;
constexpr uint32_t kSsl2SessionIdLength = 16;
constexpr uint32_t kSsl2MaxIdLength = 32;  // connection IDs, challenges, session IDs

// Type and body of a record's content; errProtocol for an empty body or an unknown type.
int splitMessage2(ByteRange content, uint8_t* type, ByteRange* body);

// Messages that are a type byte and one value: CLIENT-FINISHED (connection ID), SERVER-VERIFY
// (challenge), SERVER-FINISHED (session ID). `out` takes 1 + value.length bytes.
uint32_t writeTagged2(uint8_t type, ByteRange value, uint8_t* out);

// ERROR: type 0 and the code.
constexpr uint32_t kError2Length = 3;
void writeError2(uint16_t code, uint8_t out[kError2Length]);

// errProtocol unless the body holds exactly `expected` (SERVER-VERIFY, CLIENT-FINISHED).
int checkEcho2(ByteRange body, ByteRange expected);

// SERVER-FINISHED: the new session ID, at most 32 bytes.
int decodeServerFinished2(ByteRange body, ByteRange* sessionId);
