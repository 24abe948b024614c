#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// Frames the messages of one SSL 3.0 handshake record, completing a message left over from
// earlier records, and hands each complete one to the state table.
int processHandshakeRecord(SslContext& ctx, const uint8_t* content, uint32_t length);
