#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// What the client and server steps of SSL 2.0 share.

// Key material from the master key, challenge and connection ID; both directions switch to
// the current suite's keys at once.
int deriveKeys2(SslContext& ctx);

// One message in one SSL 2.0 record.
int queueMessage2(SslContext& ctx, const uint8_t* message, uint32_t length);
// A type byte and one value of at most 32 bytes.
int queueTagged2(SslContext& ctx, uint8_t type, const uint8_t* value, uint32_t length);

// Sends an ERROR with `code` at once (a failed session writes nothing more) and returns
// failure.
int refuse2(SslContext& ctx, uint16_t code, int failure);

// Both directions ready; the session goes into the cache.
int finishHandshake2(SslContext& ctx);
