// The record layer against records computed independently in record_reference.py, and its
// edge cases over a real socket pair.

#include <cstdio>

#include "pagepull/ssl/engine/cipher_state.h"
#include "pagepull/ssl/engine/record_mac.h"
#include "tests/pagepull/ssl/engine/engine_fixture.h"

namespace {

// Runs the reference with the arguments and returns its standard output, trimmed.
std::string Reference(const std::string& arguments) {
    // Without the variable the script is looked up from the current directory, so the test must
    // then run from the top of the source tree.
    const char* source = std::getenv("QUARTET_SOURCE_DIR");
    std::string command = std::string("python3 ") + (source ? source : ".") +
                          "/tests/pagepull/ssl/engine/record_reference.py " + arguments;
    // popen hands the command to a shell, so spaces separate the arguments, and one that may be
    // empty needs quotes, as the content in the mac3 call has.
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
    // pclose waits for the script and returns its status. A failure is reported with the command,
    // but what was read is still returned, so the caller's comparison runs too.
    EXPECT_EQ(::pclose(pipe), 0) << command;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f");
const Bytes kMacSecret = FromHex("f02a3420b386b215755195d283d9b80b");

struct MacCase {
    const HashKind* hash;
    const char* name;
    // Kept whole because the reference takes one number; the engine takes two 32-bit words.
    uint64_t sequence;
    uint8_t type;
    std::string content;
};

TEST(RecordMac, Ssl3MatchesReference) {
    const Bytes secret = FromHex("6bba0f8e3ee639e7531e76d9196579ac218b6d5424");  // 20 bytes
    const MacCase cases[] = {
        {&kHashMd5, "md5", 0, 23, "hello"},
        {&kHashMd5, "md5", 0x1FFFFFFFFull, 22, ""},
        {&kHashSha1, "sha1", 7, 21, "\x01\x00"},
        {&kHashSha1, "sha1", 0xFFFFFFFFull, 23, std::string(300, 'x')},
    };
    for (const MacCase& c : cases) {
        Bytes content = ToBytes(c.content);
        uint8_t mac[kMaxDigest];
        // The sequence is split into words: 0x1FFFFFFFF becomes high 1 and low 0xFFFFFFFF, while
        // 0xFFFFFFFF leaves the high word 0.
        computeMac3(*c.hash, secret.data(), uint32_t(c.sequence >> 32), uint32_t(c.sequence),
                    c.type, uint32_t(content.size()), content.data(), mac);
        // computeMac3 is given no secret length, so the hash decides it: the MD5 cases use the
        // first 16 of the 20 bytes and the SHA-1 cases all of them. The reference must get the
        // same share.
        std::string secretHex = ToHex(secret.data(), c.hash->digestSize);
        EXPECT_EQ(ToHex(mac, c.hash->digestSize),
                  Reference(std::string("mac3 ") + c.name + " " + secretHex + " " +
                            std::to_string(c.sequence) + " " + std::to_string(c.type) + " '" +
                            ToHex(content) + "'"))
            << c.name << " " << c.sequence;
    }
}

TEST(RecordMac, Ssl2MatchesReference) {
    Bytes content = ToBytes("SSL 2.0 record content with padding");
    uint8_t mac[kMaxDigest];
    // Unlike computeMac3, this call passes the secret's length, a single sequence word and no
    // content type, since SSL 2.0 records carry none.
    computeMac2(kHashMd5, kKey.data(), 16, content.data(), uint32_t(content.size()), 9, mac);
    EXPECT_EQ(ToHex(mac, 16), Reference("mac2 " + ToHex(kKey) + " 9 " + ToHex(content)));
}

class RecordTest : public EngineTest {
  protected:
    // Writes the queue out and returns what reached the peer.
    Bytes FlushToPeer() {
        EXPECT_EQ(flushQueue(*ctx_), 0);
        return PeerReceives();
    }
    int Read(ReceivedRecord* record) {
        int result;
        // The loop has no limit, so a test must first send a whole record, or something that ends
        // in an error, or close the peer's end.
        while ((result = readRecord(*ctx_, record)) == errWouldBlock) {
        }
        return result;
    }
    std::string ReadContent(uint8_t expectedType) {
        ReceivedRecord record;
        EXPECT_EQ(Read(&record), 0);
        EXPECT_EQ(record.type, expectedType);
        // The text is copied out before freeBuffer gives the content back; each record read
        // successfully has to be released this way.
        std::string text(record.content.pointer, record.content.pointer + record.content.length);
        freeBuffer(*ctx_, record.content);
        return text;
    }
};

TEST_F(RecordTest, Rc4Md5RecordsOpenThereAndHere) {
    setProtocolVersion(*ctx_, protoSsl3);
    // Reading and writing have separate states, so the same key can serve both without one
    // direction moving the other's RC4 stream or sequence number.
    InstallKeys(ctx_->writeCurrent, kCipherRc4_128, kKey, kMacSecret);
    InstallKeys(ctx_->readCurrent, kCipherRc4_128, kKey, kMacSecret);
    Bytes first = ToBytes("first record"), second(16300, 'z');
    ASSERT_EQ(queueRecord(*ctx_, 23, 0x0300, uint32_t(first.size()), first.data()), 0);
    ASSERT_EQ(queueRecord(*ctx_, 23, 0x0300, uint32_t(second.size()), second.data()), 0);
    // Both records go to the reference in one call because the RC4 stream runs on from the first
    // into the second. It starts at sequence 0 and prints one line per record, the type and then
    // the content.
    EXPECT_EQ(
        Reference("open3 " + ToHex(kKey) + " " + ToHex(kMacSecret) + " 0 " + ToHex(FlushToPeer())),
        "23 " + ToHex(first) + "\n23 " + ToHex(second));

    PeerSends(FromHex(Reference("seal3 " + ToHex(kKey) + " " + ToHex(kMacSecret) + " 0 23 " +
                                ToHex(first) + " " + ToHex(second))));
    EXPECT_EQ(ReadContent(23), "first record");
    EXPECT_EQ(ReadContent(23), std::string(16300, 'z'));
    // One step per record opened; the two records written earlier don't count here.
    EXPECT_EQ(ctx_->readCurrent.sequenceLow, 2u);
}

TEST_F(RecordTest, Ssl2RecordsBothWays) {
    setProtocolVersion(*ctx_, protoSsl2);
    // SSL 2.0 uses the cipher key as its MAC secret too, so kKey is given twice and the reference
    // takes a single key.
    InstallKeys(ctx_->writeCurrent, kCipherRc4_128, kKey, kKey);
    InstallKeys(ctx_->readCurrent, kCipherRc4_128, kKey, kKey);
    // Starting above zero shows that the number enters the MAC: the reference is given 3 as well,
    // and a count restarted at 0 would not match.
    ctx_->writeCurrent.sequenceLow = ctx_->readCurrent.sequenceLow = 3;
    Bytes content = ToBytes("two-byte header");
    ASSERT_EQ(queueRecord(*ctx_, 0, kRecordVersion2, uint32_t(content.size()), content.data()), 0);
    Bytes wire = FlushToPeer();
    // The top bit marks the two-byte header, and the rest is the length: 16 bytes of MAC and 15 of
    // content make 31, so the first byte holds no length bits.
    EXPECT_EQ(wire[0], 0x80);
    EXPECT_EQ(Reference("open2 " + ToHex(kKey) + " 3 " + ToHex(wire)), ToHex(content));

    PeerSends(FromHex(Reference("seal2 " + ToHex(kKey) + " 3 " + ToHex(content))));
    EXPECT_EQ(ReadContent(contentSsl2), "two-byte header");
}

// A block cipher that XORs a constant, so that padding paths run under a known transform.
void XorBytes(BufferRecord&, uint32_t length, const uint8_t* source, uint8_t* target) {
    for (uint32_t i = 0; i < length; ++i) target[i] = source[i] ^ 0xA5;
}
// Ignores key and initial vector and allocates nothing, which is why XorFree has nothing to
// release.
int XorInit(SslContext&, const uint8_t*, const uint8_t*, BufferRecord* cipher) {
    *cipher = BufferRecord{};
    return 0;
}
void XorFree(SslContext&, BufferRecord*) {}
// XorBytes fills both function slots because XOR with one constant undoes itself. There is no
// chaining, so a test can read any single byte of the wire by XORing it with 0xA5.
const CipherKind kXorBlock8 = {8, 8, 0, 8, XorInit, XorBytes, XorBytes, XorFree};

TEST_F(RecordTest, BlockPaddingBothFormats) {
    for (int32_t version : {protoSsl3, protoSsl2}) {
        setProtocolVersion(*ctx_, version);
        InstallKeys(ctx_->writeCurrent, kXorBlock8, kKey, kMacSecret);
        InstallKeys(ctx_->readCurrent, kXorBlock8, kKey, kMacSecret);
        Bytes content = ToBytes("eleven byte");
        uint16_t recordVersion = version == protoSsl2 ? kRecordVersion2 : 0x0300;
        ASSERT_EQ(queueRecord(*ctx_, 23, recordVersion, 11, content.data()), 0);
        Bytes wire = FlushToPeer();
        if (version == protoSsl2) {
            // MAC 16 + 11 + 5 padding = 32, behind a 3-byte header.
            EXPECT_EQ(ToHex(Bytes(wire.begin(), wire.begin() + 3)), "002005");
        } else {
            // 11 + 16 = 27, padded to 32: four padding bytes and their count.
            ASSERT_EQ(wire.size(), 5u + 32);
            EXPECT_EQ(wire.back() ^ 0xA5, 4);
        }
        // The engine reads back its own output. This works because both states have the same keys
        // and have handled the same number of records.
        PeerSends(wire);
        EXPECT_EQ(ReadContent(version == protoSsl2 ? contentSsl2 : 23), "eleven byte");
        // The context is used again for the second version, so both states are emptied before new
        // keys are installed.
        clearCipherState(*ctx_, ctx_->writeCurrent);
        clearCipherState(*ctx_, ctx_->readCurrent);
    }
}

TEST_F(RecordTest, BadPaddingIsAlert10) {
    setProtocolVersion(*ctx_, protoSsl3);
    InstallKeys(ctx_->readCurrent, kXorBlock8, kKey, kMacSecret);
    // 24 is a multiple of the block size, so the length itself is acceptable and the padding count
    // is what gets refused. After decryption the last byte is 9, while 7 is the most that a block
    // of 8 allows.
    Bytes body(24, 0x00);
    body.back() = 9 ^ 0xA5;  // padding count not below the block size
    PeerSends(Record3(23, body));
    ReceivedRecord record;
    EXPECT_EQ(Read(&record), errProtocol);
    // An alert record in hex: type 0x15, version 3.0, length 2, then level 2 (fatal) and
    // description 0x0a, which is 10, unexpected_message.
    EXPECT_EQ(ToHex(PeerReceives()), "1503000002020a");
}

TEST_F(RecordTest, LengthLimit) {
    setProtocolVersion(*ctx_, protoSsl3);
    // 18432 is 16384 + 2048, the largest body accepted. The buffer then holds it together with the
    // 5-byte header.
    PeerSends(Record3(23, Bytes(18432, 'a')));
    EXPECT_EQ(ReadContent(23).size(), 18432u);
    EXPECT_EQ(ctx_->receiveBuffer.length, 18432u + 5);

    // A header alone, announcing 0x4801 = 18433 bytes. The refusal must come from the length
    // field, without waiting for a body.
    PeerSends(FromHex("1703004801"));
    ReceivedRecord record;
    EXPECT_EQ(Read(&record), errProtocol);
    EXPECT_EQ(ToHex(PeerReceives()), "1503000002020a");
    EXPECT_EQ(ctx_->state, stateFailed);
}

TEST_F(RecordTest, ReceiveBufferGrowsOnlyForLongerRecords) {
    setProtocolVersion(*ctx_, protoSsl3);
    for (size_t length : {100u, 4091u, 5000u, 200u}) PeerSends(Record3(23, Bytes(length, 'b')));
    // The header counts: 4091 + 5 just fits the first 4096 bytes, 5000 + 5 makes the buffer grow
    // to 5005, and the shorter record after it doesn't shrink it.
    const uint32_t expected[] = {4096, 4096, 5005, 5005};
    for (uint32_t size : expected) {
        ReadContent(23);
        EXPECT_EQ(ctx_->receiveBuffer.length, size);
    }
}

TEST_F(RecordTest, FirstByteChoosesTheFormat) {
    setProtocolVersion(*ctx_, protoAny);
    // The top bit is set, so this is a two-byte header with length 3. No keys are installed, hence
    // no MAC before the text.
    PeerSends(FromHex("8003616263"));
    EXPECT_EQ(ReadContent(contentSsl2), "abc");
    // With the top bit clear the third byte is the padding count. The length 3 includes the
    // padding, so the final "z" is dropped.
    PeerSends(
        FromHex("000301"
                "78797a"));  // 3-byte header, one padding
    EXPECT_EQ(ReadContent(contentSsl2), "xy");
    // The first byte is now 22, a type of SSL 3.0. The context still accepts either format after
    // two SSL 2.0 records, so the choice is made for each record.
    PeerSends(Record3(22, ToBytes("hs")));
    EXPECT_EQ(ReadContent(22), "hs");
}

TEST_F(RecordTest, RefusedHeaders) {
    struct Case {
        int32_t version;
        std::string wire;
        int result;
        // Compared as a prefix of the reply, so an empty string accepts any reply and the last
        // case compares the record header only.
        std::string alert;
    } cases[] = {
        {protoAny, "4003aabbcc", errProtocol, ""},  // SSL 2.0 escape bit
        {protoSsl2, "4003aabbcc", errProtocol, ""},
        {protoSsl3, "1803000000", errProtocol, ""},  // type 24
        {protoSsl3, "8003aabbcc", errProtocol, ""},
        {protoSsl2, "", errClosedGracefully, ""},      // closed before any byte
        {protoSsl3, "17030000", errIo, "1503000002"},  // closed inside the header: alert 0
    };
    for (const Case& c : cases) {
        setProtocolVersion(*ctx_, c.version);
        PeerSends(FromHex(c.wire));
        // Closing ends the wait for the inputs that are too short. Where the close falls decides
        // the result: before the first byte it is graceful, after four of five header bytes it is
        // errIo.
        PeerCloses();
        ReceivedRecord record;
        EXPECT_EQ(Read(&record), c.result) << c.wire;
        std::string wire = ToHex(PeerReceives());
        EXPECT_EQ(wire.substr(0, c.alert.size()), c.alert) << c.wire;
        // Each case needs a new context and socket pair, as the last one left them failed or
        // closed. The final SetUp is matched by the fixture's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(RecordTest, FlippedBitIsBadRecordMac) {
    setProtocolVersion(*ctx_, protoSsl3);
    InstallKeys(ctx_->readCurrent, kCipherRc4_128, kKey, kMacSecret);
    Bytes wire = FromHex(Reference("seal3 " + ToHex(kKey) + " " + ToHex(kMacSecret) + " 0 23 " +
                                   ToHex(ToBytes("integrity"))));
    // Index 7 is the third content byte, after 5 of header. RC4 only XORs, so the flip turns the
    // "t" of "integrity" into "d" and nothing but the MAC can show it.
    wire[7] ^= 0x10;
    PeerSends(wire);
    ReceivedRecord record;
    EXPECT_EQ(Read(&record), errProtocol);
    EXPECT_EQ(ctx_->state, stateFailed);
    // The alert travels under the write state, still null here.
    EXPECT_EQ(ToHex(PeerReceives()),
              "150300000202"
              "14");
}

TEST_F(RecordTest, SequenceCarriesIntoTheHighWord) {
    setProtocolVersion(*ctx_, protoSsl3);
    InstallKeys(ctx_->writeCurrent, kCipherRc4_128, kKey, kMacSecret);
    // The first record uses 0xFFFFFFFF, after which the low word wraps to 0 and the high word
    // becomes 1. The second uses 2^32 and leaves the low word at 1.
    ctx_->writeCurrent.sequenceLow = 0xFFFFFFFF;
    Bytes a = ToBytes("a"), b = ToBytes("b");
    ASSERT_EQ(queueRecord(*ctx_, 23, 0x0300, 1, a.data()), 0);
    ASSERT_EQ(queueRecord(*ctx_, 23, 0x0300, 1, b.data()), 0);
    EXPECT_EQ(ctx_->writeCurrent.sequenceHigh, 1u);
    EXPECT_EQ(ctx_->writeCurrent.sequenceLow, 1u);
    EXPECT_EQ(Reference("open3 " + ToHex(kKey) + " " + ToHex(kMacSecret) + " 4294967295 " +
                        ToHex(FlushToPeer())),
              "23 61\n23 62");
}

TEST_F(RecordTest, OneByteAtATimeLosesNothing) {
    local_.oneByteAtATime = true;
    setProtocolVersion(*ctx_, protoAny);
    InstallKeys(ctx_->writeCurrent, kCipherRc4_128, kKey, kMacSecret);
    Bytes content = ToBytes("slowly, one byte per call");
    ASSERT_EQ(queueRecord(*ctx_, 23, 0x0300, uint32_t(content.size()), content.data()), 0);
    int result, calls = 0;
    while ((result = flushQueue(*ctx_)) == errWouldBlock) ++calls;
    ASSERT_EQ(result, 0);
    // The wire holds 5 + 25 + 16 = 46 bytes, so many calls must stop early. This proves that the
    // flush really was interrupted and resumed where it had stopped.
    EXPECT_GT(calls, 10);
    Bytes wire = PeerReceives();

    InstallKeys(ctx_->readCurrent, kCipherRc4_128, kKey, kMacSecret);
    PeerSends(wire);
    // A plain SSL 2.0 record right behind the encrypted one. It can be read only once the read
    // keys are cleared, so the first read must not decrypt any of it.
    PeerSends(
        FromHex("8003"
                "74776f"));
    EXPECT_EQ(ReadContent(23), "slowly, one byte per call");
    clearCipherState(*ctx_, ctx_->readCurrent);
    EXPECT_EQ(ReadContent(contentSsl2), "two");
}

}  // namespace
