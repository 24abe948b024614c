#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "pagepull/ssl/crypto/rsa.h"
#include "pagepull/ssl/x509/server_check.h"
#include "pagepull/streams/socket_stream.h"

struct SslContext;

// A SocketStream that runs the SSL 3.0 / 2.0 client of pagepull/ssl over its connection: the
// handshake at open (or at startSecure after a proxy tunnel was adopted), application data
// through the engine in recvRaw and sendRaw. Sessions are cached per target host and port in
// the Quartet home's "pagepull.db"; a cached session is offered only while its certificates
// would still pass the server check. The whole handshake must end within twice the time-out.
class SecureStream : public SocketStream {
  public:
    SecureStream() = default;
    ~SecureStream() override;

    // Fills the buffer (fewer bytes only when the session ended). The end of the data is 0:
    // close_notify, or a close of the connection between records, as older servers end a
    // body. Any other end (a bad MAC, a fatal alert, a reset, a time-out, a record cut short)
    // is the engine's negative code, once the bytes before it were handed out.
    int recvRaw(char* destination, int capacity) override;
    // Bytes accepted; -1 when the session failed before any.
    int sendRaw(const char* data, int length) override;
    // The plain open, then startSecure.
    int open(const std::string& hostName, int port) override;
    // Releases the session, writes the session cache back, closes the socket.
    int close() override;

    // What the server's certificates must satisfy; set before the handshake.
    void setServerCheck(const TrustedRoots* trusted, const std::string& host);
    // The host and port the URL names, also through a proxy tunnel: the key of the cached
    // session. Without it the key is the address and port connected to.
    void setTarget(const std::string& host, int port);
    void setProtocolVersion(int32_t version) { protocolVersion_ = version; }
    // Runs the handshake over the connection opened or adopted: 0 or a negative engine code.
    int startSecure();

    // What the server sent before the handshake failed: anything at all, and the description
    // of a fatal alert in its first record (-1 when there was none).
    bool heardFromServer() const { return received_ > 0; }
    // The server closed the connection before it sent a byte (no time-out).
    bool closedUnheard() const { return received_ == 0 && lastReceive_ != kTimeout; }
    int fatalAlert() const;
    // "SSL 3.0 RC4-MD5" and the like, once secured.
    std::string describe() const;

  private:
    // The tool only acts as client and never presents a certificate of its own.
    void setupContext(bool actAsServer, bool presentOwnCertificate);
    void installOwnCredentials(bool actAsServer, bool presentOwnCertificate);
    // During the handshake, bounds the next receive by the handshake's deadline; errIo once
    // it has passed.
    int waitWithinHandshake();
    // Why a plain receive that gave `got` ended the session.
    std::string receiveFailure(int got) const;
    static int readHook(uint32_t count, uint8_t* buffer, uint32_t* received, void* user);
    static int writeHook(uint32_t count, const uint8_t* data, uint32_t* sent, void* user);
    static int cacheGetHook(uint32_t keyLength, const uint8_t* key, ByteRange* record, void* ref);
    static int certCheckHook(uint32_t count, const ByteRange* certificates, void* ref);

    int32_t sessionCacheEnabled_ = 1;
    SslContext* context_ = nullptr;
    int32_t protocolVersion_ = 0;
    RsaPrivateKey ownKey_ = {};
    const char* privateKeyPassword_ = nullptr;
    int32_t cacheFileOpen_ = 0;
    ServerCheck check_;
    uint8_t firstBytes_[7] = {};
    uint32_t received_ = 0;
    int lastReceive_ = 0;
    bool peerClosed_ = false;  // the last receive found the connection closed
    int readEnd_ = 0;          // 1 once the data ended, or the failure that ended it
    std::string targetHost_;
    int targetPort_ = 0;
    // While the handshake runs: when it must be over, whatever the server trickles.
    std::chrono::steady_clock::time_point handshakeDeadline_{};
};
