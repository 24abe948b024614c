#pragma once

// The old-protocol OpenSSL of shared/tools/ssl-peer, run as a test peer: found at
// $QUARTET_SSL_PEER or ../shared/tools/ssl-peer/openssl from the project root.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

inline std::string SslPeerPath() {
    if (const char* path = std::getenv("QUARTET_SSL_PEER")) return path;
    const char* source = std::getenv("QUARTET_SOURCE_DIR");
    std::string path = std::string(source ? source : ".") + "/../shared/tools/ssl-peer/openssl";
    return ::access(path.c_str(), X_OK) == 0 ? path : "";
}

#define SKIP_WITHOUT_SSL_PEER()                                             \
    if (SslPeerPath().empty()) {                                            \
        GTEST_SKIP() << "no SSL 3.0 peer: set QUARTET_SSL_PEER or provide " \
                        "../shared/tools/ssl-peer/openssl";                 \
    }

inline int FreeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A TCP connection to 127.0.0.1:port, retried while the peer starts; -1 on failure.
inline int ConnectLoopback(int port, int attempts = 100) {
    for (int i = 0; i < attempts; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The peer tool with arguments, run in a folder, its standard input a pipe the test writes
// to, its output in files. Killed when the object goes.
class SslPeer {
  public:
    SslPeer(const std::string& folder, const std::vector<std::string>& arguments,
            const std::vector<std::string>& environment = {}) {
        int input[2];
        if (::pipe(input) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            ::close(input[1]);
            int out = ::open((folder + "/peer.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = ::open((folder + "/peer.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            std::string config = SslPeerPath().substr(0, SslPeerPath().rfind('/')) + "/openssl.cnf";
            ::setenv("OPENSSL_CONF", config.c_str(), 1);
            for (const std::string& setting : environment) ::putenv(::strdup(setting.c_str()));
            std::vector<char*> argv;
            std::string tool = SslPeerPath();
            argv.push_back(tool.data());
            std::vector<std::string> copy = arguments;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(tool.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(input[0]);
        input_ = input[1];
    }
    ~SslPeer() {
        if (input_ >= 0) ::close(input_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Blocks while the peer does not read; a peer that has gone leaves the rest unsent.
    void Send(const std::string& text) {
        ::signal(SIGPIPE, SIG_IGN);
        for (size_t sent = 0; sent < text.size();) {
            ssize_t n = ::write(input_, text.data() + sent, text.size() - sent);
            if (n <= 0) return;
            sent += size_t(n);
        }
    }
    void CloseInput() {
        ::close(input_);
        input_ = -1;
    }
    // Waits until the peer's standard output holds `text`.
    bool WaitForOutput(const std::string& folder, const std::string& text, int seconds = 10) {
        for (int i = 0; i < seconds * 20; ++i) {
            std::ifstream in(folder + "/peer.out", std::ios::binary);
            std::string out((std::istreambuf_iterator<char>(in)), {});
            if (out.find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits for the peer to end by itself; its exit status, or -1 after the time-out.
    int Wait(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};
