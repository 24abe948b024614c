/*
 * Turns the negative results of opening and receiving into raised errors with a readable reason.
 * Codes below -5000 belong to the secure layer and keep their own number, while other receive
 * failures are folded into message 5.
 */
#include "pagepull/http/stream_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "pagepull/ssl/failure_reason.h"
#include "pagepull/streams/socket_stream.h"

namespace {

// The secure layer's failures are its own negative codes, far below the socket stream's.
constexpr int kFirstSecureCode = -5000;

}  // namespace

void RaiseOpenFailure(int result, const std::string& connectHost, const std::string& targetHost,
                      const std::string& reason) {
    if (result == SocketStream::kHostNotFound) throw MakeError(2, connectHost);
    if (result == SocketStream::kConnectFailed) throw MakeError(3, connectHost);
    // Only a time-out without a reason gets this text; a reason from the caller is kept and raised
    // by the last line. Either way the result itself is the error's number.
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
    // Copied first, since the calls below may change errno before it is read.
    const int error = errno;
    RaiseSecureReceiveFailure(result, targetHost);
    std::string reason = "the connection failed";
    if (result == SocketStream::kTimeout) {
        char seconds[32];
        // %g drops trailing zeros, so 20 gives "20 seconds", 0.5 gives "0.5 seconds", and exactly
        // "1" takes the singular.
        std::snprintf(seconds, sizeof seconds, "%g", double(Settings().timeout));
        reason = "the server sent nothing for " + std::string(seconds) +
                 (std::strcmp(seconds, "1") == 0 ? " second" : " seconds");
    } else if (error != 0) {
        // With errno at 0 the system has no cause to add, and the general reason stands alone.
        reason += ": " + std::string(std::strerror(error));
    }
    throw MakeErrorBecause(reason, 5, targetHost);
}
