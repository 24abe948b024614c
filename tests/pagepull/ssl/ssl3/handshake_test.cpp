// The client here against the server here over a socket pair, for every suite, full and
// resumed: the regression that runs without the peer.

#include <thread>

#include "tests/pagepull/ssl/ssl3/endpoint.h"

namespace {

class HereToHere : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        SharedPki();
        allocations().outstanding = 0;
        allocations().unwipedFrees = 0;
    }
    void TearDown() override {
        EXPECT_EQ(allocations().outstanding, 0);
        EXPECT_EQ(allocations().unwipedFrees, 0);
    }

    // One connection: handshake, a megabyte up, the same back. Returns whether both sides
    // resumed.
    bool Connect(uint8_t seed) {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        Endpoint server(sideServer, fds[0], serverCache_, "client-A", seed);
        Endpoint client(sideClient, fds[1], clientCache_, "server-A", uint8_t(seed + 1));
        uint8_t disabled = uint8_t(0x0F & ~(1 << GetParam()));
        setDisabledSuites(*server.ctx, disabled);
        setDisabledSuites(*client.ctx, disabled);
        Bytes up = Payload(1 << 20, seed), down;
        int clientHandshake = 0, clientWrite = 0, clientRead = 0;
        std::thread peer([&] {
            clientHandshake = runHandshake(*client.ctx);
            clientWrite = WriteAll(*client.ctx, up);
            clientRead = ReadExactly(*client.ctx, up.size(), &down);
        });
        EXPECT_EQ(runHandshake(*server.ctx), 0);
        Bytes received;
        EXPECT_EQ(ReadExactly(*server.ctx, up.size(), &received), 0);
        EXPECT_EQ(WriteAll(*server.ctx, received), 0);
        peer.join();
        EXPECT_EQ(clientHandshake, 0);
        EXPECT_EQ(clientWrite, 0);
        EXPECT_EQ(clientRead, 0);
        EXPECT_TRUE(received == up);
        EXPECT_TRUE(down == up);
        EXPECT_EQ(client.ctx->suiteNumber, kSuites[GetParam()].number);
        EXPECT_EQ(server.ctx->suiteNumber, kSuites[GetParam()].number);
        EXPECT_EQ(client.ctx->resumed, server.ctx->resumed);
        bool resumed = client.ctx->resumed;
        // Checked once in a full handshake, with the chain or, anonymous, an empty list.
        bool anonymous = kSuites[GetParam()].keyExchange == kxDhAnon;
        EXPECT_EQ(client.checks.calls, resumed ? 0 : 1);
        if (!resumed) {
            EXPECT_EQ(client.checks.lastCount, anonymous ? 0u : 2u);
        }
        return resumed;
    }

    MemoryCache serverCache_, clientCache_;
};

TEST_P(HereToHere, FullThenResumed) {
    EXPECT_FALSE(Connect(1));
    EXPECT_EQ(clientCache_.records.size(), 1u);
    EXPECT_TRUE(Connect(3));
    EXPECT_TRUE(Connect(5));
}

std::string SuiteName(const ::testing::TestParamInfo<int>& info) {
    const char* names[] = {"Rc4Md5", "ExpRc4Md5", "AdhRc4Md5", "NullMd5"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Suites, HereToHere, ::testing::Range(0, 4), SuiteName);

}  // namespace

namespace {

// A client with a chain of its own answers a request with it and proves its key.
TEST(ClientCertificate, SentAndVerified) {
    Pki& pki = SharedPki();
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    MemoryCache serverCache, clientCache;
    Endpoint server(sideServer, fds[0], serverCache, "client-B", 101);
    Endpoint client(sideClient, fds[1], clientCache, "server-B", 102);
    setRequestClientCert(*server.ctx, true);
    setDisabledSuites(*server.ctx, 0x0E);  // RC4-MD5 only
    setOwnKey(*client.ctx, &pki.leafKey.privateKey);
    for (const Bytes* der : {&pki.rootDer, &pki.leafDer}) {
        ASSERT_EQ(addOwnCertificate(*client.ctx, uint32_t(der->size()), der->data(), false, true),
                  0);
    }
    int clientResult = 1;
    std::thread peer([&] {
        clientResult = runHandshake(*client.ctx);
        uint32_t none = 0;
        writeData(*client.ctx, nullptr, &none);
    });
    int serverResult = runHandshake(*server.ctx);
    EXPECT_EQ(serverResult, 0);
    uint32_t none = 0;  // the server's change cipher spec and Finished are still queued
    writeData(*server.ctx, nullptr, &none);
    if (serverResult != 0) ::shutdown(fds[0], SHUT_RDWR);  // let a waiting client go
    peer.join();
    EXPECT_EQ(clientResult, 0);
    EXPECT_TRUE(client.ctx->certSent);
    EXPECT_TRUE(server.ctx->expectCertVerify);
    EXPECT_EQ(chainLength(server.ctx->peerChain), 2u);
}

}  // namespace
