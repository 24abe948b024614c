/*
 * Resets a direction's cipher state, or replaces it with the pending one.
 */
#include "pagepull/ssl/engine/cipher_state.h"

#include "pagepull/ssl/crypto/wipe.h"

void clearCipherState(SslContext& ctx, CipherState& state) {
    if (state.cipher != nullptr && state.cipherContext.pointer != nullptr) {
        state.cipher->free(ctx, &state.cipherContext);
    }
    secureWipeObject(state);
    // The wipe clears these pointers too; the null kinds keep calls through them valid.
    state.hash = &kHashNull;
    state.cipher = &kCipherNull;
}

void installPending(SslContext& ctx, CipherState& current, CipherState& pending) {
    clearCipherState(ctx, current);
    current = pending;
    current.ready = 0;
    current.keysDerived = 0;
    // Wiped without freeing, because current now owns the cipher context.
    secureWipeObject(pending);
    pending.hash = &kHashNull;
    pending.cipher = &kCipherNull;
}
