// The handshake driver, alerts and application data, with the test playing a scripted peer on
// the other end of a socket pair.

#include "pagepull/ssl/engine/session_cache.h"
#include "pagepull/ssl/handshake/handshake_driver.h"
#include "tests/pagepull/ssl/engine/engine_fixture.h"

namespace {

// Scripts the peer by queuing its records in the socket before the engine runs, since the
// transport blocks and both ends live on one thread. A test puts the context into a state, sends
// the records, drives the engine through a read, a write or a handshake call, then compares the
// result code, the state and the hex of what the engine wrote. Tests that loop over cases call
// TearDown and SetUp by hand, which gives each case a fresh context and socket pair and checks its
// memory; the session cache is carried over.
const std::string kPeer = "peer-one";

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

class SessionTest : public EngineTest {
  protected:
    // A cached record for kPeer: version 768, a 4-byte ID, suite 4, no certificates.
    void CacheSession() {
        // Numbers in the record are little-endian: the ID length at 0, the ID from 4, the version
        // at 36 and the suite at 40. Bytes 00 03 at 36 thus read as 0x0300, which is 768.
        Bytes record(kCachedSessionHeader, 0);
        record[0] = 4;
        record[4] = 0xAB, record[5] = 0xCD, record[6] = 0xEF, record[7] = 0x01;
        record[36] = 0x00, record[37] = 0x03;
        record[40] = 0x04;
        cache_.records[ToBytes(kPeer)] = record;
        SetPeerId(kPeer);
    }
    bool Cached() const { return cache_.records.count(ToBytes(kPeer)) > 0; }

    // The length goes in as the room in the buffer and comes back as the bytes delivered, so text
    // also shows what arrived before a failure.
    int Read(std::string* text, uint32_t size) {
        Bytes buffer(size);
        uint32_t length = size;
        int result = readData(*ctx_, buffer.data(), &length);
        text->assign(buffer.begin(), buffer.begin() + length);
        return result;
    }

