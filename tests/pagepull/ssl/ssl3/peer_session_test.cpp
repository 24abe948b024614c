// Sessions with the real peer: the server here against its s_client, certificate requests both
// ways, resumption both ways, renegotiation, and the ways a connection ends.

#include <poll.h>

#include <fstream>
#include <sstream>

#include "pagepull/ssl/x509/builtin_roots.h"
#include "tests/pagepull/ssl/ssl3/endpoint.h"
#include "tests/pagepull/ssl/ssl3/ssl_peer.h"

namespace {

// The two arrays run in step: the same index gives the peer's cipher name and the suite number the
// server here must settle on.
const char* const kPeerCiphers[] = {"RC4-MD5", "EXP-RC4-MD5", "NULL-MD5", "ADH-RC4-MD5"};
const uint16_t kPeerNumbers[] = {0x0004, 0x0003, 0x0001, 0x0018};

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search goes on one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A listening loopback socket for the server here.
struct Listener {
    int fd = -1;
    int port = 0;
    // The port is left at 0, so the system picks a free one and getsockname reads it back. The
    // socket listens from here on: a client may connect before Accept is called and waits in the
    // backlog.
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd, 8);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { ::close(fd); }
    // The next connection, or -1 when none comes within ten seconds.
    int Accept() {
        // The time limit lets a server thread end, and its join return, when the peer never
        // connects.
        pollfd waiting{fd, POLLIN, 0};
        return ::poll(&waiting, 1, 10000) == 1 ? ::accept(fd, nullptr, nullptr) : -1;
    }
};

class PeerSession : public ::testing::Test {
  protected:
    void SetUp() override {
        SharedPki();
        allocations().outstanding = 0;
    }
    void TearDown() override { EXPECT_EQ(allocations().outstanding, 0); }
    const std::string& dir() { return SharedPki().dir.path(); }

    // Arguments for a peer server with the leaf certificate; each test adds its own options. It
    // suits the suites with a certificate, not the anonymous one.
    std::vector<std::string> PeerServer(int port, const char* cipher) {
        std::vector<std::string> args = {"s_server", "-accept", std::to_string(port),
                                         "-ssl3",    "-cipher", cipher};
        args.insert(args.end(),
                    {"-cert", "leaf.crt", "-key", "leaf.pem", "-cert_chain", "root.crt"});
        return args;
    }
    // Fresh for each test and shared by the connections within it, which is what lets a later
    // connection resume an earlier one.
    MemoryCache cache_;
};

// Adds a suite index to the common fixture, so the tests below that need no parameter can use
// PeerSession as it is.
class ServerHere : public PeerSession, public ::testing::WithParamInterface<int> {};

