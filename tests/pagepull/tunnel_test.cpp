#include "pagepull/http/tunnel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "resources/pagepull_catalogue.h"
#include "tests/pagepull/loopback_server.h"

extern char** environ;

namespace {

class TunnelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(PagepullCatalogue());
        Settings() = PagepullSettings{};
    }
};

TEST_F(TunnelTest, AsksTheProxyForATunnel) {
    std::string request;
    LoopbackServer proxy([&](int c) {
        request = ReadUntil(c, "\r\n\r\n");
        // The target's first bytes arrive in the same send as the proxy's header, so OpenTunnel
        // must stop at the blank line and leave the rest for readLine, which returns 11 characters
        // without the newline.
        SendAll(c, "HTTP/1.0 200 Connection established\r\nLocation: /x\r\n\r\nfrom target\n");
    });
    SocketStream stream;
    OpenTunnel(stream, "127.0.0.1:" + std::to_string(proxy.port()), "secure.example", 443);
    char* line = nullptr;
    EXPECT_EQ(stream.readLine(&line), 11);
    EXPECT_STREQ(line, "from target");
    EXPECT_EQ(request, "CONNECT secure.example:443 HTTP/1.0\r\nHost:secure.example\r\n\r\n");
}

TEST_F(TunnelTest, ProxyFailures) {
    int port = UnusedPort();
    SocketStream stream;
    try {
        OpenTunnel(stream, "127.0.0.1:" + std::to_string(port), "t", 443);
        FAIL();
    } catch (CRCException* error) {
        EXPECT_EQ(error->message, "ERROR #51: Error connecting to proxy '127.0.0.1'.\n");
    }
    LoopbackServer refusing([](int c) {
        ReadUntil(c, "\r\n\r\n");
        SendAll(c, "HTTP/1.0 403 Forbidden\r\n\r\n");
    });
    const std::string setting = "127.0.0.1:" + std::to_string(refusing.port());
    // The proxy's refusal ends the run as its final answer; no handshake follows over it.
    try {
        OpenTunnel(stream, setting, "t", 443);
        FAIL();
    } catch (CRCException* error) {
        EXPECT_EQ(error->number, 403);
        EXPECT_EQ(error->message,
                  "ERROR #32: HTTP 403 Forbidden.\nReported by '" + setting + "'.\n");
    }
}

// A real proxy: tinyproxy on a free port carries bytes both ways to a loopback server.
TEST_F(TunnelTest, ThroughTinyproxy) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tunnel_test." + std::to_string(getpid()));
    fs::create_directories(dir);
    const int proxyPort = UnusedPort();
    // The temporary stream closes at the end of the statement, so the configuration is complete on
    // disk before the proxy starts.
    std::ofstream(dir / "tinyproxy.conf")
        << "Port " << proxyPort << "\nListen 127.0.0.1\nAllow 127.0.0.1\nLogFile \""
        << (dir / "log").string() << "\"\nPidFile \"" << (dir / "pid").string() << "\"\n";
    const std::string conf = (dir / "tinyproxy.conf").string();
    // With -d tinyproxy stays in the foreground, so the spawned pid is the proxy itself and can be
    // signalled and waited for below.
    char* args[] = {const_cast<char*>("/usr/bin/tinyproxy"), const_cast<char*>("-d"),
                    const_cast<char*>("-c"), const_cast<char*>(conf.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args, environ), 0);

    LoopbackServer target([](int c) {
        std::string hello = ReadUntil(c, "\n");
        SendAll(c, "echo " + hello);
    });
    SocketStream stream;
    stream.setTimeout(5);
    bool opened = false;
    // Tries for about 5 seconds, 100 times 50 ms, with a new probe each time, because the proxy
    // needs a moment before it listens.
    for (int attempt = 0; attempt < 100 && !opened; ++attempt) {
        SocketStream probe;
        opened = probe.open("127.0.0.1", proxyPort) == 0;
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(opened);
    OpenTunnel(stream, "127.0.0.1:" + std::to_string(proxyPort), "127.0.0.1", target.port());
    EXPECT_EQ(stream.write("ping\n", 5), 5);
    char* line = nullptr;
    EXPECT_EQ(stream.readLine(&line), 9);
    EXPECT_STREQ(line, "echo ping");

    kill(pid, SIGTERM);
    // Reaps the proxy before its folder goes, since its log and pid files are kept there.
    waitpid(pid, nullptr, 0);
    fs::remove_all(dir);
}

}  // namespace
