/*
 * Checks the SSL 2.0 message writers and decoders and the choice of cipher kinds one call at a
 * time, without sockets or encryption. Messages are compared as hex text, and decoders are given
 * the body without its leading type byte. The tables of bad input keep two results apart:
 * errProtocol for a message whose structure is broken, and errNegotiation for a well-formed one
 * whose offer cannot be used.
 */
#include <gtest/gtest.h>

#include "pagepull/ssl/engine/cipher_suites.h"
#include "pagepull/ssl/ssl2/hello.h"
#include "pagepull/ssl/ssl2/kind_map.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "pagepull/ssl/ssl_result.h"
#include "tests/pagepull/ssl/hex.h"

namespace {

// This only borrows the vector's memory; a range over a temporary is good until the end of the
// full expression and no longer.
ByteRange Range(const Bytes& bytes) {
    return {uint32_t(bytes.size()), bytes.data()};
}

Bytes Of(ByteRange range) {
    return Bytes(range.data, range.data + range.length);
}

// Strongest first; a client's default leaves NULL-MD5 and anonymous Diffie-Hellman out.
TEST(Ssl2Hello, SpecsOfferSsl3SuitesThenUsableKinds) {
    // With nothing refused, four SSL 3.0 suites and two SSL 2.0 kinds come out, 6 entries of 3
    // bytes or 18 in all. The first argument adds the SSL 3.0 suites, and the second is a mask of
    // suites to leave out.
    uint8_t out[helloSpecsCapacity2(4)];
    uint32_t n = writeHelloSpecs2(true, 0, out);
    EXPECT_EQ(ToHex(out, n), "000004000003000018000001010080020080");
    n = writeHelloSpecs2(true, kClientRefusedSuites, out);
    EXPECT_EQ(ToHex(out, n), "000004000003010080020080");
    n = writeHelloSpecs2(false, kClientRefusedSuites, out);
    EXPECT_EQ(ToHex(out, n), "010080020080");
    n = writeHelloSpecs2(false, 0x01, out);  // RC4-MD5 off: its kind goes too
    EXPECT_EQ(ToHex(out, n), "020080");
}

// The client takes the strongest kind listed, whatever the server's order.
TEST(Ssl2Kinds, ClientTakesTheStrongestKindListed) {
    struct Case {
        const char* specs;
        int result;
        uint16_t suite;
    } cases[] = {
        {"020080010080", 0, 0x0004},   {"060040020080", 0, 0x0003}, {"060040", errNegotiation, 0},
        {"000004", errNegotiation, 0},  // a 3-byte SSL 3.0 suite is no SSL 2.0 kind
        {"", errNegotiation, 0},
    };
    for (const Case& c : cases) {
        Bytes specs = FromHex(c.specs);
        uint16_t suite = 0;
        // In the first row the weaker 020080 is listed before 010080, and 0x0004 still wins. On
        // errNegotiation the output keeps the 0 it was given.
        EXPECT_EQ(chooseStrongestKind2(Range(specs), kClientRefusedSuites, &suite), c.result)
            << c.specs;
        EXPECT_EQ(suite, c.suite) << c.specs;
    }
}

TEST(Ssl2Hello, ClientHelloOnTheWire) {
    Bytes specs = FromHex("010080020080"), session(16, 0xAB), challenge(16, 0x5C);
    // The lengths on the wire count bytes, not entries: two specs give 0006, and the session ID
    // and challenge give 0010 each.
    Ssl2ClientHello hello{0x0300, Range(specs), Range(session), Range(challenge)};
    Bytes out(clientHello2Length(hello));
    writeClientHello2(hello, out.data());
    EXPECT_EQ(ToHex(out),
              "01"
              "0300"
              "0006"
              "0010"
              "0010"
              "010080020080" +
                  ToHex(session) + ToHex(challenge));

    Ssl2ClientHello back;
    ASSERT_EQ(decodeClientHello2({uint32_t(out.size() - 1), out.data() + 1}, &back), 0);
    EXPECT_EQ(back.version, 0x0300);
    EXPECT_EQ(Of(back.cipherSpecs), specs);
    EXPECT_EQ(Of(back.sessionId), session);
    EXPECT_EQ(Of(back.challenge), challenge);
}

TEST(Ssl2Hello, ServerRefusesMalformedClientHello) {
    // Thirty-two 'c' digits are 16 bytes of 0xCC, and substr(2) drops one byte to leave 15. In the
    // "26 bytes" row the lengths do add up (8 + 18), but the fixed fields, one spec and the
    // shortest challenge already take 8 + 3 + 16 = 27.
    const std::string challenge16(32, 'c');
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"specs not in threes", "0002 0004 0000 0010 01008002" + challenge16},
        {"session ID of 8", "0002 0003 0008 0010 010080 0000000000000000" + challenge16},
        {"challenge of 15", "0002 0003 0010 000f 010080" + challenge16 + challenge16.substr(2)},
        {"challenge of 33", "0002 0003 0000 0021 010080" + challenge16 + challenge16 + "00"},
        {"one byte left over", "0002 0003 0000 0010 010080" + challenge16 + "00"},
        {"one byte short", "0002 0006 0000 0010 010080020080" + challenge16.substr(2)},
        {"26 bytes", "0002 0000 0000 0012" + challenge16 + "0000"},
    };
    for (const Case& c : cases) {
        Bytes body = FromHex(c.body);
        Ssl2ClientHello hello;
        EXPECT_EQ(decodeClientHello2(Range(body), &hello), errProtocol) << c.what;
    }
}

