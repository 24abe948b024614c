/*
 * Frames and checks SSL 2.0 message bodies without touching any connection state. Decoded ranges
 * point into the caller's bytes instead of copying them, so the input must outlive the results.
 */
#include "pagepull/ssl/ssl2/messages.h"

#include <cstring>

#include "pagepull/ssl/ssl2/wire.h"
#include "pagepull/ssl/ssl_result.h"

int splitMessage2(ByteRange content, uint8_t* type, ByteRange* body) {
    // A type byte without a body fails too. The known types run from 0 to 8 without gaps, so one
    // upper bound is enough.
    if (content.length < 2 || content.data[0] > msg2ClientCertificate) return errProtocol;
    *type = content.data[0];
    *body = {content.length - 1, content.data + 1};
    return 0;
}

uint32_t writeTagged2(uint8_t type, ByteRange value, uint8_t* out) {
    out[0] = type;
    putBytes(out + 1, value);
    return 1 + value.length;
}

void writeError2(uint16_t code, uint8_t out[kError2Length]) {
    out[0] = msg2Error;
    put16(out + 1, code);
}

int checkEcho2(ByteRange body, ByteRange expected) {
    if (body.length != expected.length) return errProtocol;
    // An empty range may hold a null pointer, which memcmp must not get even for zero bytes.
    if (body.length == 0) return 0;
    return std::memcmp(body.data, expected.data, body.length) == 0 ? 0 : errProtocol;
}

int decodeServerFinished2(ByteRange body, ByteRange* sessionId) {
    if (body.length > kSsl2MaxIdLength) return errProtocol;
    *sessionId = body;
    return 0;
}
