#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The MD5 and SHA-1 of the SSL 3.0 handshake messages, which an SSL 2.0-format hello offering
// SSL 3.0 also enters.
void resetHandshakeHashes(SslContext& ctx);
void hashHandshakeMessage(SslContext& ctx, const uint8_t* message, uint32_t length);
