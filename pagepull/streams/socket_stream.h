#pragma once

#include <netinet/in.h>

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

// A TCP connection with a time-out on every wait and one receive buffer from which reads are
// handed out in place. A secure stream derives from it and replaces the raw operations
// (recvRaw, sendRaw, open, close, destructor), so the HTTP code uses both alike.
//
// Results are byte counts or negative codes, never exceptions: -2 time-out, -3 connection
// refused or failed, -4 host name not found, -5 byte count unavailable, -1 other socket errors.
class SocketStream {
  public:
    static constexpr int kTimeout = -2;
    static constexpr int kConnectFailed = -3;
    static constexpr int kHostNotFound = -4;
    static constexpr int kNoByteCount = -5;
    static constexpr int kSocketError = -1;

    SocketStream();
    SocketStream(const SocketStream&) = delete;
    SocketStream& operator=(const SocketStream&) = delete;

    // Bytes received; 0 when the peer has closed.
    virtual int recvRaw(char* destination, int capacity);
    // Bytes sent.
    virtual int sendRaw(const char* data, int length);
    virtual ~SocketStream();
    virtual int open(const std::string& hostName, int port);
    virtual int close();

    // Sends the whole block; the result of the last sendRaw, or the length when all went.
    virtual int write(const char* data, int length);
    // Sends the first `length` bytes of the stream's own buffer.
    virtual int writeBuffer(int length);
    // Bytes now at the buffer start (pending bytes first), 0 or negative as recvRaw.
    virtual int readSome(int maximum);
    // Like readSome, into the caller's `destination`: pending bytes first, else one receive of
    // up to `capacity` bytes straight into it, so large bodies move in large blocks.
    int readInto(char* destination, int capacity);
    // Length of the next line without its line end, which `line` points to (null-terminated,
    // inside the buffer, valid until the next read); 0 for an empty line or a closed peer.
    virtual int readLine(char** line);

    // Bytes the socket holds (pending bytes of the buffer not counted), waiting up to
    // `seconds` for some when above 0; -2 when none came, -5 when the count is unavailable.
    // Virtual because a TLS peer sends records that carry no data (session tickets), which
    // must not read as an answer.
    virtual int waitReadable(float seconds);
    // Reads and drops `count` bytes (-1: until the peer closes); returns how many were dropped.
    long discard(long count);
    // Takes over the connection of `plain` and deletes it.
    void adopt(SocketStream* plain);

    void setTimeout(float seconds);
    char* buffer() { return buffer_; }
    int bufferSize() const { return bufferSize_; }
    bool connected() const { return connected_ != 0; }

  protected:
    // The stream's time-out in whole milliseconds, rounded up.
    int timeoutMs() const;
    // Hands the time-out to the socket, which then bounds every receive and send.
    void applyTimeout() const;

    int32_t connected_ = 0;
    int32_t timeoutSeconds_ = 10;
    int32_t timeoutMicroseconds_ = 0;
    int32_t bufferSize_ = 4096;
    int socket_ = -1;
    char* buffer_ = nullptr;
    char* readPosition_ = nullptr;
    int32_t fillCount_ = 0;
    in_addr_t peerAddress_ = 0;  // the IPv4 address connected to, 0 for IPv6
    std::string peerName_;
    // Every address of the peer name, tried in turn by open.
    struct Address {
        sockaddr_storage address;
        socklen_t length;
    };
    std::vector<Address> peerAddresses_;
    int32_t peerPort_ = 0;

  private:
    // The connected socket, or a negative open result.
    int connectTo(const Address& address, int port) const;
    int pending() const { return static_cast<int>(buffer_ + fillCount_ - readPosition_); }
    int lineFrom(char* start, char* lineFeed, char** line);
};
