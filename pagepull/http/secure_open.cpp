#include "pagepull/http/secure_open.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/trusted_roots.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/streams/tls_stream.h"

namespace {

// The secure layer's failures are its own negative codes, far below the socket stream's.
constexpr int kFirstSecureCode = -5000;
constexpr int kHandshakeFailureAlert = 40;
constexpr int kProtocolVersionAlert = 70;

}  // namespace

SecureProtocols ParseSecureProtocols(const std::string& text) {
    if (strcasecmp(text.c_str(), "legacy") == 0) return SecureProtocols::Legacy;
    if (strcasecmp(text.c_str(), "modern") == 0) return SecureProtocols::Modern;
    if (strcasecmp(text.c_str(), "auto") == 0) return SecureProtocols::Auto;
    throw MakeError(64, text);
}

bool ServerRefusedLegacy(const LegacyOpen& attempt) {
    if (attempt.result == 0) return false;
    return attempt.fatalAlert == kHandshakeFailureAlert ||
           attempt.fatalAlert == kProtocolVersionAlert || attempt.closedBeforeServerHello;
}

void RaiseOpenFailure(int result, const std::string& connectHost, const std::string& targetHost,
                      const std::string& reason) {
    if (result == SocketStream::kHostNotFound) throw MakeError(2, connectHost);
    if (result == SocketStream::kConnectFailed) throw MakeError(3, connectHost);
    if (result == SocketStream::kTimeout && reason.empty()) {
        throw MakeErrorBecause("'" + connectHost + "' did not accept the connection in time",
                               result, targetHost);
    }
    throw MakeErrorBecause(reason, result, targetHost);
}

void RaiseSecureReceiveFailure(int result, const std::string& targetHost) {
    if (result < kFirstSecureCode) {
        throw MakeErrorBecause(failureReason(result), result, targetHost);
    }
}

void RaiseReceiveFailure(int result, const std::string& targetHost) {
    const int error = errno;
    RaiseSecureReceiveFailure(result, targetHost);
    std::string reason = "the connection failed";
    if (result == SocketStream::kTimeout) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", double(Settings().timeout));
        reason = "the server sent nothing for " + std::string(seconds) +
                 (std::strcmp(seconds, "1") == 0 ? " second" : " seconds");
    } else if (error != 0) {
        reason += ": " + std::string(std::strerror(error));
    }
    throw MakeErrorBecause(reason, 5, targetHost);
}

std::unique_ptr<SocketStream> OpenSecureStream(SecureProtocols protocols,
                                               const SecureTarget& target, LegacyOpener legacy,
                                               ModernOpener modern) {
    if (protocols == SecureProtocols::Modern) return modern(target);
    if (legacy == nullptr) {
        if (protocols == SecureProtocols::Legacy) throw MakeError(34, target.url);
        return modern(target);
    }
    LegacyOpen attempt = legacy(target);
    if (attempt.stream) return std::move(attempt.stream);
    if (protocols == SecureProtocols::Auto && ServerRefusedLegacy(attempt)) {
        ReportVerbose("'" + target.host + "' refused SSL 3.0 and 2.0; trying TLS");
        return modern(target);
    }
    RaiseOpenFailure(attempt.result, target.host, target.host, attempt.reason);
}

std::unique_ptr<SocketStream> OpenTls(const SecureTarget& target) {
    auto stream = std::make_unique<TlsStream>();
    stream->setRequestedHost(target.host);
    stream->setTrustedRoots(ConfiguredTrustedRoots());
    int opened = ConnectSecure(*stream, target);
    if (opened == TlsStream::kHandshakeFailed) {
        throw MakeError(stream->failure().message, target.host, stream->failure().reason);
    }
    if (opened != 0) RaiseOpenFailure(opened, target.host, target.host);
    ReportVerbose("'" + target.host + "' over " + stream->describe() +
                  (target.proxy.empty() ? "" : " through proxy '" + target.proxy + "'"));
    return stream;
}