TEST_P(ServerHere, AgainstPeerClient) {
    SKIP_WITHOUT_SSL_PEER();
    Listener listener;
    std::string request = "xrequest line\n";
    std::string reply = "xreply from the server here\n";
    // Starting at 1 makes the checks fail if the thread gives up before a connection comes. The
    // thread writes these and the test reads them only after the join.
    int handshake = 1, read = 1, write = 1;
    uint16_t suite = 0;
    std::thread serverThread([&] {
        int fd = listener.Accept();
        if (fd < 0) return;
        Endpoint server(sideServer, fd, cache_, "peer-client", 21);
        // s_client is started without a certificate, so the handshake must succeed although the
        // server is set to ask for one.
        setRequestClientCert(*server.ctx, true);
        for (const BuiltInRoot& root : builtInRoots()) {
            addCaName(*server.ctx, root.subject.length, root.subject.data);
        }
        handshake = runHandshake(*server.ctx);
        suite = server.ctx->suiteNumber;
        Bytes got;
        // Asks for exactly the request's length, so the read returns without waiting for the
        // client to close.
        read = ReadExactly(*server.ctx, request.size(), &got);
        write = WriteAll(*server.ctx, Bytes(reply.begin(), reply.end()));
    });
    {
        SslPeer client(dir(), {"s_client", "-connect", "127.0.0.1:" + std::to_string(listener.port),
                               "-ssl3", "-cipher", kPeerCiphers[GetParam()], "-quiet"});
        client.Send(request);
        // The client ends when the server thread leaves its lambda, whose Endpoint closes the
        // socket. Its error file is printed if it ends badly or not in time.
        EXPECT_EQ(client.Wait(20), 0) << FileText(SharedPki().dir / "peer.err");
    }
    // The scope above has ended the client by now, even one that hung, so a server still reading
    // sees the connection close.
    serverThread.join();
    EXPECT_EQ(handshake, 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(write, 0);
    EXPECT_EQ(suite, kPeerNumbers[GetParam()]);
    // With -quiet the client prints nothing but the data, so the whole file has to equal the
    // reply.
    EXPECT_EQ(FileText(SharedPki().dir / "peer.out"), reply);
}

std::string CipherName(const ::testing::TestParamInfo<int>& info) {
    std::string name = kPeerCiphers[info.param];
    std::erase(name, '-');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suites, ServerHere, ::testing::Range(0, 4), CipherName);

TEST_F(PeerSession, PeerClientReconnectsFiveTimes) {
    SKIP_WITHOUT_SSL_PEER();
    Listener listener;
    int failures = 0, resumed = 0;
    std::thread serverThread([&] {
        // -reconnect makes one connection and then five more with the same session: six turns, the
        // first a full handshake and the other five resumed from cache_.
        for (int i = 0; i < 6; ++i) {
            int fd = listener.Accept();
            if (fd < 0) break;
            Endpoint server(sideServer, fd, cache_, "peer-client", uint8_t(30 + i));
            if (runHandshake(*server.ctx) != 0) ++failures;
            resumed += server.ctx->resumed;
            // Until the client has shut its side down.
            uint8_t byte;
            uint32_t length = 1;
            readData(*server.ctx, &byte, &length);
        }
    });
    {
        SslPeer client(dir(), {"s_client", "-connect", "127.0.0.1:" + std::to_string(listener.port),
                               "-ssl3", "-cipher", "RC4-MD5", "-reconnect"});
        // End of input lets s_client finish after its last connection instead of waiting for
        // something to send.
        client.CloseInput();
        client.Wait(20);
    }
    serverThread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(resumed, 5);
    // The client's own report has to agree: it prints a "Reused," line for each resumed
    // connection, which is why -quiet is left out.
    EXPECT_EQ(Count(FileText(SharedPki().dir / "peer.out"), "Reused,"), 5u);
}

// A client connection to a peer server that is already up.
struct ClientHere {
    Endpoint endpoint;
    // The fixed peer id makes clients on the same cache find each other's session. ConnectLoopback
    // retries for about five seconds, so a server that is still starting is reached as well.
    ClientHere(int port, MemoryCache& cache, uint8_t seed)
        : endpoint(sideClient, ConnectLoopback(port), cache, "peer-server", seed) {}
    SslContext& ctx() { return *endpoint.ctx; }
};

TEST_F(PeerSession, ClientResumesAndPeerCountsAHit) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    std::vector<std::string> args = PeerServer(port, "RC4-MD5");
    // After two connections the server ends and prints its statistics, where the last check finds
    // the cache hit.
    args.insert(args.end(), {"-naccept", "2"});
    SslPeer server(dir(), args);
    ASSERT_TRUE(server.WaitForOutput(dir(), "ACCEPT"));
    // Seed 41 makes the full handshake that fills cache_, and seed 43 has to resume it. The client
    // goes at the end of each turn, which closes its connection and frees the server for the next.
    for (uint8_t seed : {41, 43}) {
        ClientHere client(port, cache_, seed);
        ASSERT_EQ(runHandshake(client.ctx()), 0);
        EXPECT_EQ(client.ctx().resumed, seed == 43);
        EXPECT_EQ(WriteAll(client.ctx(), ToBytes("xhello\n")), 0);
    }
    EXPECT_TRUE(server.WaitForOutput(dir(), "1 session cache hits"));
}

TEST_F(PeerSession, PeerRequestsCertificateAndGetsNoCertificate) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    std::vector<std::string> args = PeerServer(port, "RC4-MD5");
    // -verify asks for a client certificate without insisting on one, so a client that has none
    // can still complete the handshake.
    args.insert(args.end(), {"-verify", "1", "-CAfile", "root.crt", "-quiet"});
    SslPeer server(dir(), args);
    ClientHere client(port, cache_, 51);
    ASSERT_EQ(runHandshake(client.ctx()), 0);
    EXPECT_TRUE(client.ctx().certRequested);
    EXPECT_FALSE(client.ctx().certSent);
    EXPECT_EQ(WriteAll(client.ctx(), ToBytes("xno certificate here\n")), 0);
    EXPECT_TRUE(server.WaitForOutput(dir(), "xno certificate here"));
}

