#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"
#include "pagepull/ssl/ssl2/messages.h"

// Builds and queues the SSL 2.0-format CLIENT-HELLO for the protocol setting (0, 2 or 100);
// the caller moves the state.
int sendClientHello2(SslContext& ctx);

// Parse steps of the state table; each gets the body after the type byte and sends its own
// answers (SSL 2.0 messages are not hashed).
int parseServerHello2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerVerify2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseServerFinished2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseError2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseRequestCertificate2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseClientHello2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseClientMasterKey2(SslContext& ctx, const uint8_t* body, uint32_t length);
int parseClientFinished2(SslContext& ctx, const uint8_t* body, uint32_t length);

// After a server's CLIENT-HELLO: SERVER-HELLO when SSL 2.0 was chosen.
int sendServerHello2(SslContext& ctx);
