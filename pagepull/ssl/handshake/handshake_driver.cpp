/*
 * Advances the handshake by one record per call and routes records by content type. handshakeStep
 * is repeated by its callers until the cipher states are ready; readInto also uses dispatchRecord
 * for records that arrive between application data.
 */
#include "pagepull/ssl/handshake/handshake_driver.h"

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/buffer.h"
#include "pagepull/ssl/engine/change_cipher_spec.h"
#include "pagepull/ssl/handshake/message_framing.h"
#include "pagepull/ssl/handshake/received_alert.h"
#include "pagepull/ssl/handshake/state_table.h"
#include "pagepull/ssl/ssl2/ssl2.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "pagepull/ssl/ssl_result.h"

int handshakeStep(SslContext& ctx) {
    if (ctx.state == stateNotStarted) {
        if (int result = startSession(ctx)) return failWithAlert(ctx, alertCloseNotify, result);
    }
    // Queued messages go out before the read, since the peer may be waiting for them before it
    // answers. If the write blocks, the step ends here and a later call resumes it.
    if (int result = flushQueue(ctx)) return result;
    ReceivedRecord record;
    if (int result = readRecord(ctx, &record)) return result;
    int result = dispatchRecord(ctx, record);
    // Freed whatever the result, so handlers must not keep pointers into the content.
    freeBuffer(ctx, record.content);
    return result;
}

int dispatchRecord(SslContext& ctx, const ReceivedRecord& record) {
    const uint8_t* body = record.content.pointer;
    uint32_t length = record.content.length;
    switch (record.type) {
        case contentHandshake:
            return processHandshakeRecord(ctx, body, length);
        case contentChangeCipherSpec:
            return processChangeCipherSpec(ctx, body, length);
        case contentAlert:
            return processAlert(ctx, body, length);
        case contentSsl2:
            return processMessage2(ctx, body, length);
        // Application data that arrives while handshakeStep is running ends up here and is
        // refused.
        default:
            return failWithAlert(ctx, alertUnexpectedMessage, errProtocol);
    }
}

int processMessage2(SslContext& ctx, const uint8_t* content, uint32_t length) {
    if (length < 2 || content[0] > msg2ClientCertificate) return failSession(ctx, errProtocol);
    return handleMessage(ctx, family2, content[0], content, length, 1);
}
