#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// The session driven from outside, once the context is set up (engine/engine.h).

// Handshake steps until both directions are ready.
int runHandshake(SslContext& ctx);
// *length bytes wanted in, delivered out: returns when the buffer is full, the peer closed
// (errClosedGracefully) or a failure occurred.
int readData(SslContext& ctx, uint8_t* buffer, uint32_t* length);
// *length bytes offered in, accepted out.
int writeData(SslContext& ctx, const uint8_t* data, uint32_t* length);
