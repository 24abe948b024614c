/*
 * Puts an OpenSSL client session between the inherited buffering and the socket. open connects,
 * startSecure has setUp build the session and then runs the handshake, and from there recvRaw and
 * sendRaw carry what the base class reads and writes. The requested host and the roots must be set
 * before startSecure, because setUp puts them into the session. OpenSSL's error queue and errno
 * outlive a call, so they are cleared around calls whose outcome is judged by them.
 */
#include "pagepull/streams/tls_stream.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/network/host_address.h"

namespace {

bool IsVersionRefusal(int reason) {
    return reason == SSL_R_UNSUPPORTED_PROTOCOL || reason == SSL_R_WRONG_VERSION_NUMBER ||
           reason == SSL_R_TLSV1_ALERT_PROTOCOL_VERSION || reason == SSL_R_NO_PROTOCOLS_AVAILABLE ||
           reason == SSL_R_UNKNOWN_PROTOCOL;
}

// A blocking socket with a time-out reports EAGAIN when the time-out passes.
bool TimedOut(int sslError) {
    return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE ||
           (sslError == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK));
}

// "1 second", "2.5 seconds".
std::string SecondsText(long long milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(milliseconds) / 1000);
    return std::string(text) + (std::strcmp(text, "1") == 0 ? " second" : " seconds");
}

}  // namespace

TlsStream::~TlsStream() {
    TlsStream::close();
}

bool TlsStream::trustRoots() {
    if (trusted_ == nullptr) return SSL_CTX_set_default_verify_paths(context_) == 1;
    X509_STORE* store = SSL_CTX_get_cert_store(context_);
    for (const auto& root : trusted_->roots) {
        const unsigned char* der = root->der.data();
        X509* certificate = d2i_X509(nullptr, &der, long(root->der.size()));
        // The store takes its own reference, so the certificate is freed here whether or not it
        // was added. A single root that cannot be parsed fails the whole setup.
        bool added = certificate != nullptr && X509_STORE_add_cert(store, certificate) == 1;
        X509_free(certificate);
        if (!added) return false;
    }
    return true;
}

bool TlsStream::setUp() {
    context_ = SSL_CTX_new(TLS_client_method());
    if (context_ == nullptr) return false;
    SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
    SSL_CTX_set_options(context_, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION);
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    // One receive may then bring in several records, so undecrypted bytes can lie in the library
    // while the socket is empty; waitReadable asks SSL_has_pending for that reason.
    SSL_CTX_set_read_ahead(context_, 1);
    if (!trustRoots()) return false;
    ssl_ = SSL_new(context_);
    if (ssl_ == nullptr || SSL_set_fd(ssl_, socket_) != 1) return false;
    // An address is checked as the address the connection went to ("127.1" is 127.0.0.1).
    if (quartet::WrittenAsAddress(requestedHost_)) {
        quartet::HostAddress address;
        // Returns before a server name is set, since SNI carries host names only, not addresses.
        return quartet::ReadHostAddress(requestedHost_, &address) &&
               X509_VERIFY_PARAM_set1_ip(SSL_get0_param(ssl_), address.bytes, address.length) == 1;
    }
    // A wildcard must stand for a whole label: "*.example.org" can match, "w*.example.org" cannot.
    SSL_set_hostflags(ssl_, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set_tlsext_host_name(ssl_, requestedHost_.c_str()) == 1 &&
           SSL_set1_host(ssl_, requestedHost_.c_str()) == 1;
}

int TlsStream::fail(int message, const std::string& reason) {
    failure_ = TlsFailure{message, reason};
    ERR_clear_error();
    return kHandshakeFailed;
}

int TlsStream::handshakeFailure(int sslError) {
    // Asked first, because the error queue would say only that verification failed, not why. When
    // no certificate has arrived yet the result is X509_V_OK and the later tests decide.
    long verified = SSL_get_verify_result(ssl_);
    if (verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH) {
        return fail(62, X509_verify_cert_error_string(verified));
    }
    if (verified != X509_V_OK) return fail(61, X509_verify_cert_error_string(verified));
    if (TimedOut(sslError)) {
        ERR_clear_error();
        return kTimeout;
    }
    unsigned long error = ERR_peek_error();
    // An empty queue leaves errno as the only clue; startSecure set it to 0 before the call, so 0
    // here means the connection ended without a system error.
    if (error == 0) {
        int code = errno;
        return fail(60, sslError == SSL_ERROR_SYSCALL && code != 0
                            ? std::strerror(code)
                            : "the server closed the connection");
    }
    const char* reason = ERR_reason_error_string(error);
    std::string text = reason ? reason : "error " + std::to_string(ERR_GET_REASON(error));
    return fail(IsVersionRefusal(ERR_GET_REASON(error)) ? 63 : 60, text);
}

int TlsStream::open(const std::string& hostName, int port) {
    int opened = SocketStream::open(hostName, port);
    return opened != 0 ? opened : startSecure();
}

int TlsStream::startSecure() {
    if (ssl_ == nullptr && !setUp()) {
        unsigned long error = ERR_peek_error();
        const char* reason = error ? ERR_reason_error_string(error) : nullptr;
        return fail(60, reason ? reason : "the TLS library could not be set up");
    }
    // Without blocking, so that a server trickling its handshake a byte at a time is given
    // twice the time-out for all of it, as the legacy engine gives its own.
    int flags = fcntl(socket_, F_GETFL);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
        return fail(60, std::strerror(errno));
    }
    using Clock = std::chrono::steady_clock;
    const int waitMs = timeoutMs();
    // Two limits run together. With a time-out of 10 s, a server silent since second 5 fails at 15
    // as having sent nothing; one whose last byte came at second 12 has only 8 s left and fails at
    // 20 as not having finished.
    const auto deadline = Clock::now() + std::chrono::milliseconds(2LL * waitMs);
    int result = 0;
    for (;;) {
        // SSL_get_error looks at the error queue as well as the result, so a leftover entry would
        // turn a plain want-read into a failure.
        ERR_clear_error();
        errno = 0;
        int done = SSL_connect(ssl_);
        if (done == 1) break;
        int error = SSL_get_error(ssl_, done);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            result = handshakeFailure(error);
            break;
        }
        long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result = fail(
                60, "the server did not finish the handshake within " + SecondsText(2LL * waitMs));
            break;
        }
        pollfd entry{socket_, short(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
        int ready = poll(&entry, 1, int(left < waitMs ? left : waitMs));
        if (ready == 0 && left > waitMs) {
            result = fail(
                60, "the server sent nothing for " + SecondsText(waitMs) + " during the handshake");
            break;
        }
        if (ready < 0 && errno != EINTR) {
            result = fail(60, std::strerror(errno));
            break;
        }
    }
    // Reached on every way out of the loop: recvRaw and sendRaw need a blocking socket for its
    // time-outs to apply.
    fcntl(socket_, F_SETFL, flags);
    return result;
}

