// Interop with a real SSL 3.0 implementation: the client here against the peer's s_server and
// the server here against its s_client, for each suite.

#include <fstream>
#include <sstream>

#include "tests/pagepull/ssl/ssl3/endpoint.h"
#include "tests/pagepull/ssl/ssl3/ssl_peer.h"

namespace {

struct PeerSuite {
    const char* name;  // the peer's cipher name
    uint16_t number;
};

// The test parameter is an index into this table, so the range 0 to 4 below has to follow its
// length.
const PeerSuite kPeerSuites[] = {
    {"RC4-MD5", 0x0004},
    {"EXP-RC4-MD5", 0x0003},
    {"NULL-MD5", 0x0001},
    {"ADH-RC4-MD5", 0x0018},
};

// The file names are relative because SslPeer changes into the key folder before it starts the
// tool.
std::vector<std::string> ServerArguments(const PeerSuite& suite, int port) {
    std::vector<std::string> args = {"s_server", "-accept", std::to_string(port),
                                     "-ssl3",    "-cipher", suite.name};
    // The anonymous suite shows no certificate but needs a Diffie-Hellman group; the others need
    // the leaf, its key and the root to complete the chain.
    if (suite.number == 0x0018) {
        args.insert(args.end(), {"-nocert", "-dhparam", "dh.pem"});
    } else {
        args.insert(args.end(),
                    {"-cert", "leaf.crt", "-key", "leaf.pem", "-cert_chain", "root.crt"});
    }
    return args;
}

// Lines the peer's line mode passes on as data.
std::string TextPayload(size_t lines, char salt) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        text +=
            "x" + std::string(1, salt) + std::to_string(i * 7919) + std::string(40, salt) + "\n";
    }
    return text;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PeerInterop : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // The keys are made before the counter is cleared, so nothing allocated for them counts
        // against the test.
        SharedPki();
        allocations().outstanding = 0;
    }
    // Runs after the test body's locals are gone, so the Endpoint has already released its
    // context.
    void TearDown() override { EXPECT_EQ(allocations().outstanding, 0); }
    const PeerSuite& suite() const { return kPeerSuites[GetParam()]; }
    Pki& pki() { return SharedPki(); }
};

TEST_P(PeerInterop, ClientHereAgainstPeerServer) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    std::vector<std::string> args = ServerArguments(suite(), port);
    // Without the session report, peer.out starts with the client's data, which the compare at the
    // end relies on.
    args.push_back("-quiet");
    SslPeer server(pki().dir.path(), args);
    std::string down = TextPayload(40000, 'd'), up = TextPayload(50000, 'u');
    // About 2 MB is far more than a pipe holds, so Send blocks until the peer reads and needs a
    // thread of its own.
    std::thread feeder([&] { server.Send(down); });  // the peer reads it once connected
    int fd = ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    MemoryCache cache;
    Endpoint client(sideClient, fd, cache, "peer-server", 9);
    setDisabledSuites(*client.ctx, 0);  // the suites a client leaves out still work when asked
    ASSERT_EQ(runHandshake(*client.ctx), 0);
    EXPECT_EQ(client.ctx->suiteNumber, suite().number);
    ASSERT_EQ(WriteAll(*client.ctx, Bytes(up.begin(), up.end())), 0);
    Bytes received;
    ASSERT_EQ(ReadExactly(*client.ctx, down.size(), &received), 0);
    EXPECT_TRUE(std::string(received.begin(), received.end()) == down);
    std::string out;
    // A finished write here does not mean the peer has put the data in its file yet, so the file
    // is polled for up to 100 times 50 ms, five seconds.
    for (int i = 0; i < 100 && out.size() < up.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        out = FileText(pki().dir / "peer.out");
    }
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not megabytes of text.
    EXPECT_TRUE(out.substr(0, up.size()) == up) << out.size() << " of " << up.size();
    feeder.join();
}

std::string SuiteName(const ::testing::TestParamInfo<int>& info) {
    std::string name = kPeerSuites[info.param].name;
    std::erase(name, '-');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suites, PeerInterop, ::testing::Range(0, 4), SuiteName);

}  // namespace