    // Once a session has ended, handshake, read and write all give the same code and move no
    // bytes. The length is set to 1 again before the write because the read has brought it to 0.
    void ExpectClosedForEver(int code) {
        uint8_t byte = 0;
        uint32_t length = 1;
        EXPECT_EQ(runHandshake(*ctx_), code);
        EXPECT_EQ(readData(*ctx_, &byte, &length), code);
        EXPECT_EQ(length, 0u);
        length = 1;
        EXPECT_EQ(writeData(*ctx_, &byte, &length), code);
        EXPECT_EQ(length, 0u);
    }
};

TEST_F(SessionTest, ReceivedAlerts) {
    // A body is pairs of level and description, level 01 being a warning and 02 fatal. Some
    // descriptions end the session even as warnings, such as 0a and 14. Alerts in one record are
    // taken in turn, so 012a0114 fails on its second pair, and a body of odd length is answered
    // with illegal_parameter, 2f.
    struct Case {
        std::string body;
        int result;
        std::string answer;  // the engine's reply on the wire
        bool cacheKept;
    } cases[] = {
        {"0200", errFatalAlert, "", false},
        {"022a", errFatalAlert, "", false},
        {"0100", errClosedGracefully, "15030000020100", true},
        {"012a", 0, "", true},
        {"012e", 0, "", true},
        {"0129", 0, "", true},  // no_certificate outside a server's wait for one
        {"0164", 0, "", true},
        {"012a012b", 0, "", true},
        {"010a", errFatalAlert, "", false},
        {"0114", errFatalAlert, "", false},
        {"011e", errFatalAlert, "", false},
        {"0128", errFatalAlert, "", false},
        {"012f", errFatalAlert, "", false},
        {"012a0114", errFatalAlert, "", false},
        {"01", errProtocol,
         "150300000202"
         "2f",
         false},
        {"012a01", errProtocol,
         "150300000202"
         "2f",
         false},
    };
    for (const Case& c : cases) {
        CacheSession();
        MakeReady();
        PeerSends(Record3(21, FromHex(c.body)));
        // Data behind the alert shows which way it went: it is delivered if the alert was ignored
        // and withheld if the session ended.
        PeerSends(Record3(23, ToBytes("after")));
        std::string text;
        EXPECT_EQ(Read(&text, 5), c.result) << c.body;
        EXPECT_EQ(text, c.result == 0 ? "after" : "") << c.body;
        EXPECT_EQ(ToHex(PeerReceives()), c.answer) << c.body;
        EXPECT_EQ(Cached(), c.cacheKept) << c.body;
        if (c.result == errClosedGracefully) ExpectClosedForEver(errClosedGracefully);
        // The alert's own code is reported once; later calls give errClosedAbort. A graceful close
        // keeps its code.
        if (c.result != 0 && c.result != errClosedGracefully) ExpectClosedForEver(errClosedAbort);
        TearDown();
        SetUp();
    }
}

TEST_F(SessionTest, NoCertificateWarningStandsForAnEmptyCertificate) {
    setProtocolSide(*ctx_, sideServer);
    setProtocolVersion(*ctx_, protoSsl3);
    ctx_->state = stateAwaitClientCertificate;
    PeerSends(Record3(21, FromHex("0129")));
    // A single step, because nothing follows the alert and waiting for the next message would
    // block.
    EXPECT_EQ(handshakeStep(*ctx_), 0);
    EXPECT_EQ(ctx_->state, stateAwaitClientKeyExchange);
}

TEST_F(SessionTest, ClientHelloThenFatalAlert) {
    setProtocolVersion(*ctx_, protoSsl3);
    PeerSends(Record3(21, FromHex("0228")));
    EXPECT_EQ(runHandshake(*ctx_), errFatalAlert);
    std::string hello = ToHex(PeerReceives());
    // Record of 47 bytes: ClientHello of 43, version 3.0, the time, no session ID, the two
    // suites a client offers, strongest first.
    EXPECT_EQ(hello.substr(0, 30),
              "160300002f"
              "0100002b"
              "0300"
              "6553f100");
    // The first 30 digits cover 15 bytes, up to the time; the next 56 are the 28 random bytes,
    // which are skipped.
    EXPECT_EQ(hello.substr(30 + 56),
              "00"
              "0004"
              "00040003"
              "0100");
    ExpectClosedForEver(errClosedAbort);
}

// A cached SSL 3.0 session makes the hello an SSL 3.0 one; an SSL 2.0 one never decides it and
// is offered only where the hello may lead to SSL 2.0.
TEST_F(SessionTest, CachedSessionLendsItsIdNeverItsVersion) {
    // With the 4-byte ID the hello grows from 43 to 47 bytes and its record from 47 to 51, hence
    // 2f and 33 in the heads. The last head is an SSL 2.0 hello of 0x29, 41 bytes: 9 of fixed
    // fields, 12 of cipher specs, 4 of ID and 16 left for the challenge.
    struct Case {
        int32_t setting;
        uint8_t cachedVersion;  // second byte of the little-endian version: 3 or 0 (for 2)
        std::string head;
        bool offersId;
    } cases[] = {
        {protoSsl3, 3, "16030000330100002f", true},
        {protoAny, 3, "16030000330100002f", true},
        {protoSsl3, 0, "160300002f0100002b", false},
        {protoAny, 0, "8029010300000c0004", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        CacheSession();
        Bytes& record = cache_.records[ToBytes(kPeer)];
        record[36] = c.cachedVersion == 3 ? 0x00 : 0x02, record[37] = c.cachedVersion;
        setProtocolVersion(*ctx_, c.setting);
        PeerSends(Record3(21, FromHex("0228")));
        EXPECT_EQ(runHandshake(*ctx_), errFatalAlert);
        std::string hello = ToHex(PeerReceives());
        EXPECT_EQ(hello.substr(0, c.head.size()), c.head);
        EXPECT_EQ(hello.find("abcdef01") != std::string::npos, c.offersId);
        // The fatal alert drops the cached session even in the case where its ID was not offered.
        EXPECT_FALSE(Cached());
        TearDown();
        SetUp();
    }
}

TEST_F(SessionTest, HelloRequestStartsANewHandshake) {
    MakeReady();
    // The request split over two records, then application data.
    PeerSends(Record3(22, FromHex("0000")));
    // Completes the four-byte HelloRequest, type 0 and a three-byte length of 0, so the engine
    // must join handshake messages across records.
    PeerSends(Record3(22, FromHex("0000")));
    PeerSends(Record3(23, ToBytes("data")));
    std::string text;
    EXPECT_EQ(Read(&text, 4), 0);
    EXPECT_EQ(text, "data");
    // The data was delivered although the new handshake is still waiting for its ServerHello.
    EXPECT_EQ(ctx_->state, stateHello3Sent);
    EXPECT_EQ(ToHex(PeerReceives()).substr(0, 12), "160300002f01");
}

// What costs a server nothing to send is taken a bounded number of times in a row: 32 empty
// records, 5 warning alerts; one HelloRequest per connection, and none during a handshake.
TEST_F(SessionTest, StallsEndAtTheirBounds) {
    auto repeat = [](const Bytes& record, int times) {
        Bytes out;
        for (int i = 0; i < times; ++i) out.insert(out.end(), record.begin(), record.end());
        return out;
    };
    const Bytes empty = Record3(23, {}), warning = Record3(21, FromHex("012a"));
    const Bytes request = Record3(22, FromHex("00000000"));
    // Alerts are counted, not records, so six in one record also fail. An empty data record
    // between two runs of five warnings starts the count anew. The 0a in the answers is
    // unexpected_message.
    struct Case {
        const char* what;
        Bytes sent;
        int result;
        std::string answer;  // the start of what the engine wrote
    } cases[] = {
        {"32 empty records", repeat(empty, 32), 0, ""},
        {"33 empty records", repeat(empty, 33), errProtocol,
         "150300000202"
         "0a"},
        {"32 empty handshake records", repeat(Record3(22, {}), 32), 0, ""},
        {"5 warnings", repeat(warning, 5), 0, ""},
        {"6 warnings", repeat(warning, 6), errProtocol,
         "150300000202"
         "0a"},
        {"6 warnings in one record", Record3(21, FromHex("012a012a012a012a012a012a")), errProtocol,
         "150300000202"
         "0a"},
        {"5 warnings twice", Cat({repeat(warning, 5), Record3(23, {}), repeat(warning, 5)}), 0, ""},
        {"many requests", repeat(request, 50), 0, "160300002f01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeReady();
        PeerSends(Cat({c.sent, Record3(23, ToBytes("data"))}));
        std::string text;
        EXPECT_EQ(Read(&text, 4), c.result);
        EXPECT_EQ(text, c.result == 0 ? "data" : "");
        std::string wire = ToHex(PeerReceives());
        EXPECT_EQ(wire.substr(0, c.answer.size()), c.answer);
        // An empty prefix matches anything, so silence needs a check of its own.
        if (c.answer.empty()) EXPECT_EQ(wire, "");
        if (std::string(c.what) == "many requests") {
            EXPECT_EQ(wire.size(), 2u * (5 + 47));  // one ClientHello
            EXPECT_EQ(ctx_->state, stateHello3Sent);
        }
        TearDown();
        SetUp();
    }
}

// Answered once: a later request while idle again goes unanswered.
TEST_F(SessionTest, SecondHelloRequestOfAConnectionIsIgnored) {
    MakeReady();
    // Set by hand to stand for an earlier answered request, while the state stays idle.
    ctx_->helloRequestAnswered = 1;
    PeerSends(Cat({Record3(22, FromHex("00000000")), Record3(23, ToBytes("data"))}));
    std::string text;
    EXPECT_EQ(Read(&text, 4), 0);
    EXPECT_EQ(ctx_->state, stateClientIdle);
    EXPECT_EQ(ToHex(PeerReceives()), "");
}

TEST_F(SessionTest, RecordsTheStateDoesNotAllow) {
    struct Case {
        Bytes record;
        int32_t state;
    } cases[] = {
        {Record3(22, FromHex("0e000000")), stateClientIdle},    // ServerHelloDone while idle
        {Record3(22, FromHex("00000001ff")), stateClientIdle},  // HelloRequest with a body
        {Record3(20, FromHex("01")), stateClientIdle},          // no keys are pending
        {Record3(20, FromHex("02")), stateClientIdle},
        {Record3(23, ToBytes("early")), stateHello3Sent},
    };
    // Matched to the cases by index: 0a is unexpected_message, 2f illegal_parameter for the
    // HelloRequest whose length is not zero.
    const std::string expected[] = {"0a", "2f", "0a", "0a", "0a"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        setProtocolVersion(*ctx_, protoSsl3);
        ctx_->state = cases[i].state;
        PeerSends(cases[i].record);
        EXPECT_EQ(handshakeStep(*ctx_), errProtocol) << i;
        EXPECT_EQ(ToHex(PeerReceives()), "150300000202" + expected[i]) << i;
        EXPECT_EQ(ctx_->state, stateFailed);
        TearDown();
        SetUp();
    }
}

TEST_F(SessionTest, ApplicationDataInPiecesAndRemainders) {
    MakeReady();
    Bytes data(40000);
    // The factor 7 runs through all 256 byte values before repeating, so lost or shifted bytes
    // show up.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    uint32_t length = uint32_t(data.size());
    ASSERT_EQ(writeData(*ctx_, data.data(), &length), 0);
    EXPECT_EQ(length, 40000u);
    Bytes wire = PeerReceives();
    // Records carry at most 16300 bytes here: 16300 + 16300 + 7400 makes 40000, each with a 5-byte
    // header. The third starts at 2 * 16305 = 32610.
    ASSERT_EQ(wire.size(), 40000u + 3 * 5);
    EXPECT_EQ(ToHex(Bytes(wire.begin(), wire.begin() + 5)), "1703003fac");              // 16300
    EXPECT_EQ(ToHex(Bytes(wire.begin() + 32610, wire.begin() + 32615)), "1703001ce8");  // 7400

    // Echoed back; read in sizes that cut across records.
    PeerSends(wire);
    std::string text, all;
    // The first read leaves 16295 bytes of record one; the second takes those and 5 of record two;
    // the third takes the remaining 16295 + 7400 = 23695. No keys are installed, so the engine can
    // read its own output.
    for (uint32_t size : {5u, 16300u, 23695u}) {
        EXPECT_EQ(Read(&text, size), 0);
        all += text;
    }
    EXPECT_EQ(Bytes(all.begin(), all.end()), data);

    PeerSends(Record3(23, ToBytes("tail")));
    PeerCloses();
    // The stream ends after 4 of the 10 bytes with no closing alert: the read fails, yet hands
    // over what came.
    EXPECT_EQ(Read(&text, 10), errIo);
    EXPECT_EQ(text, "tail");
    EXPECT_EQ(ctx_->state, stateFailed);
}

TEST_F(SessionTest, MemoryFailuresLeaveNothingBehind) {
    // With a budget of n the first n allocations succeed and the later ones fail, which moves the
    // failure point along the read and the write.
    for (long budget = 0; budget < 6; ++budget) {
        MakeReady();
        PeerSends(Record3(23, ToBytes("0123456789")));
        // Set after the context is built, so that only the read and write draw on the budget;
        // SetUp lifts the limit again.
        allocations().failAfter = budget;
        std::string text;
        int result = Read(&text, 10);
        uint8_t out[3] = {1, 2, 3};
        uint32_t length = 3;
        if (result == 0) result = writeData(*ctx_, out, &length);
        EXPECT_TRUE(result == 0 || result == errNoMemory) << budget;
        // The real check: TearDown expects every buffer to be freed, and wiped before that,
        // wherever the failure struck.
        TearDown();
        SetUp();
    }
}

}  // namespace
