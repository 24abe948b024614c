/*
 * Acts on alerts from the peer, each a level byte and a description byte. processAlert walks the
 * pairs and takeAlert decides whether one ends the session, closes it, answers a certificate
 * request or is ignored. A close is reported through ctx.state with result 0, so callers have to
 * look at the state as well.
 */
#include "pagepull/ssl/handshake/received_alert.h"

#include <string>

#include "pagepull/ssl/engine/alert.h"
#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/handshake/state_table.h"
#include "pagepull/ssl/ssl_result.h"

namespace {

// Names the alert as the reason before failing the session, so the text survives the errors that
// follow.
int failOnAlert(SslContext& ctx, uint8_t level, uint8_t description) {
    std::string reason = ctx.protocolSide == sideServer ? "the client" : "the server";
    reason += level == alertFatal ? " sent the fatal alert " : " sent the alert ";
    reason += std::string(alertName(description)) + " (" + std::to_string(description) + ")";
    // In answer to the hello it mostly means nothing offered suits the server.
    bool helloSent = ctx.state == stateHello3Sent || ctx.state == stateHello2CompatSent ||
                     ctx.state == stateHello2Sent;
    if (ctx.protocolSide == sideClient && helloSent && description == alertHandshakeFailure) {
        reason += " to a hello offering only " + enabledSuiteNames(ctx.disabledSuites);
    }
    return failSession(ctx, failBecause(errFatalAlert, reason));
}

int takeAlert(SslContext& ctx, uint8_t level, uint8_t description) {
    if (level == alertFatal) return failOnAlert(ctx, level, description);
    switch (description) {
        case alertCloseNotify:
            // The answering close_notify is a courtesy: if queueing or writing it fails, the
            // session still closes without an error.
            if (ctx.protocolVersion == protoSsl3 && queueAlert(ctx, alertWarning, 0) == 0) {
                flushQueue(ctx);
            }
            ctx.state = stateClosed;
            return 0;
        // These end the session even when the peer marks them as warnings.
        case alertUnexpectedMessage:
        case alertBadRecordMac:
        case alertDecompressionFailure:
        case alertHandshakeFailure:
        case alertIllegalParameter:
            return failOnAlert(ctx, level, description);
        case alertNoCertificate:
            // Outside that one state the alert is ignored, so it cannot skip a handshake step.
            return ctx.state == stateAwaitClientCertificate ? acceptNoCertificate(ctx) : 0;
        default:  // 42 to 46 complain about certificates; the rest mean nothing to us
            return 0;
    }
}

}  // namespace

int processAlert(SslContext& ctx, const uint8_t* body, uint32_t length) {
    // An alert split across two records is refused, not joined. An empty body passes and does
    // nothing.
    if (length % 2 != 0) return failWithAlert(ctx, alertIllegalParameter, errProtocol);
    // Alerts that follow a close_notify in the same record are not looked at.
    for (uint32_t i = 0; i < length && ctx.state != stateClosed; i += 2) {
        if (int result = takeAlert(ctx, body[i], body[i + 1])) return result;
        // The alert that closes the session is not counted as a tolerated warning. The count runs
        // on across records, and readRecord resets it when a record of another type arrives.
        if (ctx.state == stateClosed || ctx.state == stateFailed) continue;
        // Warnings taken in their stride cost the peer nothing: a long run of them is a stall.
        if (++ctx.warningAlerts > kMaxWarningAlerts) {
            std::string reason =
                std::string("the ") + (ctx.protocolSide == sideServer ? "client" : "server") +
                " sent more than " + std::to_string(kMaxWarningAlerts) + " warning alerts in a row";
            return failWithAlert(ctx, alertUnexpectedMessage, failBecause(errProtocol, reason));
        }
    }
    return 0;
}
