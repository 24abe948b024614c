// The server here takes a ClientKeyExchange that does not open to a pre-master secret like a
// good one and fails only at the Finished, so its answers tell nothing about the padding.

#include "pagepull/ssl/handshake/handshake_driver.h"
#include "pagepull/ssl/ssl3/ssl3.h"
#include "tests/pagepull/ssl/ssl3/endpoint.h"

namespace {

Bytes Message(uint8_t type, const Bytes& body) {
    Bytes out{type, uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size())};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes ClientHello() {
    Bytes body = FromHex("0300");
    body.insert(body.end(), 32, 0x42);
    Bytes rest = FromHex(
        "00"
        "0002"
        "0004"
        "0100");
    body.insert(body.end(), rest.begin(), rest.end());
    return Record3(22, Message(hsClientHello, body));
}

struct Case {
    const char* name;
    Bytes keyExchange;
    int32_t stateAfter;  // where the server is once the key exchange is in
};

TEST(ServerCountermeasure, BadPaddingCarriesOnToTheFinished) {
    SharedPki();
    const Case cases[] = {
        {"random block", Bytes(128, 0x5A), stateAwaitFinished},
        {"zero block", Bytes(128, 0x00), stateAwaitFinished},
        {"short block", Bytes(127, 0x5A), stateFailed},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        MemoryCache cache;
        {
            Endpoint server(sideServer, fds[0], cache, "client", 91);
            SocketEnd peer{fds[1]};
            uint32_t sent;
            Bytes hello = ClientHello();
            SocketWrite(uint32_t(hello.size()), hello.data(), &sent, &peer);
            ASSERT_EQ(handshakeStep(*server.ctx), 0) << c.name;
            ASSERT_EQ(flushQueue(*server.ctx), 0);
            Bytes exchange = Record3(22, Message(hsClientKeyExchange, c.keyExchange));
            SocketWrite(uint32_t(exchange.size()), exchange.data(), &sent, &peer);
            int result = handshakeStep(*server.ctx);
            EXPECT_EQ(server.ctx->state, c.stateAfter) << c.name;
            if (c.stateAfter == stateFailed) {
                EXPECT_EQ(result, errProtocol) << c.name;
                continue;
            }
            EXPECT_EQ(result, 0) << c.name;
            // Keys from the random stand-in: the client's Finished fails its MAC.
            Bytes finish = Record3(20, FromHex("01"));
            Bytes finished = Record3(22, Bytes(52, 0x33));
            finish.insert(finish.end(), finished.begin(), finished.end());
            SocketWrite(uint32_t(finish.size()), finish.data(), &sent, &peer);
            EXPECT_EQ(handshakeStep(*server.ctx), 0) << c.name;
            EXPECT_EQ(handshakeStep(*server.ctx), errProtocol) << c.name;
        }
        ::close(fds[1]);
    }
}

}  // namespace
