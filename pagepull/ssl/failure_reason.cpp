/*
 * Keeps the first named cause of a failure and turns result codes into text. failBecause fills the
 * single process-wide slot, failureReason reads it, and clearFailureReason empties it so that a
 * later failure can be named.
 */
#include "pagepull/ssl/failure_reason.h"

#include "pagepull/ssl/ssl_result.h"

namespace {

// One run makes one connection at a time, so one slot serves the process.
struct NamedFailure {
    // 0 marks the slot as free, which is what failBecause tests.
    int code = 0;
    std::string reason;
};

NamedFailure& Named() {
    static NamedFailure named;
    return named;
}

// An unlisted code, 0 included, gives an empty string.
const char* describe(int code) {
    switch (code) {
        case errNoMemory:
            return "out of memory";
        case errUnsupported:
            return "the server chose or sent something this program does not support";
        case errOverflow:
            return "a certificate holds more elements than this program accepts";
        case errCrypto:
            return "a cryptographic operation failed";
        case errProtocol:
            return "the server sent a malformed or unexpected message";
        case errNegotiation:
            return "the server offers no cipher suite in common with this program";
        case errFatalAlert:
            return "the server sent a fatal alert";
        case errWouldBlock:
            return "the connection would block";
        case errIo:
            return "the connection failed";
        case errSessionNotFound:
            return "no session is cached for the server";
        case errClosedGracefully:
            return "the server closed the connection";
        case errClosedAbort:
            return "the session had already failed";
        case errBadEncoding:
            return "a certificate or key is malformed";
        case errIntegerTooLong:
            return "a certificate holds a number too long for its field";
        case errCertRejected:
            return "the server's certificate was refused";
        case errNameMismatch:
            return "a certificate's issuer is not the subject of the certificate above it";
        default:
            return "";
    }
}

}  // namespace

int failBecause(int code, std::string reason) {
    NamedFailure& named = Named();
    // Later reasons are dropped but their code is still returned. If errFatalAlert is named first
    // and errIo after it, the slot keeps the alert's text.
    if (named.code == 0) {
        named.code = code;
        named.reason = std::move(reason);
    }
    return code;
}

std::string failureReason(int code) {
    const NamedFailure& named = Named();
    // The stored text is used only for the code it was named with; in the example above,
    // failureReason(errIo) gives the plain description of errIo.
    if (named.code == code && !named.reason.empty()) return named.reason;
    return describe(code);
}

void clearFailureReason() {
    Named() = NamedFailure();
}
