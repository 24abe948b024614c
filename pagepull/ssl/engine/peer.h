#pragma once

#include <cstdint>

#include "pagepull/ssl/crypto/random.h"
#include "pagepull/ssl/engine/ssl_context.h"

// What both handshakes need from the engine's hooks.

// count bytes from the random hook.
int drawRandom(SslContext& ctx, uint8_t* out, uint32_t count);

// A generator of its own for padding bytes, seeded with 256 bytes from the random hook in
// 32-byte pieces.
int seedFreshGenerator(SslContext& ctx, RandomGenerator& generator);

// The certificate check hook over the peer chain, root first (an empty list for a suite without
// a server certificate). Without a hook nothing is trusted: errCertRejected.
int checkPeerCertificates(SslContext& ctx);
