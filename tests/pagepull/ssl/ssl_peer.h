#pragma once

// The old-protocol OpenSSL build in shared/tools/ssl-peer, run as a child of the test: where
// it is, a server on a loopback port, and a client run to its end.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/pagepull/loopback_server.h"
#include "tests/pagepull/ssl/openssl_tool.h"

inline std::string SslPeerPath() {
    if (const char* env = std::getenv("QUARTET_SSL_PEER")) return env;
    const char* source = std::getenv("QUARTET_SOURCE_DIR");
    return std::string(source ? source : ".") + "/../shared/tools/ssl-peer/openssl";
}

#define SKIP_WITHOUT_SSL_PEER()                                                             \
    if (::access(SslPeerPath().c_str(), X_OK) != 0)                                         \
    GTEST_SKIP() << "ssl-peer not found at " << SslPeerPath() << " (or $QUARTET_SSL_PEER);" \
                 << " interop test skipped"

// A TCP connection to 127.0.0.1:port, or -1.
inline int ConnectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `openssl s_server -accept <port> <args>` in dir, its output in server.txt; stopped when the
// object goes. Its standard input stays open so that it never sees an end of input.
class PeerServer {
  public:
    PeerServer(const ScratchDir& dir, const std::string& args, const std::string& env = "")
        : dir_(dir), port_(UnusedPort()) {
        int in[2];
        if (::pipe(in) != 0) return;
        std::string command = "cd '" + dir.path() + "' && exec env " + env + " '" + SslPeerPath() +
                              "' s_server -accept " + std::to_string(port_) + " " + args +
                              " >server.txt 2>&1";
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::close(in[1]);
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        input_ = in[1];
        // Ready once it accepts; the probe connection is dropped at once.
        for (int tries = 0; tries < 500; ++tries) {
            int fd = ConnectLoopback(port_);
            if (fd >= 0) {
                ::close(fd);
                ready_ = true;
                return;
            }
            ::usleep(10000);
        }
    }
    ~PeerServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (input_ >= 0) ::close(input_);
    }
    PeerServer(const PeerServer&) = delete;
    PeerServer& operator=(const PeerServer&) = delete;

    bool ready() const { return ready_; }
    int port() const { return port_; }
    int Connect() const { return ConnectLoopback(port_); }
    std::string Output() const {
        Bytes text = ReadFile(dir_ / "server.txt");
        return std::string(text.begin(), text.end());
    }

  private:
    const ScratchDir& dir_;
    int port_;
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

// A self-signed 1024-bit RSA certificate for CN=localhost signed with MD5: name.key (PEM),
// name.crt (PEM) and name.der.
inline void MakePeerCertificate(const ScratchDir& dir, const std::string& name) {
    ASSERT_EQ(RunIn(dir,
                    "openssl req -x509 -md5 -newkey rsa:1024 -nodes -days 30 -subj "
                    "/CN=localhost -keyout " +
                        name + ".key -out " + name + ".crt && openssl x509 -in " + name +
                        ".crt -outform DER -out " + name + ".der"),
              0);
}
