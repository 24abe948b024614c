/*
 * Runs the engine against OpenSSL's command-line peer over loopback TCP, first as a client of its
 * server and then as a server for its client. A test starts the peer, puts a new context on the
 * connection, completes the handshake and passes data both ways, so that keys, MACs and record
 * handling are checked along with the messages. The session cache outlives the contexts, which is
 * what lets a later connection resume; tests that need a full handshake clear it first. The server
 * half reuses the client fixture's connection handling and adds a loop that accepts connections
 * until the peer's client ends.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/pagepull/ssl/engine/engine_fixture.h"
#include "tests/pagepull/ssl/rsa_keys.h"
#include "tests/pagepull/ssl/ssl2/peer_server.h"

namespace {

// The engine against the SSL 2.0 side of the OpenSSL peer, over loopback TCP.
class Ssl2Interop : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        SKIP_WITHOUT_SSL_PEER();
        // i * 131 alone repeats every 256 bytes; the i >> 7 term adds 1 every 128 bytes, so
        // neighbouring blocks differ and a lost or repeated one shows. At i = 128 the value is
        // 0x80 + 1 = 0x81.
        for (size_t i = 0; i < page_.size(); ++i) page_[i] = uint8_t(i * 131 + (i >> 7));
        WriteFile(dir_ / "page.bin", page_);
    }

    // The engine's transport becomes fd; a stuck peer ends in errIo, not a hang.
    void UseConnection(int fd) {
        // A failed connect or accept arrives here as -1 and leaves the old transport in place. The
        // assertion ends only this function, not its caller.
        ASSERT_GE(fd, 0);
        timeval limit{20, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::close(local_.fd);
        // The descriptor belongs to the fixture from here on: the next call closes it.
        local_.fd = fd;
    }

    void Connect(const PeerServer& server) {
        // The context comes first, as the settings below apply to it. The peer ID is the same each
        // time, so a second Connect finds the session that the first one stored.
        NewContext();
        SetPeerId("peer");
        checked_.clear();
        setCertCheckHook(*ctx_, RecordChecked, &checked_);
        setTimeHook(*ctx_, ClockTime);  // the peer's certificate is valid from today
        UseConnection(server.Connect());
    }

    // The certificates the check was shown, as one list per call.
    static int RecordChecked(uint32_t count, const ByteRange* certificates, void* ref) {
        auto& calls = *static_cast<std::vector<std::vector<Bytes>>*>(ref);
        // Added before the loop, so that a call with no certificates still counts as a call. The
        // bytes are copied to allow comparing them after the handshake.
        calls.emplace_back();
        for (uint32_t i = 0; i < count; ++i) {
            calls.back().emplace_back(certificates[i].data,
                                      certificates[i].data + certificates[i].length);
        }
        return 0;
    }

    // GET of page.bin from a -WWW server; the body, which ends where the peer closes.
    Bytes FetchPage() {
        const std::string request = "GET /page.bin HTTP/1.0\r\n\r\n";
        uint32_t length = uint32_t(request.size());
        EXPECT_EQ(writeData(*ctx_, reinterpret_cast<const uint8_t*>(request.data()), &length), 0);
        // The length goes in as the bytes offered and comes back as the bytes taken; anything less
        // would mean a cut request.
        EXPECT_EQ(length, request.size());
        std::string response;
        for (;;) {
            uint8_t buffer[4096];
            uint32_t got = sizeof buffer;
            int result = readData(*ctx_, buffer, &got);
            // Appended before the result is looked at, because the read that reports the close may
            // also bring the last bytes.
            response.append(reinterpret_cast<char*>(buffer), got);
            if (result != 0) {
                // The body has no length of its own to check here, so an orderly close is what
                // tells a complete page from a cut one.
                EXPECT_EQ(result, errClosedGracefully);
                break;
            }
        }
        size_t head = response.find("\r\n\r\n");
        EXPECT_EQ(response.compare(0, 15, "HTTP/1.0 200 ok"), 0) << response.substr(0, 200);
        if (head == std::string::npos) return {};
        // The 4 skips the blank line that ends the header.
        return Bytes(response.begin() + long(head) + 4, response.end());
    }

    ScratchDir dir_;
    // More than the 32767 bytes that a single SSL 2.0 record can hold, so the page has to cross
    // record boundaries.
    Bytes page_ = Bytes(40000);
    std::vector<std::vector<Bytes>> checked_;
};

TEST_F(Ssl2Interop, ClientAgainstSsl2ServerAndResumes) {
    MakePeerCertificate(dir_, "server");
    struct Case {
        const char* cipher;
        uint16_t suite;
    } cases[] = {{"RC4-MD5", 0x0004}, {"EXP-RC4-MD5", 0x0003}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cipher);
        // Without this the second cipher's first connection would offer the session of the cipher
        // before it and would not be a full handshake.
        cache_.records.clear();
        PeerServer server(dir_, std::string("-ssl2 -cipher ") + c.cipher +
                                    " -cert server.crt -key server.key -WWW");
        ASSERT_TRUE(server.ready()) << server.Output();

        Connect(server);
        ASSERT_EQ(runHandshake(*ctx_), 0) << server.Output();
        EXPECT_EQ(ctx_->protocolVersion, protoSsl2);
        EXPECT_EQ(ctx_->suiteNumber, c.suite);
        EXPECT_EQ(ctx_->ssl2SessionIdHit, 0);
        // One call with one certificate, byte for byte the server's own.
        EXPECT_EQ(checked_, std::vector<std::vector<Bytes>>{{ReadFile(dir_ / "server.der")}});
        EXPECT_EQ(FetchPage(), page_);
        // Kept as version 2 under the SSL 3.0 suite number.
        ASSERT_EQ(cache_.records.size(), 1u);
        const Bytes& stored = cache_.records.begin()->second;
        // The version as four bytes and the suite as two, low byte first: suite 0x0003 gives
        // 020000000300.
        EXPECT_EQ(ToHex(Bytes(stored.begin() + 36, stored.begin() + 42)),
                  ToHex({2, 0, 0, 0, uint8_t(c.suite), 0}));

        // The same server process is used, since it holds the other half of the session to resume.
        Connect(server);
        ASSERT_EQ(runHandshake(*ctx_), 0) << server.Output();
        EXPECT_EQ(ctx_->ssl2SessionIdHit, 1);
        EXPECT_TRUE(checked_.empty());  // checked when it was stored
        EXPECT_EQ(ctx_->suiteNumber, c.suite);
        EXPECT_EQ(FetchPage(), page_);
        // Resuming keeps the single entry and adds no second one.
        EXPECT_EQ(cache_.records.size(), 1u);
    }
}

// The SSL 2.0-format hello leads to SSL 3.0 where the server answers in 3.0; the Finished
// messages of both sides cover the hello, so the handshake completes only when the hashes
// agree. Setting 100 takes no SSL 2.0 answer.
TEST_F(Ssl2Interop, CompatibleHelloAgainstSsl3Servers) {
    MakePeerCertificate(dir_, "server");
    const char* ssl3Only = "-no_ssl2 -no_tls1 -no_tls1_1 -no_tls1_2";
    struct Case {
        const char* options;
        int32_t setting;
        int result;
    } cases[] = {
        {ssl3Only, protoAny, 0},
        {"-cipher RC4-MD5", protoAny, 0},
        {ssl3Only, protoSsl3Hello2, 0},
        {"-ssl2", protoSsl3Hello2, errProtocol},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + std::to_string(c.setting));
        cache_.records.clear();
        PeerServer server(dir_, std::string(c.options) + " -cert server.crt -key server.key -WWW",
                          true);
        ASSERT_TRUE(server.ready()) << server.Output();
        Connect(server);
        setProtocolVersion(*ctx_, c.setting);
        ASSERT_EQ(runHandshake(*ctx_), c.result) << server.Output();
        // After the expected failure there is no connection to fetch a page over.
        if (c.result != 0) continue;
        EXPECT_EQ(ctx_->protocolVersion, protoSsl3);
        EXPECT_EQ(FetchPage(), page_);
    }
}

TEST_F(Ssl2Interop, CertificateRequestIsAnsweredWithNoCertificate) {
    MakePeerCertificate(dir_, "server");
    PeerServer server(dir_,
                      "-ssl2 -verify 1 -CAfile server.crt -cert server.crt "
                      "-key server.key -WWW");
    ASSERT_TRUE(server.ready()) << server.Output();
    Connect(server);
    ASSERT_EQ(runHandshake(*ctx_), 0) << server.Output();
    EXPECT_EQ(FetchPage(), page_);
}

// A listening socket on a free loopback port.
int ListenLoopback(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; getsockname then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The order matters: the port is known only once bind has succeeded. On failure the caller
    // gets -1 and *port is left alone.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// What the server here saw of the peer's s_client, and what the client printed.
struct ServedClient {
    int handshakes = 0;
    // Handshakes that resumed a session, a part of the count above.
    int hits = 0;
    int ssl2FormatHellos = 0;
    // From the latest connection, as each handshake overwrites it.
    int32_t version = 0;
    std::string received;
    std::string output;
};

class Ssl2ServerInterop : public Ssl2Interop {
  protected:
    // The server here for every connection that `s_client <options>` makes until it ends:
    // the handshake, then one line each way on the connection that sends one (reconnects close
    // at once).
    ServedClient Serve(const std::string& options) {
        ServedClient served;
        OpensslKey key;
        MakeOpensslKey(dir_, 1024, "own", key);
        EXPECT_EQ(RunIn(dir_,
                        "openssl req -x509 -md5 -new -key own.pem -subj /CN=localhost "
                        "-days 30 -outform DER -out own.der"),
                  0);
        Bytes certificate = ReadFile(dir_ / "own.der");
        int port = 0;
        int listener = ListenLoopback(&port);
        EXPECT_GE(listener, 0);
        // Set by the client thread and read by the accept loop, hence atomic.
        std::atomic<bool> clientDone{false};
        std::thread client([&] {
            // The sleep holds the client's input open for two more seconds; s_client quits at end
            // of input, which could otherwise come before the reply is printed.
            RunIn(dir_, "(echo ping-from-client; sleep 2) | '" + SslPeerPath() + "' s_client " +
                            options + " -connect 127.0.0.1:" + std::to_string(port) +
                            " >client.txt 2>&1");
            clientDone = true;
        });
        while (!clientDone && listener >= 0) {
            pollfd waiting{listener, POLLIN, 0};
            // Wakes at least every 100 ms to look at clientDone again, as no further connection
            // may come.
            if (::poll(&waiting, 1, 100) <= 0) continue;
            // A new context per connection, while the session cache is left alone so that
            // reconnects can resume.
            NewContext();
            setProtocolSide(*ctx_, sideServer);
            setOwnKey(*ctx_, &key.privateKey);
            EXPECT_EQ(addOwnCertificate(*ctx_, uint32_t(certificate.size()), certificate.data(),
                                        true, false),
                      0);
            SetPeerId("client");
            UseConnection(::accept(listener, nullptr, nullptr));
            EXPECT_EQ(runHandshake(*ctx_), 0);
            ++served.handshakes;
            served.hits += ctx_->resumed;
            // A challenge length above zero marks a client hello that came in SSL 2.0 format,
            // whatever version was then agreed.
            served.ssl2FormatHellos += ctx_->ssl2ChallengeLength > 0;
            served.version = ctx_->protocolVersion;
            // Exactly the size of "ping-from-client\n", 16 characters and the newline, so no more
            // is asked for than the client sends.
            uint8_t line[17];
            uint32_t got = sizeof line;
            // A reconnect that closes at once fails this read, which is expected; the loop goes on
            // to the next connection.
            if (readData(*ctx_, line, &got) == 0) {
                served.received.assign(reinterpret_cast<char*>(line), got);
                const std::string reply = "pong-from-server\n";
                uint32_t length = uint32_t(reply.size());
                EXPECT_EQ(writeData(*ctx_, reinterpret_cast<const uint8_t*>(reply.data()), &length),
                          0);
            }
        }
        // client.txt is complete only when the thread has ended, and the thread refers to local
        // variables here.
        client.join();
        if (listener >= 0) ::close(listener);
        Bytes output = ReadFile(dir_ / "client.txt");
        served.output.assign(output.begin(), output.end());
        return served;
    }
};

TEST_F(Ssl2ServerInterop, Ssl2ClientWithReconnects) {
    ServedClient served = Serve("-ssl2 -reconnect");
    EXPECT_EQ(served.received, "ping-from-client\n") << served.output;
    EXPECT_NE(served.output.find("pong-from-server"), std::string::npos) << served.output;
    EXPECT_NE(served.output.find("Reused, SSLv2, Cipher is RC4-MD5"), std::string::npos)
        << served.output;
    EXPECT_GE(served.handshakes, 2);
    // The first connection makes the session and each later one must resume it.
    EXPECT_EQ(served.hits, served.handshakes - 1);
    EXPECT_EQ(served.version, protoSsl2);
}

// With SSL 2.0 kinds among its ciphers and TLS off, the peer's client sends the SSL 2.0-format
// hello offering 3.0, which the server here answers in SSL 3.0.
TEST_F(Ssl2ServerInterop, CompatibleHelloAnsweredInSsl3) {
    // OpenSSL has a cipher named RC4-MD5 in both SSL 2.0 and 3.0, so the hello can carry a kind
    // for each.
    ServedClient served = Serve("-no_tls1 -no_tls1_1 -no_tls1_2 -cipher RC4-MD5");
    EXPECT_EQ(served.received, "ping-from-client\n") << served.output;
    EXPECT_NE(served.output.find("pong-from-server"), std::string::npos) << served.output;
    EXPECT_NE(served.output.find("Protocol  : SSLv3"), std::string::npos) << served.output;
    // One connection, as -reconnect is not given.
    EXPECT_EQ(served.handshakes, 1);
    EXPECT_EQ(served.ssl2FormatHellos, 1);
    EXPECT_EQ(served.version, protoSsl3);
}

}  // namespace
