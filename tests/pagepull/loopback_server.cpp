/*
 * Gives socket tests a real peer on the loopback interface. The constructor listens before it
 * starts the thread, so a client may connect as soon as it returns; the thread then accepts, runs
 * the script and closes, one connection at a time.
 */
#include "tests/pagepull/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

int Listen(int backlog, int& port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, backlog) != 0) {
        throw std::runtime_error("cannot listen on loopback");
    }
    socklen_t size = sizeof address;
    // The address was bound with port 0, which lets the system choose a free port; it has to be
    // read back here.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LoopbackServer::LoopbackServer(Script script, int connections, int backlog) {
    listener_ = Listen(backlog, port_);
    thread_ = std::thread([this, script, connections] {
        for (int i = 0; i < connections; ++i) {
            int connection = accept(listener_, nullptr, nullptr);
            if (connection < 0) return;
            script(connection);
            ::close(connection);
        }
    });
}

LoopbackServer::~LoopbackServer() {
    // Wakes a thread still blocked in accept, which join would otherwise wait for forever. The
    // descriptor is closed only after the join, when the thread can no longer use it.
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

void SendAll(int connection, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would
        // end the test program.
        ssize_t sent = send(connection, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += static_cast<size_t>(sent);
    }
}

std::string ReadUntil(int connection, const std::string& terminator) {
    std::string got;
    char block[4096];
    while (got.find(terminator) == std::string::npos) {
        ssize_t n = recv(connection, block, sizeof block, 0);
        if (n <= 0) break;
        got.append(block, static_cast<size_t>(n));
    }
    return got;
}

int UnusedPort() {
    int port = 0;
    int fd = Listen(1, port);
    ::close(fd);
    return port;
}
