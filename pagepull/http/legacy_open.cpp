/*
 * Opens a secure connection with the legacy engine, each attempt on a fresh SecureStream. Every
 * stream gets its server check, target and protocol version before ConnectSecure runs, and a
 * LegacyOpen carries back either the stream or the details of the failure.
 */
#include "pagepull/http/legacy_open.h"

#include "pagepull/http/settings.h"
#include "pagepull/http/trusted_roots.h"
#include "pagepull/ssl/engine/ssl_context.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/ssl/ssl_result.h"
#include "pagepull/streams/secure_stream.h"

namespace {

LegacyOpen Attempt(const SecureTarget& target, int32_t version) {
    auto stream = std::make_unique<SecureStream>();
    stream->setServerCheck(&LegacyTrustedRoots(), target.host);
    stream->setTarget(target.host, target.port);
    stream->setProtocolVersion(version);
    LegacyOpen attempt;
    attempt.result = ConnectSecure(*stream, target);
    if (attempt.result == 0) {
        ReportVerbose("'" + target.host + "' over " + stream->describe() +
                      (target.proxy.empty() ? "" : " through proxy '" + target.proxy + "'"));
        attempt.stream = std::move(stream);
        return attempt;
    }
    // Everything the caller needs is copied out here, because the failed stream is destroyed on
    // return.
    attempt.reason = failureReason(attempt.result);
    attempt.fatalAlert = stream->fatalAlert();
    // Silence alone is not enough: the result must also be a plain I/O error or a graceful close,
    // so other failures never cause the second attempt.
    attempt.closedBeforeServerHello =
        stream->closedUnheard() &&
        (attempt.result == errIo || attempt.result == errClosedGracefully);
    return attempt;
}

}  // namespace

LegacyOpen OpenLegacy(const SecureTarget& target) {
    LegacyOpen attempt = Attempt(target, protoAny);
    // Servers that speak SSL 3.0 alone close the connection on the SSL 2.0-format hello.
    if (attempt.closedBeforeServerHello) attempt = Attempt(target, protoSsl3);
    return attempt;
}
