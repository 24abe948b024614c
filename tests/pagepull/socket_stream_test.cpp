/*
 * Runs SocketStream over real loopback connections, with a LoopbackServer handler playing the peer
 * on descriptor c. What the handler sends, and how it splits or withholds it, sets up the case:
 * line endings, fragments, overlong lines, silence. The client side then checks return values,
 * where a positive number is a byte count, 0 an empty line, the end or nothing ready, and a
 * failure one of the stream's named codes.
 */
#include "pagepull/streams/socket_stream.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/pagepull/loopback_server.h"

namespace {

// Exposes the time-out fields.
class InspectedStream : public SocketStream {
  public:
    int seconds() const { return timeoutSeconds_; }
    int microseconds() const { return timeoutMicroseconds_; }
};

// Collects lines until readLine gives 0 or an error. An empty line also gives 0, so this suits
// only input without blank lines.
std::vector<std::string> ReadLines(SocketStream& stream) {
    std::vector<std::string> lines;
    char* line = nullptr;
    for (;;) {
        int length = stream.readLine(&line);
        if (length <= 0) break;
        lines.emplace_back(line, static_cast<size_t>(length));
    }
    return lines;
}

TEST(SocketStreamTest, TimeoutFields) {
    InspectedStream stream;
    EXPECT_EQ(stream.seconds(), 10);
    EXPECT_EQ(stream.microseconds(), 0);
    // 2.5 splits into 2 whole seconds and 0.5 * 1000000 = 500000 microseconds. A float holds 2.5
    // exactly, so the comparison can be exact.
    stream.setTimeout(2.5f);
    EXPECT_EQ(stream.seconds(), 2);
    EXPECT_EQ(stream.microseconds(), 500000);
}

TEST(SocketStreamTest, OpenResults) {
    SocketStream stream;
    stream.setTimeout(1);
    EXPECT_EQ(stream.open("127.0.0.1", UnusedPort()), SocketStream::kConnectFailed);
    // A name beginning with a digit is an address, never looked up.
    EXPECT_EQ(stream.open("3com.example", 80), SocketStream::kHostNotFound);
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_EQ(stream.open("no-such-host.invalid", 80), SocketStream::kHostNotFound);
    EXPECT_FALSE(stream.connected());

    LoopbackServer server([](int) {}, 2);
    EXPECT_EQ(stream.open("localhost", server.port()), 0);
    EXPECT_TRUE(stream.connected());
    // Opens again without a close in between, and with the host name in capitals.
    EXPECT_EQ(stream.open("LOCALHOST", server.port()), 0);
    EXPECT_EQ(stream.close(), 0);
    // Closing a stream that is already closed also gives 0.
    EXPECT_EQ(stream.close(), 0);
}

TEST(SocketStreamTest, ConnectTimesOutWhenNobodyAccepts) {
    // A listener that never accepts and whose queue is full leaves further attempts unanswered.
    LoopbackServer server([](int) {}, 0, 0);
    // Fillers stay open until the result is checked, because each one has to keep its place in the
    // server's queue.
    std::vector<SocketStream*> fillers;
    int result = 0;
    // How many connections the system queues is not fixed, so the loop goes on until one fails.
    // The limit of 16 ends it if none does; result is then 0 and the check below fails.
    while (result == 0 && fillers.size() < 16) {
        fillers.push_back(new SocketStream);
        fillers.back()->setTimeout(0.3f);
        result = fillers.back()->open("127.0.0.1", server.port());
    }
    EXPECT_EQ(result, SocketStream::kTimeout);
    for (SocketStream* filler : fillers) delete filler;
}

TEST(SocketStreamTest, LinesWithAndWithoutCarriageReturns) {
    LoopbackServer server([](int c) { SendAll(c, "HTTP/1.0 200 OK\r\nA: 1\nB:\r\r\n\r\nbody"); });
    SocketStream stream;
    ASSERT_EQ(stream.open("127.0.0.1", server.port()), 0);
    char* line = nullptr;
    EXPECT_EQ(stream.readLine(&line), 15);
    EXPECT_STREQ(line, "HTTP/1.0 200 OK");
    EXPECT_EQ(stream.readLine(&line), 4);
    EXPECT_STREQ(line, "A: 1");
    // Only the carriage return directly before the newline is dropped: "B:\r\r\n" comes out as the
    // three characters "B:\r".
    EXPECT_EQ(stream.readLine(&line), 3);
    EXPECT_EQ(std::string(line, 3), "B:\r");
    EXPECT_EQ(stream.readLine(&line), 0);
    EXPECT_STREQ(line, "");
    // Body bytes that came with the head are handed out first, at the buffer start.
    int got = stream.readSome(4096);
    ASSERT_EQ(got, 4);
    EXPECT_EQ(std::string(stream.buffer(), 4), "body");
    EXPECT_EQ(stream.readSome(4096), 0);
    // The end of the stream gives 0, just like the blank line above, so the length alone cannot
    // tell them apart.
    EXPECT_EQ(stream.readLine(&line), 0);
}

TEST(SocketStreamTest, LinesInPiecesAndOverlongLines) {
    LoopbackServer server([](int c) {
        // The pauses let the pieces arrive separately. One break falls between "\r" and "\n", so
        // the line end has to be recognised across two reads.
        for (const char* piece : {"HT", "TP/1.0 2", "00 OK\r", "\nX"}) {
            SendAll(c, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        SendAll(c, std::string(5000, 'y') + "\nlast");
    });
    SocketStream stream;
    ASSERT_EQ(stream.open("127.0.0.1", server.port()), 0);
    std::vector<std::string> lines = ReadLines(stream);
    // A line is handed out in parts of at most 4096 bytes. "X" and 5000 'y' make 5001, giving 4096
    // ("X" and 4095 'y') and then 905. "last" has no newline and is delivered when the connection
    // ends.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "HTTP/1.0 200 OK");
    EXPECT_EQ(lines[1], "X" + std::string(4095, 'y'));
    EXPECT_EQ(lines[2], std::string(905, 'y'));
    EXPECT_EQ(lines[3], "last");
}

TEST(SocketStreamTest, SilentPeerTimesOut) {
    // Waits for text the client never sends, so the connection stays open but silent.
    LoopbackServer server([](int c) { ReadUntil(c, "never"); });
    SocketStream stream;
    stream.setTimeout(0.2f);
    ASSERT_EQ(stream.open("127.0.0.1", server.port()), 0);
    char* line = nullptr;
    EXPECT_EQ(stream.readLine(&line), SocketStream::kTimeout);
    EXPECT_EQ(stream.readSome(10), SocketStream::kTimeout);
    EXPECT_EQ(stream.waitReadable(0.1f), SocketStream::kTimeout);
    // A wait of 0 only polls: nothing ready gives 0, where a positive wait that runs out gives
    // kTimeout.
    EXPECT_EQ(stream.waitReadable(0), 0);
    stream.close();
}

TEST(SocketStreamTest, WriteWaitReadableAndDiscard) {
    LoopbackServer server([](int c) {
        std::string request = ReadUntil(c, "\n\n");
        SendAll(c, "echo:" + request + std::string(10000, 'z'));
    });
    SocketStream stream;
    ASSERT_EQ(stream.open("127.0.0.1", server.port()), 0);
    EXPECT_EQ(stream.write("GET\n\n", 5), 5);
    EXPECT_GT(stream.waitReadable(2), 0);
    char* line = nullptr;
    EXPECT_EQ(stream.readLine(&line), 8);
    EXPECT_STREQ(line, "echo:GET");
    std::memcpy(stream.buffer(), "ignored", 7);
    // readLine took "echo:GET" and its newline. What remains is the request's second newline and
    // 10000 'z', 10001 bytes, which discard(-1) reads to the end and counts.
    EXPECT_EQ(stream.discard(-1), 10001);
    EXPECT_EQ(stream.readSome(4096), 0);
}

TEST(SocketStreamTest, AdoptTakesTheConnection) {
    LoopbackServer server([](int c) { SendAll(c, "hello\n"); });
    auto* plain = new SocketStream;
    ASSERT_EQ(plain->open("127.0.0.1", server.port()), 0);
    SocketStream other;
    // From here on plain is neither used nor deleted by the test; reading goes through other, on
    // the same connection.
    other.adopt(plain);
    EXPECT_TRUE(other.connected());
    char* line = nullptr;
    EXPECT_EQ(other.readLine(&line), 5);
    EXPECT_STREQ(line, "hello");
}

}  // namespace
