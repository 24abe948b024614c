// Until the SSL 2.0 handshake is built, every SSL 2.0 step refuses.

#include "pagepull/ssl/ssl2/ssl2.h"
#include "pagepull/ssl/ssl_result.h"

// No step here touches ctx, so a refusal leaves nothing to undo.
int sendClientHello2(SslContext&) {
    return errUnsupported;
}
int parseServerHello2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int parseServerVerify2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int parseServerFinished2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
// A peer's ERROR is a failure whatever code it carries, so the body goes unread and the result is
// errProtocol, not the errUnsupported of the other steps.
int parseError2(SslContext&, const uint8_t*, uint32_t) {
    return errProtocol;
}
int parseRequestCertificate2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int parseClientHello2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int parseClientMasterKey2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int parseClientFinished2(SslContext&, const uint8_t*, uint32_t) {
    return errUnsupported;
}
int sendServerHello2(SslContext&) {
    return errUnsupported;
}