int TlsStream::close() {
    // Both free calls accept null, so closing twice does no harm. SSL_free leaves the descriptor
    // open, as SSL_set_fd does not pass on its ownership; the base class closes it.
    SSL_free(ssl_);
    ssl_ = nullptr;
    SSL_CTX_free(context_);
    context_ = nullptr;
    return SocketStream::close();
}

int TlsStream::recvRaw(char* destination, int capacity) {
    if (ssl_ == nullptr) return kSocketError;
    // A stale EAGAIN would make TimedOut report a time-out that never happened.
    errno = 0;
    int got = SSL_read(ssl_, destination, capacity);
    if (got > 0) return got;
    int error = SSL_get_error(ssl_, got);
    ERR_clear_error();
    // Only the peer's close_notify counts as the end of the data. A connection cut without it
    // gives kSocketError, so a shortened body is not taken for a whole one.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    return TimedOut(error) ? kTimeout : kSocketError;
}

int TlsStream::sendRaw(const char* data, int length) {
    if (ssl_ == nullptr) return kSocketError;
    if (length <= 0) return 0;
    errno = 0;
    int sent = SSL_write(ssl_, data, length);
    if (sent > 0) return sent;
    int error = SSL_get_error(ssl_, sent);
    ERR_clear_error();
    return TimedOut(error) ? kTimeout : kSocketError;
}

int TlsStream::peekData() {
    int flags = fcntl(socket_, F_GETFL);
    if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) return -1;
    char byte;
    // Peeking makes the library decrypt what has arrived without consuming the data: a session
    // ticket alone gives 0, a record with 300 bytes of data gives 300. On a blocking socket a
    // ticket would hold the call until more came.
    int got = SSL_peek(ssl_, &byte, 1);
    int error = got > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, got);
    ERR_clear_error();
    fcntl(socket_, F_SETFL, flags);
    if (got > 0) return SSL_pending(ssl_);
    return error == SSL_ERROR_WANT_READ ? 0 : -1;
}

int TlsStream::waitReadable(float seconds) {
    if (ssl_ == nullptr) return SocketStream::waitReadable(seconds);
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration<float>(seconds > 0 ? seconds : 0);
    for (;;) {
        if (SSL_pending(ssl_) > 0) return SSL_pending(ssl_);
        float left = std::chrono::duration<float>(deadline - Clock::now()).count();
        // The floor of 1 ms keeps the argument above 0, at which the base class would count bytes
        // without polling.
        int raw = SocketStream::waitReadable(seconds > 0 ? (left > 0 ? left : 0.001f) : 0);
        if (raw < 0) return raw;
        if (raw == 0 && SSL_has_pending(ssl_) == 0) return 0;
        int data = peekData();
        // A peer that closed or failed has something to say: the read that follows reports it.
        if (data != 0) return data > 0 ? data : 1;
        // Only records without data came. The next round waits for the time left, not the full
        // time again: a ticket after 3 of 10 s leaves 7.
        if (!(seconds > 0) || Clock::now() >= deadline) return seconds > 0 ? kTimeout : 0;
    }
}

std::string TlsStream::describe() const {
    if (ssl_ == nullptr) return "";
    return std::string(SSL_get_version(ssl_)) + " " + SSL_get_cipher_name(ssl_);
}