TEST_F(PeerSession, HelloRequestLeadsToANewHandshake) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    // Line mode, where r and Q are commands; a hello without the renegotiation extension may
    // renegotiate only with the legacy option.
    std::vector<std::string> args = PeerServer(port, "RC4-MD5");
    args.push_back("-legacy_renegotiation");
    SslPeer server(dir(), args);
    ClientHere client(port, cache_, 61);
    ASSERT_EQ(runHandshake(client.ctx()), 0);
    // A copy, because the next handshake overwrites the context's random; a different value at the
    // end shows that a new hello was made.
    Bytes firstRandom(client.ctx().clientRandom, client.ctx().clientRandom + kRandomLength);
    // The peer takes a command only as a read of its own, and sends data at once even while
    // renegotiating: the data line follows once the new handshake had time to run.
    server.Send("r\n");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server.Send("xafter renegotiation\n");
    });
    Bytes got;
    // This read also drives the renegotiation: it meets the hello request, goes through the new
    // handshake and then returns the data. "xafter renegotiation" and its newline make 21 bytes.
    EXPECT_EQ(ReadExactly(client.ctx(), 21, &got), 0);
    later.join();
    EXPECT_EQ(std::string(got.begin(), got.end()), "xafter renegotiation\n");
    EXPECT_NE(Bytes(client.ctx().clientRandom, client.ctx().clientRandom + kRandomLength),
              firstRandom);
    EXPECT_EQ(client.ctx().state, stateClientIdle);
}

// This build's -www sends a warning close_notify after the page when asked to.
TEST_F(PeerSession, CloseNotifyIsAnswered) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    std::vector<std::string> args = PeerServer(port, "RC4-MD5");
    args.insert(args.end(), {"-www", "-quiet"});
    SslPeer server(dir(), args, {"PEER_CLOSE_NOTIFY=1"});
    ClientHere client(port, cache_, 65);
    ASSERT_EQ(runHandshake(client.ctx()), 0);
    ASSERT_EQ(WriteAll(client.ctx(), ToBytes("GET / HTTP/1.0\r\n\r\n")), 0);
    Bytes page;
    // Asks for 1 MB, more than the page, so the read runs on into the close_notify; the page is
    // still handed over along with the code.
    EXPECT_EQ(ReadExactly(client.ctx(), 1 << 20, &page), errClosedGracefully);
    EXPECT_EQ(std::string(page.begin(), page.begin() + 17), "HTTP/1.0 200 ok\r\n");
    EXPECT_EQ(client.ctx().state, stateClosed);
    // A further read on the closed context gives the same code and no bytes.
    EXPECT_EQ(ReadExactly(client.ctx(), 10, &page), errClosedGracefully);
    EXPECT_TRUE(page.empty());
    // An orderly close leaves the session in the cache, unlike the abrupt one in the next test.
    EXPECT_EQ(cache_.records.size(), 1u);
}

TEST_F(PeerSession, CloseWithoutCloseNotifyFailsTheSession) {
    SKIP_WITHOUT_SSL_PEER();
    int port = FreeLoopbackPort();
    std::vector<std::string> args = PeerServer(port, "RC4-MD5");
    args.insert(args.end(), {"-www", "-quiet"});
    // Without the environment setting the peer just drops the connection after the page.
    SslPeer server(dir(), args);
    ClientHere client(port, cache_, 71);
    ASSERT_EQ(runHandshake(client.ctx()), 0);
    // Shows that the handshake stored the session, so the empty cache at the end means the abrupt
    // close removed it.
    EXPECT_EQ(cache_.records.size(), 1u);
    ASSERT_EQ(WriteAll(client.ctx(), ToBytes("GET / HTTP/1.0\r\n\r\n")), 0);
    Bytes page;
    // The missing close_notify turns the end of the stream into an I/O error, since the data might
    // have been cut short; what came before it is still returned.
    EXPECT_EQ(ReadExactly(client.ctx(), 1 << 20, &page), errIo);
    EXPECT_EQ(std::string(page.begin(), page.begin() + 17), "HTTP/1.0 200 ok\r\n");
    EXPECT_EQ(client.ctx().state, stateFailed);
    EXPECT_TRUE(cache_.records.empty());
}

}  // namespace
