/*
 * Opens TCP connections under one time-out and hands received bytes out of a single buffer. open
 * resolves the host, keeps the addresses for the next open of the same name and tries them in
 * order through connectTo. The bytes from readPosition_ up to buffer_ + fillCount_ are received
 * but not yet handed out, and the reading methods use these first. When they run dry, reads call
 * the virtual recvRaw, as write calls sendRaw, so a derived stream can change the transport and
 * keep the buffering.
 */
#include "pagepull/streams/socket_stream.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/network/host_address.h"

namespace {

// Longest wait poll can express comfortably, in seconds.
constexpr float kLongestWait = 2'000'000;

// A signal only restarts the wait. Ready also covers a hang-up or an error on the socket, so the
// caller must still ask what happened.
int PollOne(int fd, short events, int timeoutMs) {
    pollfd entry{fd, events, 0};
    for (;;) {
        int ready = poll(&entry, 1, timeoutMs);
        if (ready >= 0) return ready > 0 ? 1 : 0;
        if (errno != EINTR) return -1;
    }
}

// Rounds up, so that 0.0004 s becomes 1 ms and not a poll that returns at once. The negated test
// also sends a NaN to 0.
int MillisecondsOf(float seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds > kLongestWait) seconds = kLongestWait;
    return static_cast<int>(std::ceil(seconds * 1000));
}

// The address a host written as one stands for (a name that begins with a digit has always
// been taken as an address, never looked up), or every address the name resolves to, in the
// resolver's order.
template <class Address>
bool LookUp(const std::string& hostName, std::vector<Address>& addresses) {
    addresses.clear();
    Address entry{};
    if (quartet::WrittenAsAddress(hostName)) {
        quartet::HostAddress literal;
        if (!quartet::ReadHostAddress(hostName, &literal)) return false;
        if (literal.family == AF_INET6) {
            auto* six = reinterpret_cast<sockaddr_in6*>(&entry.address);
            six->sin6_family = AF_INET6;
            std::memcpy(&six->sin6_addr, literal.bytes, literal.length);
            entry.length = sizeof *six;
        } else {
            auto* four = reinterpret_cast<sockaddr_in*>(&entry.address);
            four->sin_family = AF_INET;
            std::memcpy(&four->sin_addr, literal.bytes, literal.length);
            entry.length = sizeof *four;
        }
        addresses.push_back(entry);
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) != 0) return false;
    for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
        if (at->ai_addrlen > sizeof entry.address) continue;
        std::memcpy(&entry.address, at->ai_addr, at->ai_addrlen);
        entry.length = at->ai_addrlen;
        addresses.push_back(entry);
    }
    freeaddrinfo(found);
    return !addresses.empty();
}

bool SetBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

}  // namespace

SocketStream::SocketStream() {
    // The extra byte takes the terminator when a line fills all bufferSize_ bytes, and is the
    // empty string readLine points to when it has no line.
    buffer_ = new char[bufferSize_ + 1]();
    readPosition_ = buffer_;
}

SocketStream::~SocketStream() {
    SocketStream::close();
    delete[] buffer_;
}

void SocketStream::setTimeout(float seconds) {
    if (!(seconds > 0)) seconds = 0;
    if (seconds > kLongestWait) seconds = kLongestWait;
    float whole = std::floor(seconds);
    timeoutSeconds_ = static_cast<int32_t>(whole);
    timeoutMicroseconds_ = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
    // The fraction can round up to a full second: 0.99999994 gives 1,000,000 microseconds, which a
    // timeval does not allow, so it is carried into the seconds.
    if (timeoutMicroseconds_ >= 1'000'000) {
        ++timeoutSeconds_;
        timeoutMicroseconds_ = 0;
    }
    if (connected_) applyTimeout();
}

