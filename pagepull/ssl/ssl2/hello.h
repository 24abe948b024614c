#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"

// CLIENT-HELLO: the first message of every SSL 2.0-format hello, also when it offers 3.0.
struct Ssl2ClientHello {
    uint16_t version = 0;
    ByteRange cipherSpecs;  // 3 bytes each
    ByteRange sessionId;
    ByteRange challenge;
};

constexpr uint32_t kClientHello2Fixed = 9;  // type, version and three lengths

uint32_t clientHello2Length(const Ssl2ClientHello& hello);
void writeClientHello2(const Ssl2ClientHello& hello, uint8_t* out);

// The server's reading: specs in threes, a session ID of 0 or 16 bytes, a challenge of 16 to
// 32 bytes, nothing left over. errProtocol otherwise.
int decodeClientHello2(ByteRange body, Ssl2ClientHello* hello);

// SERVER-HELLO.
struct Ssl2ServerHello {
    uint8_t sessionIdHit = 0;
    uint8_t certificateType = 0;
    uint16_t version = 0;
    ByteRange certificate;
    ByteRange cipherSpecs;
    ByteRange connectionId;
};

constexpr uint8_t kSsl2X509Certificate = 1;
constexpr uint32_t kServerHello2Fixed = 11;

uint32_t serverHello2Length(const Ssl2ServerHello& hello);
void writeServerHello2(const Ssl2ServerHello& hello, uint8_t* out);

// The client's reading. Version other than 2, a connection ID outside 16 to 32 bytes, specs
// not in threes, a length that disagrees with the body, or a hit that carries a certificate
// or specs: errProtocol. Without a hit, a certificate type other than X.509: errNegotiation.
int decodeServerHello2(ByteRange body, Ssl2ServerHello* hello);
