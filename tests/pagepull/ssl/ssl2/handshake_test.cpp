/*
 * Runs SSL 2.0 handshakes through the engine over a local socket pair, with the test playing the
 * peer from hand-built bytes. Free functions frame, read and encrypt records, and the fixture
 * gives each table row a new context and new sockets. The client tests cover the hello bytes, the
 * result for bad server messages and a resumed session; the last test puts the engine in the
 * server role and steps it message by message. Peer bytes are queued before the engine runs,
 * except where the reply depends on the client's challenge and a thread has to answer.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "pagepull/ssl/crypto/md5.h"
#include "pagepull/ssl/crypto/rc4.h"
#include "pagepull/ssl/handshake/handshake_driver.h"
#include "pagepull/ssl/ssl2/hello.h"
#include "pagepull/ssl/ssl2/key_material.h"
#include "pagepull/ssl/ssl2/master_key.h"
#include "pagepull/ssl/ssl2/messages.h"
#include "tests/pagepull/ssl/engine/engine_fixture.h"
#include "tests/pagepull/ssl/pki.h"
#include "tests/pagepull/ssl/ssl2/peer_server.h"

namespace {

// SSL 2.0 record in the clear, 2-byte header.
Bytes Record2(const Bytes& content) {
    // The top bit marks the 2-byte header and the other 15 bits carry the length, so content must
    // stay below 32768 bytes. The 3-byte ERROR message 00 00 01 becomes 80 03 00 00 01.
    Bytes out{uint8_t(0x80 | content.size() >> 8), uint8_t(content.size())};
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// SERVER-HELLO message: hit, certificate type, version, certificate, specs, connection ID.
Bytes ServerHello(uint8_t hit, uint8_t type, uint16_t version, const Bytes& certificate,
                  const Bytes& specs, const Bytes& connection) {
    auto u16 = [](size_t v) { return Bytes{uint8_t(v >> 8), uint8_t(v)}; };
    // All three lengths come before the three fields they describe, high byte first. Nothing is
    // validated here, which lets a test build a connection ID of 15 bytes or a certificate type
    // the client does not accept.
    return Cat({{4, hit, type},
                u16(version),
                u16(certificate.size()),
                u16(specs.size()),
                u16(connection.size()),
                certificate,
                specs,
                connection});
}

// The first record the engine wrote: its content without the 2-byte header.
Bytes FirstRecord2(const Bytes& written) {
    // A missing header, a clear top bit or a record cut short gives empty bytes instead of a read
    // past the end. With the header 80 25 the length is 37.
    if (written.size() < 2 || !(written[0] & 0x80)) return {};
    size_t length = size_t(written[0] & 0x7F) << 8 | written[1];
    if (written.size() < 2 + length) return {};
    return Bytes(written.begin() + 2, written.begin() + 2 + long(length));
}

// The session record the cache file format holds, without certificates.
Bytes CachedSession2(const Bytes& sessionId, uint16_t suite, const Bytes& master) {
    Bytes out(96, 0);
    // The ID has 32 bytes of room (offsets 4 to 35) and the master key 54 (42 to 95), and neither
    // copy is checked. The suite is stored low byte first, the reverse of the wire: 0x0004 becomes
    // 04 00.
    out[0] = uint8_t(sessionId.size());
    std::memcpy(out.data() + 4, sessionId.data(), sessionId.size());
    out[36] = 2;
    out[40] = uint8_t(suite), out[41] = uint8_t(suite >> 8);
    std::memcpy(out.data() + 42, master.data(), master.size());
    return out;
}

// One SSL 2.0 record's content from fd, read in full.
Bytes ReadRecord2(int fd) {
    uint8_t header[2];
    // MSG_WAITALL blocks until both bytes are there, so a header split across sends is still read
    // whole; a closed connection gives a short count and an empty result.
    if (::recv(fd, header, 2, MSG_WAITALL) != 2 || !(header[0] & 0x80)) return {};
    Bytes content(size_t(header[0] & 0x7F) << 8 | header[1]);
    if (::recv(fd, content.data(), content.size(), MSG_WAITALL) != ssize_t(content.size())) {
        return {};
    }
    return content;
}

// An SSL 2.0 record under RC4 with MD5, as the server writes it: MAC over key, content and
// sequence number, then both encrypted.
Bytes Sealed2(const Bytes& key, Rc4State& rc4, uint32_t sequence, const Bytes& content) {
    // The sequence number enters the MAC as four big-endian bytes but is not sent. The RC4 state
    // is taken by reference because its keystream runs on from one record to the next, so records
    // must be sealed in the order they are sent.
    Bytes seq{uint8_t(sequence >> 24), uint8_t(sequence >> 16), uint8_t(sequence >> 8),
              uint8_t(sequence)};
    Bytes macInput = Cat({key, content, seq});
    uint8_t mac[16];
    md5(macInput.data(), macInput.size(), mac);
    Bytes body = Cat({Bytes(mac, mac + 16), content});
    rc4Crypt(body.data(), body.size(), rc4);
    return Record2(body);
}

// Type 1, version 0x0300, 12 bytes of specs, no session ID and a 16-byte challenge, then four
// 3-byte specs: SSL 3.0 suites 0x0004 and 0x0003, and the SSL 2.0 kinds 010080 and 020080.
const char kCompatibleHead[] =
    "01"
    "0300"
    "000c"
    "0000"
    "0010"
    "000004000003010080020080";

int TrustAll(uint32_t, const ByteRange*, void*) {
    return 0;
}

// The hook's non-zero result ends the handshake and comes back from runHandshake unchanged.
int TrustNone(uint32_t, const ByteRange*, void*) {
    return errCertRejected;
}

class Ssl2Handshake : public EngineTest {
  protected:
    // A new context on a new socket pair.
    void Fresh() {
        ::close(local_.fd);
        ::close(peer_);
        // The old ends are closed first so that a loop can call this per row without running up
        // descriptors. "peer" is also the key under which tests store a cached session, and a row
        // that wants another certificate hook must set it after this call.
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        local_.fd = fds[0];
        peer_ = fds[1];
        NewContext();
        SetPeerId("peer");
        setCertCheckHook(*ctx_, TrustAll, nullptr);
    }

    // Sends the hello for `setting` to a peer that has already closed; its bytes.
    Bytes HelloFor(int32_t setting) {
        // With the peer closed beforehand, the handshake fails once it looks for an answer, so no
        // second thread is needed and the failure is expected. Because Fresh replaces the context,
        // anything set on an earlier one is gone by the time the hello is written.
        Fresh();
        setProtocolVersion(*ctx_, setting);
        PeerCloses();
        EXPECT_NE(runHandshake(*ctx_), 0);
        return FirstRecord2(PeerReceives());
    }
};

TEST_F(Ssl2Handshake, HelloForEachSetting) {
    struct Case {
        int32_t setting;
        std::string head;  // type, version, lengths, specs
        int32_t settingAfter;
        bool hashed;
    } cases[] = {
        {protoAny, kCompatibleHead, protoAny, true},
        {protoSsl3Hello2, kCompatibleHead, protoSsl3, true},
        {protoSsl2,
         "01"
         "0002"
         "0006"
         "0000"
         "0010"
         "010080020080",
         protoSsl2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Bytes hello = HelloFor(c.setting);
        // The head is counted in hex digits, two to a byte: 42 digits are 21 bytes, and the
        // 16-byte challenge makes 37.
        ASSERT_EQ(hello.size(), c.head.size() / 2 + 16);
        EXPECT_EQ(ToHex(hello).substr(0, c.head.size()), c.head);
        Bytes challenge(hello.end() - 16, hello.end());
        // SSL 3.0 right-aligns a shorter challenge in the 32-byte client random and fills the
        // front with zeros; both sides must do so or their derived keys differ.
        EXPECT_EQ(Bytes(ctx_->clientRandom, ctx_->clientRandom + 16), Bytes(16, 0));
        EXPECT_EQ(Bytes(ctx_->clientRandom + 16, ctx_->clientRandom + 32), challenge);
        EXPECT_EQ(ctx_->protocolVersion, c.settingAfter);
        if (c.hashed) {
            // Finishing a copy leaves the context's running hash as it was. The hash must cover
            // the hello message without its 2-byte record header, which is just what FirstRecord2
            // returned.
            Md5Context running = ctx_->handshakeMd5;
            uint8_t ours[16], expected[16];
            md5Final(running, ours);
            md5(hello.data(), hello.size(), expected);
            EXPECT_EQ(ToHex(ours, 16), ToHex(expected, 16));
        }
    }
}

// A session from an SSL 2.0 server is offered where the hello may lead to SSL 2.0, and the hello
// stays the one the setting asks for.
TEST_F(Ssl2Handshake, StoredSsl2SessionNeverChoosesTheHello) {
    const Bytes id(16, 0x5A);
    struct Case {
        int32_t setting;
        uint16_t suite;
        std::string head;
    } cases[] = {
        {protoAny, 0x0004,
         "01"
         "0300"
         "000c"
         "0010"
         "0010"
         "000004000003010080020080" +
             ToHex(id)},
        {protoSsl2, 0x0004,
         "01"
         "0002"
         "0006"
         "0010"
         "0010"
         "010080020080" +
             ToHex(id)},
        {protoSsl3Hello2, 0x0004, kCompatibleHead},
        {protoAny, 0x0001, kCompatibleHead},  // a suite no longer offered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Fresh();
        // The cache belongs to the fixture, so this entry outlives the second Fresh inside
        // HelloFor. Rows that expect kCompatibleHead prove through its zero ID length that the
        // stored session was not offered.
        cache_.records[ToBytes("peer")] = CachedSession2(id, c.suite, Bytes(16, 0x33));
        Bytes hello = HelloFor(c.setting);
        EXPECT_EQ(ToHex(hello).substr(0, c.head.size()), c.head);
    }
}

TEST_F(Ssl2Handshake, HostileServerEndsWithItsCode) {
    ScratchDir dir;
    MakePeerCertificate(dir, "server");
    const Bytes cert = ReadFile(dir / "server.der"), rc4 = FromHex("010080"), id(16, 7);
    // The ERROR record as hex text, 8003000001. The client is expected to send it just for the two
    // errNegotiation rows, where the server's certificate type or cipher kinds cannot be used.
    const std::string error1 = ToHex(Record2({0, 0, 1}));
    struct Case {
        const char* what;
        Bytes sent;
        int result;
        bool sendsError1;
        CertCheckHook check = TrustAll;
    } cases[] = {
        {"version 3", Record2(ServerHello(0, 1, 0x0300, cert, rc4, id)), errProtocol, false},
        {"connection ID of 15", Record2(ServerHello(0, 1, 2, cert, rc4, Bytes(15, 7))), errProtocol,
         false},
        {"connection ID of 33", Record2(ServerHello(0, 1, 2, cert, rc4, Bytes(33, 7))), errProtocol,
         false},
        {"specs of 4 bytes", Record2(ServerHello(0, 1, 2, cert, FromHex("01008002"), id)),
         errProtocol, false},
        {"certificate type 2", Record2(ServerHello(0, 2, 2, cert, rc4, id)), errNegotiation, true},
        {"only DES", Record2(ServerHello(0, 1, 2, cert, FromHex("060040"), id)), errNegotiation,
         true},
        {"a hit on no session", Record2(ServerHello(1, 0, 2, {}, {}, id)), errProtocol, false},
        {"an ERROR", Record2({0, 0, 1}), errProtocol, false},
        {"an escape record", FromHex("4003000400000000"), errProtocol, false},
        {"an empty message", Record2({4}), errProtocol, false},
        {"a certificate the check rejects", Record2(ServerHello(0, 1, 2, cert, rc4, id)),
         errCertRejected, false, TrustNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        setCertCheckHook(*ctx_, c.check, nullptr);
        PeerSends(c.sent);
        PeerCloses();
        EXPECT_EQ(runHandshake(*ctx_), c.result);
        // The specific code is reported once; a failed context answers the next call with
        // errClosedAbort.
        EXPECT_EQ(runHandshake(*ctx_), errClosedAbort);
        // The client's hello arrives in the same bytes, so the record is searched for rather than
        // compared with the whole output.
        bool sentError1 = ToHex(PeerReceives()).find(error1) != std::string::npos;
        EXPECT_EQ(sentError1, c.sendsError1);
    }
}

TEST_F(Ssl2Handshake, ServerVerifyMustEchoTheChallenge) {
    const Bytes id(16, 0x5A), master(16, 0x33), connection(16, 0xC7);
    for (bool wrong : {false, true}) {
        SCOPED_TRACE(wrong);
        Fresh();
        cache_.records[ToBytes("peer")] = CachedSession2(id, 0x0004, master);
        // The reply has to echo a challenge that is known only once the hello has been read, hence
        // the thread. Resuming a cached session spares it the RSA exchange, since both sides
        // already hold the master key.
        std::thread server([&] {
            Bytes hello = ReadRecord2(peer_);
            if (hello.size() < 16) return;
            Bytes challenge(hello.end() - 16, hello.end());
            uint8_t material[32];
            deriveKeyMaterial2({16, master.data()}, {16, challenge.data()}, {16, connection.data()},
                               material, 32);
            Bytes key(material, material + 16);  // the client's read key
            Rc4State rc4;
            rc4SetKey(key.data(), key.size(), rc4);
            // The bit is flipped after the keys are derived, so encryption and MAC stay right and
            // the echo check alone can fail.
            if (wrong) challenge[0] ^= 1;
            // Records in the clear are counted too: SERVER-HELLO is number 0, so the first sealed
            // record uses 1.
            Bytes out = Cat({Record2(ServerHello(1, 0, 2, {}, {}, connection)),
                             Sealed2(key, rc4, 1, Cat({{5}, challenge})),
                             Sealed2(key, rc4, 2, Cat({{6}, id}))});
            ::send(peer_, out.data(), out.size(), MSG_NOSIGNAL);
        });
        int result = runHandshake(*ctx_);
        server.join();
        EXPECT_EQ(result, wrong ? errProtocol : 0);
        // Set in both runs, because the hit is accepted before the echo is compared.
        EXPECT_EQ(ctx_->ssl2SessionIdHit, 1);
    }
}

// The server role takes an SSL 2.0-only hello and then refuses a key whose padding carries the
// rollback mark while it could have spoken SSL 3.0 itself; one that speaks SSL 2.0 alone takes
// it, and an unmarked key goes through either way.
TEST_F(Ssl2Handshake, ServerRefusesTheRollbackMarkWhileItSpeaksSsl3) {
    Pki& pki = SharedPki();
    struct Case {
        int32_t setting;
        bool marked;
        int result;
    } cases[] = {
        {protoAny, true, errProtocol},
        {protoAny, false, 0},
        {protoSsl2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + (c.marked ? " marked" : ""));
        Fresh();
        setProtocolSide(*ctx_, sideServer);
        setProtocolVersion(*ctx_, c.setting);
        setOwnKey(*ctx_, &pki.leafKey.privateKey);
        ASSERT_EQ(addOwnCertificate(*ctx_, uint32_t(pki.leafDer.size()), pki.leafDer.data(), false,
                                    false),
                  0);
        const Bytes specs = FromHex("010080"), challenge(16, 0x3C);
        Ssl2ClientHello hello{2, {3, specs.data()}, {}, {16, challenge.data()}};
        Bytes helloMessage(clientHello2Length(hello));
        writeClientHello2(hello, helloMessage.data());
        PeerSends(Record2(helloMessage));
        // One step takes the queued hello, and the state then shows that the server waits for the
        // key. The test can therefore play both sides in a single thread.
        ASSERT_EQ(handshakeStep(*ctx_), 0);
        ASSERT_EQ(ctx_->state, stateAwaitClientMasterKey2);

        const Bytes secret(16, 0x77);
        RandomGenerator padding = SeededGenerator(5);
        uint8_t encrypted[kRsaMaxLength];
        uint32_t encryptedLength = 0;
        ASSERT_EQ(encryptSecretKey2({16, secret.data()}, pki.leafKey.publicKey, padding, c.marked,
                                    encrypted, &encryptedLength),
                  0);
        // RC4 with a 128-bit key sends all 16 secret bytes encrypted and needs no IV, so the clear
        // key and the key argument stay empty.
        Ssl2ClientMasterKey key{0x010080, {}, {encryptedLength, encrypted}, {}};
        Bytes keyMessage(clientMasterKey2Length(key));
        writeClientMasterKey2(key, keyMessage.data());
        PeerSends(Record2(keyMessage));
        EXPECT_EQ(handshakeStep(*ctx_), c.result);
        EXPECT_EQ(ctx_->state, c.result == 0 ? stateAwaitClientFinished2 : stateFailed);
    }
}

}  // namespace