// A SERVER-HELLO body: hit, type, version, certificate, specs, connection ID.
Bytes ServerHelloBody(uint8_t hit, uint8_t type, uint16_t version, const Bytes& certificate,
                      const Bytes& specs, const Bytes& connection) {
    // The writer does not refuse bad field sizes, so the same helper builds the bodies that the
    // decoder must reject. The type byte is checked here and then dropped, as the decoder expects.
    Ssl2ServerHello hello{hit, type, version, Range(certificate), Range(specs), Range(connection)};
    Bytes out(serverHello2Length(hello));
    writeServerHello2(hello, out.data());
    EXPECT_EQ(out[0], msg2ServerHello);
    return Bytes(out.begin() + 1, out.end());
}

TEST(Ssl2Hello, ServerHelloRoundTrip) {
    Bytes certificate = FromHex("3003020101"), specs = FromHex("060040020080");
    Bytes connection(16, 0x11);
    Bytes body = ServerHelloBody(0, 1, 2, certificate, specs, connection);
    // Hit 00, type 01, version 0002, then the lengths 0005, 0006 and 0010. These ten bytes come
    // before the variable fields.
    EXPECT_EQ(ToHex(body).substr(0, 20), "00010002000500060010");
    Ssl2ServerHello hello;
    ASSERT_EQ(decodeServerHello2(Range(body), &hello), 0);
    EXPECT_EQ(Of(hello.certificate), certificate);
    EXPECT_EQ(Of(hello.cipherSpecs), specs);
    EXPECT_EQ(Of(hello.connectionId), connection);

    // A hit carries no certificate, type or specs, since both sides reuse the stored session; 32
    // bytes is the longest connection ID accepted.
    Bytes hit = ServerHelloBody(1, 0, 2, {}, {}, Bytes(32, 0x22));
    ASSERT_EQ(decodeServerHello2(Range(hit), &hello), 0);
    EXPECT_EQ(hello.sessionIdHit, 1);
    EXPECT_EQ(hello.connectionId.length, 32u);
}

TEST(Ssl2Hello, ClientRefusesHostileServerHello) {
    Bytes cert = FromHex("3003020101"), specs = FromHex("010080"), id16(16, 1);
    // The extra byte is added after writing, so the three length fields no longer account for the
    // whole body.
    Bytes lengthMismatch = ServerHelloBody(0, 1, 2, cert, specs, id16);
    lengthMismatch.push_back(0);
    Bytes specsNotThrees = ServerHelloBody(0, 1, 2, cert, FromHex("0100800200"), id16);
    struct Case {
        const char* what;
        Bytes body;
        int result;
    } cases[] = {
        {"version 3", ServerHelloBody(0, 1, 0x0300, cert, specs, id16), errProtocol},
        {"connection ID of 15", ServerHelloBody(0, 1, 2, cert, specs, Bytes(15, 1)), errProtocol},
        {"connection ID of 33", ServerHelloBody(0, 1, 2, cert, specs, Bytes(33, 1)), errProtocol},
        {"specs of 5 bytes", specsNotThrees, errProtocol},
        {"a byte more than the lengths", lengthMismatch, errProtocol},
        {"9 bytes", FromHex("000100020000000000"), errProtocol},
        {"hit with a certificate", ServerHelloBody(1, 1, 2, cert, {}, id16), errProtocol},
        {"hit with specs", ServerHelloBody(1, 0, 2, {}, specs, id16), errProtocol},
        {"certificate type 2", ServerHelloBody(0, 2, 2, cert, specs, id16), errNegotiation},
    };
    // A hit must come without certificate and specs, so either one is an error. The "9 bytes" row
    // is one short of the fixed fields, and certificate type 2 is well formed but unusable, hence
    // the different code.
    for (const Case& c : cases) {
        Ssl2ServerHello hello;
        EXPECT_EQ(decodeServerHello2(Range(c.body), &hello), c.result) << c.what;
    }
}

