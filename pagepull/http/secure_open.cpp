/*
 * Chooses which secure engine carries an https connection and turns a failed open into a raised
 * error. ParseSecureProtocols maps the setting to a choice, and OpenSecureStream acts on it with
 * the two openers it is given. A legacy attempt reports its outcome in a LegacyOpen, which leaves
 * room for a second try, while OpenTls has no fallback and raises at once.
 */
#include "pagepull/http/secure_open.h"

#include <strings.h>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/stream_failure.h"
#include "pagepull/http/trusted_roots.h"
#include "pagepull/streams/tls_stream.h"

namespace {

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
    // An attempt without an alert keeps fatalAlert at -1, which matches neither constant, so a
    // time-out counts as a refusal only if closedBeforeServerHello is set.
    return attempt.fatalAlert == kHandshakeFailureAlert ||
           attempt.fatalAlert == kProtocolVersionAlert || attempt.closedBeforeServerHello;
}

std::unique_ptr<SocketStream> OpenSecureStream(SecureProtocols protocols,
                                               const SecureTarget& target, LegacyOpener legacy,
                                               ModernOpener modern) {
    if (protocols == SecureProtocols::Modern) return modern(target);
    // Without a legacy opener there is nothing to try first: Legacy has no engine left, while Auto
    // loses only its first step.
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
    // Reached under Legacy for any failure, and under Auto when the server did not refuse the
    // protocols. The call does not return, so no stream is needed here.
    RaiseOpenFailure(attempt.result, target.host, target.host, attempt.reason);
}

std::unique_ptr<SocketStream> OpenTls(const SecureTarget& target) {
    auto stream = std::make_unique<TlsStream>();
    // The host and the roots must be set before ConnectSecure, because the handshake runs inside
    // it.
    stream->setRequestedHost(target.host);
    stream->setTrustedRoots(ConfiguredTrustedRoots());
    int opened = ConnectSecure(*stream, target);
    // A failed handshake brings its own message number and reason; other non-zero results are
    // plain open results and go through RaiseOpenFailure.
    if (opened == TlsStream::kHandshakeFailed) {
        throw MakeError(stream->failure().message, target.host, stream->failure().reason);
    }
    if (opened != 0) RaiseOpenFailure(opened, target.host, target.host);
    ReportVerbose("'" + target.host + "' over " + stream->describe() +
                  (target.proxy.empty() ? "" : " through proxy '" + target.proxy + "'"));
    return stream;
}
