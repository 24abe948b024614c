#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

enum HandshakeType : uint8_t {
    hsHelloRequest = 0,
    hsClientHello = 1,
    hsServerHello = 2,
    hsCertificate = 11,
    hsServerKeyExchange = 12,
    hsCertificateRequest = 13,
    hsServerHelloDone = 14,
    hsCertificateVerify = 15,
    hsClientKeyExchange = 16,
    hsFinished = 20,
};

constexpr uint32_t kHandshakeHeader = 4;

// Frames the messages of one handshake record, completing a message left over from earlier
// records, and hands each complete one to the state table.
int processHandshakeRecord(SslContext& ctx, const uint8_t* content, uint32_t length);

// Adds the header, hashes the message and queues it in records of type 22.
int sendHandshakeMessage(SslContext& ctx, uint8_t type, const uint8_t* body, uint32_t length);

void resetHandshakeHashes(SslContext& ctx);
void hashHandshakeMessage(SslContext& ctx, const uint8_t* message, uint32_t length);

int sendClientHello3(SslContext& ctx);
int parseHelloRequest(SslContext& ctx, const uint8_t* body, uint32_t length);
