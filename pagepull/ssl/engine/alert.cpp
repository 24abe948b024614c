/*
 * Ends sessions that have failed and tells the peer why. failWithAlert relies on failSession to
 * mark the context and drop the cached session, then builds the alert with queueAlert and flushes
 * the queue. Both hand the caller's code back, so an error path can return their result directly.
 */
#include "pagepull/ssl/engine/alert.h"

#include "pagepull/ssl/engine/record.h"
#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/ssl_result.h"

int failSession(SslContext& ctx, int code) {
    ctx.state = stateFailed;
    deleteCachedSession(ctx);
    return code;
}

int failWithAlert(SslContext& ctx, uint8_t description, int code) {
    if (ctx.state == stateFailed) return code;
    // The state is set before anything is sent, so another failWithAlert call on this context,
    // even one made while the alert is being written, stops at the check above.
    failSession(ctx, code);
    // A failure to queue or write the alert is dropped, since the caller needs the code that ended
    // the session.
    if (!usesSsl2(ctx) && queueAlert(ctx, alertFatal, description) == 0) flushQueue(ctx);
    return code;
}

uint8_t alertForParseFailure(int code) {
    if (code == errProtocol) return alertIllegalParameter;
    if (code == errNegotiation) return alertHandshakeFailure;
    return alertCloseNotify;
}

int queueAlert(SslContext& ctx, uint8_t level, uint8_t description) {
    // On the wire the level comes before the description. The record version is fixed at 3.0, so
    // SSL 2.0 sessions must be kept out by the caller, as failWithAlert does.
    const uint8_t body[2] = {level, description};
    return queueRecord(ctx, contentAlert, kRecordVersion3, sizeof body, body);
}

const char* alertName(uint8_t description) {
    // Covers more numbers than AlertDescription lists. The names are string literals, so callers
    // must not free them.
    switch (description) {
        case 0:
            return "close_notify";
        case 10:
            return "unexpected_message";
        case 20:
            return "bad_record_mac";
        case 21:
            return "decryption_failed";
        case 22:
            return "record_overflow";
        case 30:
            return "decompression_failure";
        case 40:
            return "handshake_failure";
        case 41:
            return "no_certificate";
        case 42:
            return "bad_certificate";
        case 43:
            return "unsupported_certificate";
        case 44:
            return "certificate_revoked";
        case 45:
            return "certificate_expired";
        case 46:
            return "certificate_unknown";
        case 47:
            return "illegal_parameter";
        case 48:
            return "unknown_ca";
        case 49:
            return "access_denied";
        case 50:
            return "decode_error";
        case 51:
            return "decrypt_error";
        case 60:
            return "export_restriction";
        case 70:
            return "protocol_version";
        case 71:
            return "insufficient_security";
        case 80:
            return "internal_error";
        case 86:
            return "inappropriate_fallback";
        case 90:
            return "user_canceled";
        case 100:
            return "no_renegotiation";
        case 110:
            return "unsupported_extension";
        case 112:
            return "unrecognized_name";
        default:
            return "unknown";
    }
}