int SocketStream::timeoutMs() const {
    // The added 999 rounds up: 2 s and 500 microseconds give 2001 ms, so a time-out above zero
    // never becomes a wait of 0.
    long long ms =
        static_cast<long long>(timeoutSeconds_) * 1000 + (timeoutMicroseconds_ + 999) / 1000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

int SocketStream::open(const std::string& hostName, int port) {
    if (hostName.empty()) return kHostNotFound;
    if (peerName_.empty() || strcasecmp(hostName.c_str(), peerName_.c_str()) != 0) {
        if (!LookUp(hostName, peerAddresses_)) {
            // The lookup has emptied the address list, so the name must go too; if kept, it would
            // make the next open skip the lookup and try no address.
            peerName_.clear();
            return kHostNotFound;
        }
        peerName_ = hostName.substr(0, 255);
    }
    peerPort_ = port;
    // Virtual, so a derived stream drops its old session with the old socket. It comes after the
    // lookup, so an unknown host leaves the present connection open.
    if (connected_) close();

    int result = kConnectFailed;
    // The first address that connects wins; otherwise the caller gets the failure of the last one
    // tried. Each attempt has the full time-out, so three silent addresses at 10 s take about 30
    // s.
    for (const Address& address : peerAddresses_) {
        result = connectTo(address, port);
        if (result < 0) continue;
        socket_ = result;
        connected_ = 1;
        const auto* four = reinterpret_cast<const sockaddr_in*>(&address.address);
        peerAddress_ = four->sin_family == AF_INET ? four->sin_addr.s_addr : 0;
        applyTimeout();
        return 0;
    }
    return result;
}

int SocketStream::connectTo(const Address& address, int port) const {
    sockaddr_storage peer = address.address;
    // The port sits at the same place in both families' records.
    reinterpret_cast<sockaddr_in*>(&peer)->sin_port = htons(static_cast<uint16_t>(port));
    int fd = socket(peer.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return kConnectFailed;
    int result = 0;
    // A blocking connect would wait as long as the system likes; without blocking, poll can end it
    // at the stream's time-out.
    if (!SetBlocking(fd, false)) {
        result = kConnectFailed;
    } else if (connect(fd, reinterpret_cast<sockaddr*>(&peer), address.length) != 0) {
        if (errno != EINPROGRESS) {
            result = kConnectFailed;
        } else {
            // Writable means the attempt is over, not that it succeeded; SO_ERROR holds the
            // outcome, 0 for a connection.
            int ready = PollOne(fd, POLLOUT, timeoutMs());
            int error = 0;
            socklen_t size = sizeof error;
            if (ready == 0) {
                result = kTimeout;
            } else if (ready < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 ||
                       error != 0) {
                result = kConnectFailed;
            }
        }
    }
    // Blocking again, because recvRaw and sendRaw rely on the socket's own time-outs, which a
    // non-blocking descriptor ignores.
    if (result == 0 && !SetBlocking(fd, true)) result = kConnectFailed;
    if (result != 0) {
        ::close(fd);
        return result;
    }
    return fd;
}

int SocketStream::close() {
    if (!connected_) return 0;
    int result = ::close(socket_);
    socket_ = -1;
    connected_ = 0;
    return result;
}

// Receives and sends wait through the socket's own time-outs, so each costs one system call.
int SocketStream::recvRaw(char* destination, int capacity) {
    for (;;) {
        ssize_t got = recv(socket_, destination, static_cast<size_t>(capacity), 0);
        if (got >= 0) return static_cast<int>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kTimeout;
        if (errno != EINTR) return kSocketError;
    }
}

int SocketStream::sendRaw(const char* data, int length) {
    for (;;) {
        // With MSG_NOSIGNAL a peer that has gone away gives an error code instead of a SIGPIPE,
        // which by default ends the process.
        ssize_t sent = send(socket_, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kTimeout;
        if (errno != EINTR) return kSocketError;
    }
}

void SocketStream::applyTimeout() const {
    timeval wait{timeoutSeconds_, timeoutMicroseconds_};
    // A zero time-out would mean no time-out at all to the socket.
    if (wait.tv_sec == 0 && wait.tv_usec == 0) wait.tv_usec = 1;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
}

int SocketStream::write(const char* data, int length) {
    int done = 0;
    while (done < length) {
        int sent = sendRaw(data + done, length - done);
        // A result of 0 must end the loop as well, or a send that makes no progress would repeat
        // forever.
        if (sent <= 0) return sent;
        done += sent;
    }
    return length;
}

int SocketStream::writeBuffer(int length) {
    if (length < 0 || length > bufferSize_) return kSocketError;
    return write(buffer_, length);
}

int SocketStream::readSome(int maximum) {
    if (maximum > bufferSize_) maximum = bufferSize_;
    if (maximum <= 0) return 0;
    int have = pending();
    if (have > 0) {
        int count = have < maximum ? have : maximum;
        char* from = readPosition_;
        // The caller looks for the bytes at the buffer start. With 10 pending at offset 100 and a
        // maximum of 4, offsets 100 to 103 are copied to 0 to 3 and readPosition_ becomes 104, so
        // the 6 unread bytes stay untouched. The two ranges can overlap, hence memmove.
        std::memmove(buffer_, from, static_cast<size_t>(count));
        readPosition_ = from + count;
        return count;
    }
    int got = recvRaw(buffer_, maximum);
    fillCount_ = got > 0 ? got : 0;
    readPosition_ = buffer_ + fillCount_;
    return got;
}

int SocketStream::readInto(char* destination, int capacity) {
    if (capacity <= 0) return 0;
    int have = pending();
    if (have > 0) {
        int count = have < capacity ? have : capacity;
        std::memcpy(destination, readPosition_, static_cast<size_t>(count));
        readPosition_ += count;
        return count;
    }
    return recvRaw(destination, capacity);
}

int SocketStream::lineFrom(char* start, char* lineFeed, char** line) {
    *lineFeed = '\0';
    readPosition_ = lineFeed + 1;
    char* end = lineFeed;
    // Takes off one carriage return at most: "Host: a\r\n" gives 7 and a bare "\r\n" gives 0.
    if (end > start && end[-1] == '\r') *--end = '\0';
    *line = start;
    return static_cast<int>(end - start);
}

int SocketStream::readLine(char** line) {
    for (;;) {
        int have = pending();
        if (auto* lineFeed = static_cast<char*>(std::memchr(readPosition_, '\n', have))) {
            return lineFrom(readPosition_, lineFeed, line);
        }
        // Moves the unfinished line to the front to make room behind it, which overwrites any line
        // returned earlier.
        if (readPosition_ != buffer_) {
            std::memmove(buffer_, readPosition_, static_cast<size_t>(have));
            readPosition_ = buffer_;
            fillCount_ = have;
        }
        int got = have < bufferSize_ ? recvRaw(buffer_ + have, bufferSize_ - have) : 0;
        if (got > 0) {
            fillCount_ = have + got;
            continue;
        }
        // After an error the partial line stays pending, so a call that follows a time-out
        // continues with it.
        if (got < 0 || have == 0) {
            buffer_[bufferSize_] = '\0';
            *line = buffer_ + bufferSize_;
            return got;
        }
        // A full buffer without a line feed, or the last bytes before the peer closed: one
        // line of what there is.
        buffer_[have] = '\0';
        *line = buffer_;
        readPosition_ = buffer_;
        fillCount_ = 0;
        return have;
    }
}

int SocketStream::waitReadable(float seconds) {
    if (seconds > 0) {
        int ready = PollOne(socket_, POLLIN, MillisecondsOf(seconds));
        // A failure of the poll itself is reported as a time-out too.
        if (ready <= 0) return kTimeout;
    }
    int count = 0;
    if (ioctl(socket_, FIONREAD, &count) != 0) return kNoByteCount;
    return count;
}

long SocketStream::discard(long count) {
    long dropped = pending();
    // Pending bytes count towards the total. With 100 pending and 5000 to drop, 4900 remain and
    // are read in blocks of at most 4096, the last one limited so as not to take what follows. A
    // negative count is never lowered, so the loop runs until recvRaw gives 0 or an error.
    if (count >= 0) count = dropped >= count ? 0 : count - dropped;
    fillCount_ = 0;
    readPosition_ = buffer_;
    while (count != 0) {
        int capacity = bufferSize_;
        if (count > 0 && count < capacity) capacity = static_cast<int>(count);
        int got = recvRaw(buffer_, capacity);
        if (got <= 0) break;
        dropped += got;
        if (count > 0) count -= got;
    }
    return dropped;
}

void SocketStream::adopt(SocketStream* plain) {
    close();
    socket_ = plain->socket_;
    peerAddress_ = plain->peerAddress_;
    peerAddresses_ = plain->peerAddresses_;
    peerName_ = plain->peerName_;
    peerPort_ = plain->peerPort_;
    connected_ = plain->connected_;
    // The descriptor now belongs to this stream; without these two lines the destructor run by
    // delete would close the socket just taken over. The caller must have made plain with new and
    // must not use it afterwards.
    plain->connected_ = 0;
    plain->socket_ = -1;
    delete plain;
}
