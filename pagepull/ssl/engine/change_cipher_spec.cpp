/*
 * Switches a direction of the connection to its newly derived keys, on receipt or on sending.
 */
#include "pagepull/ssl/engine/change_cipher_spec.h"

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/ssl_result.h"

int processChangeCipherSpec(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // The length test comes first, so body[0] is not read from an empty record.
    if (length != 1 || body[0] != 1 || !ctx.readPending.keysDerived) {
        return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    }
    installPending(ctx, ctx.readCurrent, ctx.readPending);
    return 0;
}

int sendChangeCipherSpec(SslContext& ctx) {
    const uint8_t body = 1;
    if (int result = queueRecord(ctx, contentChangeCipherSpec, kRecordVersion3, 1, &body)) {
        return result;
    }
    // Only after queueing, so that the message itself still goes out under the old write state.
    installPending(ctx, ctx.writeCurrent, ctx.writePending);
    return 0;
}
