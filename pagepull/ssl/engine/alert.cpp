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
    failSession(ctx, code);
    if (!usesSsl2(ctx) && queueAlert(ctx, alertFatal, description) == 0) flushQueue(ctx);
    return code;
}

uint8_t alertForParseFailure(int code) {
    if (code == errProtocol) return alertIllegalParameter;
    if (code == errNegotiation) return alertHandshakeFailure;
    return alertCloseNotify;
}

int queueAlert(SslContext& ctx, uint8_t level, uint8_t description) {
    const uint8_t body[2] = {level, description};
    return queueRecord(ctx, contentAlert, kRecordVersion3, sizeof body, body);
}
