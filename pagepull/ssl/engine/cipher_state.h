#pragma once

#include "pagepull/ssl/engine/ssl_context.h"

// Null hash and cipher, sequence 0, not ready, no derived keys; frees a cipher context.
void clearCipherState(SslContext& ctx, CipherState& state);

// The pending state becomes current, its ready flag cleared; the state it replaces is freed and
// the pending state emptied.
void installPending(SslContext& ctx, CipherState& current, CipherState& pending);

// 64-bit increment over the two words.
inline void advanceSequence(CipherState& state) {
    if (++state.sequenceLow == 0) ++state.sequenceHigh;
}
