#pragma once

#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/engine/ssl_context.h"

// One step: start a fresh session, write the queue out, read one record and dispatch it.
int handshakeStep(SslContext& ctx);

// A record that is not application data, by content type.
int dispatchRecord(SslContext& ctx, const ReceivedRecord& record);

// One SSL 2.0 handshake message: the type byte and a body of at least one byte.
int processMessage2(SslContext& ctx, const uint8_t* content, uint32_t length);
