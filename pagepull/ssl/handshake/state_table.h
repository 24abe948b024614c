#pragma once

#include <cstdint>

#include "pagepull/ssl/engine/ssl_context.h"

// Which handshake message each state accepts, what handles it, and where it leads: every
// transition of the handshake lives in state_table.cpp.
enum MessageFamily : uint8_t { family2 = 2, family3 = 3 };

using ParseStep = int (*)(SslContext& ctx, const uint8_t* body, uint32_t length);
using ReplyStep = int (*)(SslContext& ctx);

// One handshake message (header included; the body follows headerLength bytes) in its turn:
// refused unless the state allows it, parsed, hashed (SSL 3.0), answered, and the state moved.
// Failures end the session, with the alert the failure earns.
int handleMessage(SslContext& ctx, uint8_t family, uint8_t type, const uint8_t* message,
                  uint32_t messageLength, uint32_t headerLength);

// State 0: 3 for a server; 4 for a client, which fetches its cached session and sends a hello.
int startSession(SslContext& ctx);

// The hello the protocol setting asks for: 4 becomes 5, 6 or 16.
int sendClientHello(SslContext& ctx);

// Warning no_certificate from a client that was asked for its certificate (state 10).
int acceptNoCertificate(SslContext& ctx);