TEST(Ssl2Kinds, FirstUsableSpecChoosesTheSuite) {
    struct Case {
        const char* specs;
        bool acceptSsl3;
        int result;
        uint16_t suite;
    } cases[] = {
        {"060040", false, errNegotiation, 0},
        {"060040020080", false, 0, 0x0003},
        {"ffffff010080020080", false, 0, 0x0004},
        {"040080", false, errNegotiation, 0},  // mapped, but not in the suite table
        {"000004010080", false, 0, 0x0004},    // 3-byte suite skipped in SSL 2.0
        {"000018010080", true, 0, 0x0018},
        {"000005000000", true, errNegotiation, 0},
        {"", false, errNegotiation, 0},
    };
    for (const Case& c : cases) {
        Bytes specs = FromHex(c.specs);
        uint16_t suite = 0;
        // Here the order of the list decides: entries that are unknown or unusable are skipped and
        // the first usable one wins. 000018010080 gives 0x0018 only because that row accepts SSL
        // 3.0 suites; 000004010080 without them falls through to the kind 010080.
        EXPECT_EQ(chooseSuite2(Range(specs), c.acceptSsl3, &suite), c.result) << c.specs;
        EXPECT_EQ(suite, c.suite) << c.specs;
    }
    // The mapping also runs from suite to kind, and 0 means that the suite has no SSL 2.0
    // counterpart.
    EXPECT_EQ(ssl2KindOfSuite(0x0003), 0x020080u);
    EXPECT_EQ(ssl2KindOfSuite(0x0018), 0u);
}

TEST(Ssl2Messages, Framing) {
    // Type 8 is the highest accepted and 9 is refused. A type byte with nothing after it is
    // refused as well, so a body has at least one byte.
    struct Case {
        const char* content;
        int result;
    } cases[] = {
        {"0500", 0}, {"08ff", 0}, {"05", errProtocol}, {"09aa", errProtocol}, {"", errProtocol},
    };
    for (const Case& c : cases) {
        Bytes content = FromHex(c.content);
        uint8_t type = 0xFF;
        ByteRange body;
        EXPECT_EQ(splitMessage2(Range(content), &type, &body), c.result) << c.content;
        if (c.result == 0) {
            EXPECT_EQ(body.length, content.size() - 1);
        }
    }
}

TEST(Ssl2Messages, ShortMessagesOnTheWire) {
    // The type byte 00 is followed by the error code in two bytes, high byte first.
    uint8_t error[kError2Length];
    writeError2(error2NoCertificate, error);
    EXPECT_EQ(ToHex(error, sizeof error), "000002");

    Bytes connection(16, 0x42);
    // One type byte plus the longest ID. The writer returns the length used, here 17 of the
    // available bytes.
    uint8_t finished[1 + kSsl2MaxIdLength];
    uint32_t n = writeTagged2(msg2ClientFinished, Range(connection), finished);
    EXPECT_EQ(ToHex(finished, n), "03" + ToHex(connection));
}

TEST(Ssl2Messages, EchoAndSessionIdChecks) {
    // The wrong echo differs in its last byte only, which catches a comparison that stops early.
    // The shorter one is a true prefix, so the lengths must be compared too.
    Bytes challenge(16, 0x5C), wrong = challenge;
    wrong[15] ^= 1;
    Bytes shorter(challenge.begin(), challenge.end() - 1);
    EXPECT_EQ(checkEcho2(Range(challenge), Range(challenge)), 0);
    EXPECT_EQ(checkEcho2(Range(wrong), Range(challenge)), errProtocol);
    EXPECT_EQ(checkEcho2(Range(shorter), Range(challenge)), errProtocol);

    // The two sizes sit on either side of the 32-byte limit for a session ID.
    Bytes id32(32, 7), id33(33, 7);
    ByteRange session;
    EXPECT_EQ(decodeServerFinished2(Range(id32), &session), 0);
    EXPECT_EQ(session.length, 32u);
    EXPECT_EQ(decodeServerFinished2(Range(id33), &session), errProtocol);
}

}  // namespace
