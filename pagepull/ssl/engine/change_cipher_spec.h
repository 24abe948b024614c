#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// A received change cipher spec: the single byte 1, and derived keys waiting in the pending
// read state, which becomes current.
int processChangeCipherSpec(SslContext& ctx, const uint8_t* body, uint32_t length);

// Queues a change cipher spec and makes the pending write state current.
int sendChangeCipherSpec(SslContext& ctx);
