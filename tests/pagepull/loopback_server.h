#pragma once

#include <functional>
#include <string>
#include <thread>

// A listening socket on a free loopback port; each accepted connection is handed to the
// script on a thread of its own, one connection after the other.
class LoopbackServer {
  public:
    using Script = std::function<void(int connection)>;

    explicit LoopbackServer(Script script, int connections = 1, int backlog = 8);
    ~LoopbackServer();

    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Sends all of `text` on `connection`.
void SendAll(int connection, const std::string& text);

// Reads from `connection` until `terminator` has arrived or the peer closes.
std::string ReadUntil(int connection, const std::string& terminator);

// A free loopback port that nothing listens on.
int UnusedPort();
