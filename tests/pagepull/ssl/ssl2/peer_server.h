#pragma once

// The old-protocol peer's s_server on a loopback port for one test, and a certificate for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pagepull/ssl/openssl_tool.h"
#include "tests/pagepull/ssl/ssl3/ssl_peer.h"

class PeerServer {
  public:
    // `s_server -accept <port> <options>` in dir; `closeNotify` makes its -WWW answers end with
    // a close_notify (the peer reads that from its environment, copied when it starts).
    PeerServer(const ScratchDir& dir, const std::string& options, bool closeNotify = false)
        : dir_(dir), port_(FreeLoopbackPort()) {
        std::vector<std::string> arguments{"s_server", "-accept", std::to_string(port_)};
        std::istringstream words(options);
        for (std::string word; words >> word;) arguments.push_back(word);
        if (closeNotify) ::setenv("PEER_CLOSE_NOTIFY", "1", 1);
        peer_ = std::make_unique<SslPeer>(dir.path(), arguments);
        ::unsetenv("PEER_CLOSE_NOTIFY");
        // Ready once it accepts; the probe connection is dropped at once.
        int probe = ConnectLoopback(port_);
        ready_ = probe >= 0;
        if (ready_) ::close(probe);
    }

    bool ready() const { return ready_; }
    int Connect() const { return ConnectLoopback(port_); }
    std::string Output() const {
        Bytes out = ReadFile(dir_ / "peer.out"), err = ReadFile(dir_ / "peer.err");
        return std::string(out.begin(), out.end()) + std::string(err.begin(), err.end());
    }

  private:
    const ScratchDir& dir_;
    int port_;
    std::unique_ptr<SslPeer> peer_;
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
