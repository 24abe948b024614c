/*
 * Encodes and decodes the fields of a payload and moves whole frames over a descriptor. Writer
 * appends fields to a string that SendFrame sends behind its length; ReceiveFrame rebuilds that
 * string at the other end, and Reader takes the fields off its front in the same order. The
 * payload holds no field types, so both ends must agree on the sequence.
 */
#include "platform/registry/remote/wire.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace registry::wire {
namespace {

void PutU32(std::string& out, uint32_t v) {
    // The lowest byte goes first whatever the machine's own byte order: 258 becomes 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xff);
}

uint32_t GetU32(const unsigned char* p) {
    // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
    // shifted by 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Reads exactly `size` bytes; false at the end of input or on an error (errno set).
bool ReadExactly(int fd, char* into, size_t size) {
    while (size > 0) {
        ssize_t got = read(fd, into, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // read does not set errno at the end of input, and the callers return errno.
            if (got == 0) errno = ECONNRESET;
            return false;
        }
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

void Writer::U32(uint32_t v) {
    PutU32(bytes_, v);
}

void Writer::Str(std::string_view v) {
    U32(static_cast<uint32_t>(v.size()));
    bytes_ += v;
}

uint8_t Reader::U8() {
    if (!ok_ || rest_.empty()) return Fail();
    uint8_t v = static_cast<uint8_t>(rest_[0]);
    rest_.remove_prefix(1);
    return v;
}

uint32_t Reader::U32() {
    if (!ok_ || rest_.size() < 4) return Fail();
    uint32_t v = GetU32(reinterpret_cast<const unsigned char*>(rest_.data()));
    rest_.remove_prefix(4);
    return v;
}

std::string_view Reader::Str() {
    uint32_t size = U32();
    // The length is checked against what is left before anything is taken. The view returned
    // points into the frame's bytes and lives no longer than they do.
    if (!ok_ || size > rest_.size()) {
        ok_ = false;
        return {};
    }
    std::string_view v = rest_.substr(0, size);
    rest_.remove_prefix(size);
    return v;
}

int SendFrame(int fd, std::string_view payload) {
    if (payload.size() > kMaxFrame) return EMSGSIZE;
    std::string frame;
    frame.reserve(4 + payload.size());
    PutU32(frame, static_cast<uint32_t>(payload.size()));
    frame += payload;
    std::string_view rest = frame;
    while (!rest.empty()) {
        ssize_t sent = write(fd, rest.data(), rest.size());
        if (sent < 0 && errno == EINTR) continue;
        // EPIPE shows up here only while SIGPIPE is ignored or blocked; otherwise the signal ends
        // the process first.
        if (sent < 0) return errno == EPIPE ? ECONNRESET : errno;
        rest.remove_prefix(static_cast<size_t>(sent));
    }
    return 0;
}

int ReceiveFrame(int fd, std::string& payload) {
    unsigned char head[4];
    if (!ReadExactly(fd, reinterpret_cast<char*>(head), 4)) return errno;
    uint32_t size = GetU32(head);
    if (size > kMaxFrame) return EPROTO;
    // Grown as the bytes arrive, so a length that lies costs no more than what was sent.
    payload.clear();
    constexpr size_t kStep = 1 << 20;
    while (payload.size() < size) {
        size_t old = payload.size();
        // A frame of 2.5 MiB is read in steps of 1, 1 and 0.5 MiB. A zero length skips the loop
        // and gives an empty payload.
        size_t step = std::min<size_t>(kStep, size - old);
        payload.resize(old + step);
        if (!ReadExactly(fd, payload.data() + old, step)) return errno;
    }
    return 0;
}

}  // namespace registry::wire
