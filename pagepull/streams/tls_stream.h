#pragma once

#include <string>

#include "pagepull/ssl/x509/server_check.h"
#include "pagepull/streams/socket_stream.h"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// Why a TLS handshake failed: the message that reports it and the library's reason.
struct TlsFailure {
    int message = 0;
    std::string reason;
};

// A SocketStream that runs TLS 1.2 or later over its connection through the system's OpenSSL:
// the server's chain is checked against the trusted roots it is given, else the system's
// trusted certificates (SSL_CERT_FILE and SSL_CERT_DIR apply), and must name the requested
// host. Renegotiation and compression are off.
class TlsStream : public SocketStream {
  public:
    // startSecure's result when the handshake failed; failure() says why.
    static constexpr int kHandshakeFailed = -6;

    TlsStream() = default;
    ~TlsStream() override;

    int recvRaw(char* destination, int capacity) override;
    int sendRaw(const char* data, int length) override;
    // The plain open, then startSecure.
    int open(const std::string& hostName, int port) override;
    int close() override;
    // Counts decrypted data only: records without data (session tickets) are taken in.
    int waitReadable(float seconds) override;

    // The host the certificate must name and the name sent to the server (SNI).
    void setRequestedHost(const std::string& host) { requestedHost_ = host; }
    // The only roots trusted, in place of the system's; null for the system's. Set before the
    // handshake; they must outlive it.
    void setTrustedRoots(const TrustedRoots* trusted) { trusted_ = trusted; }
    // Runs the handshake over the connection opened or adopted: 0, kHandshakeFailed, or the
    // plain stream's time-out and socket codes.
    int startSecure();
    const TlsFailure& failure() const { return failure_; }
    // Protocol and cipher of the secured connection, such as "TLSv1.3 TLS_AES_256_GCM_SHA384".
    std::string describe() const;

  private:
    bool setUp();
    // The given roots into the context's store, or the system's.
    bool trustRoots();
    int fail(int message, const std::string& reason);
    int handshakeFailure(int sslError);
    // Bytes of data ready without waiting, 0 when none, negative when the peer closed.
    int peekData();

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string requestedHost_;
    const TrustedRoots* trusted_ = nullptr;
    TlsFailure failure_;
};
