#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "pagepull/streams/socket_stream.h"

// A stream whose peer is a string: each receive hands out at most `piece` bytes of it, then
// the peer closes. What is sent is kept in `sent`.
class MemoryStream : public SocketStream {
  public:
    explicit MemoryStream(std::string reply, size_t piece = 4096)
        : reply_(std::move(reply)), piece_(std::max<size_t>(piece, 1)) {}

    int recvRaw(char* destination, int capacity) override {
        size_t count = std::min({reply_.size() - offset_, piece_, static_cast<size_t>(capacity)});
        std::memcpy(destination, reply_.data() + offset_, count);
        offset_ += count;
        return static_cast<int>(count);
    }
    int sendRaw(const char* data, int length) override {
        sent.append(data, static_cast<size_t>(length));
        return length;
    }
    int open(const std::string&, int) override { return 0; }
    int close() override { return 0; }

    size_t unread() const { return reply_.size() - offset_; }

    std::string sent;

  private:
    std::string reply_;
    size_t piece_;
    size_t offset_ = 0;
};
