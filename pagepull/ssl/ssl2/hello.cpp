/*
 * Writes and reads the two SSL 2.0 hello messages, each a fixed head with three lengths followed
 * by three variable parts. The writers put the type byte first and need a buffer of the size the
 * matching length function gives. The decoders get the body after that byte, check the lengths
 * against it and return ranges that point into it.
 */
#include "pagepull/ssl/ssl2/hello.h"

#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl2/wire.h"
#include "pagepull/ssl/ssl_result.h"

uint32_t clientHello2Length(const Ssl2ClientHello& hello) {
    return kClientHello2Fixed + hello.cipherSpecs.length + hello.sessionId.length +
           hello.challenge.length;
}

void writeClientHello2(const Ssl2ClientHello& hello, uint8_t* out) {
    uint8_t* p = out;
    *p++ = msg2ClientHello;
    p = put16(p, hello.version);
    p = put16(p, hello.cipherSpecs.length);
    p = put16(p, hello.sessionId.length);
    p = put16(p, hello.challenge.length);
    p = putBytes(p, hello.cipherSpecs);
    p = putBytes(p, hello.sessionId);
    putBytes(p, hello.challenge);
}

int decodeClientHello2(ByteRange body, Ssl2ClientHello* hello) {
    const uint32_t fixed = kClientHello2Fixed - 1;
    // The head takes 8 bytes here and the challenge at least 16, so one 3-byte spec gives 27, the
    // shortest body that passes.
    if (body.length <= 26) return errProtocol;
    const uint8_t* b = body.data;
    uint32_t specs = get16(b + 2), session = get16(b + 4), challenge = get16(b + 6);
    if (specs % 3 != 0 || (session != 0 && session != kSsl2SessionIdLength)) return errProtocol;
    if (challenge < kSsl2ChallengeLength || challenge > kSsl2MaxIdLength) return errProtocol;
    // Specs of 9, a session ID of 16 and a challenge of 16 need exactly 8 + 9 + 16 + 16 = 49
    // bytes. Three 16-bit lengths cannot overflow the sum.
    if (body.length != fixed + specs + session + challenge) return errProtocol;
    hello->version = get16(b);
    hello->cipherSpecs = {specs, b + fixed};
    hello->sessionId = {session, b + fixed + specs};
    hello->challenge = {challenge, b + fixed + specs + session};
    return 0;
}

uint32_t serverHello2Length(const Ssl2ServerHello& hello) {
    return kServerHello2Fixed + hello.certificate.length + hello.cipherSpecs.length +
           hello.connectionId.length;
}

void writeServerHello2(const Ssl2ServerHello& hello, uint8_t* out) {
    uint8_t* p = out;
    *p++ = msg2ServerHello;
    *p++ = hello.sessionIdHit;
    *p++ = hello.certificateType;
    p = put16(p, hello.version);
    p = put16(p, hello.certificate.length);
    p = put16(p, hello.cipherSpecs.length);
    p = put16(p, hello.connectionId.length);
    p = putBytes(p, hello.certificate);
    p = putBytes(p, hello.cipherSpecs);
    putBytes(p, hello.connectionId);
}

int decodeServerHello2(ByteRange body, Ssl2ServerHello* hello) {
    // Without the type byte the head is 10 bytes: hit, certificate type, version and three
    // lengths.
    const uint32_t fixed = kServerHello2Fixed - 1;
    if (body.length < fixed) return errProtocol;
    const uint8_t* b = body.data;
    uint32_t certificate = get16(b + 4), specs = get16(b + 6), connection = get16(b + 8);
    if (get16(b + 2) != kSsl2Version) return errProtocol;
    if (connection < kSsl2ConnectionIdLength || connection > kSsl2MaxIdLength) return errProtocol;
    if (specs % 3 != 0 || body.length != fixed + certificate + specs + connection) {
        return errProtocol;
    }
    hello->sessionIdHit = b[0];
    hello->certificateType = b[1];
    hello->version = kSsl2Version;
    hello->certificate = {certificate, b + fixed};
    hello->cipherSpecs = {specs, b + fixed + certificate};
    hello->connectionId = {connection, b + fixed + certificate + specs};
    // On a hit the certificate type is not examined. The fields are already filled in when either
    // check fails, so only the result tells whether they may be used.
    if (hello->sessionIdHit) return certificate == 0 && specs == 0 ? 0 : errProtocol;
    return hello->certificateType == kSsl2X509Certificate ? 0 : errNegotiation;
}
