/*
 * Feeds canned HTTP replies through a MemoryStream to ReadResponseHead and checks the parsed
 * status, length, text flag and redirect target, or the error raised instead. Errors show up in
 * two ways: as a thrown CRCException pointer, whose number RaisedBy extracts, and as the message
 * kept in LastError(). Catalogue and settings are global, so the fixture sets both anew before
 * each test.
 */
#include "pagepull/http/response_head.h"

#include <gtest/gtest.h>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "resources/pagepull_catalogue.h"
#include "tests/pagepull/memory_stream.h"

namespace {

class ResponseHeadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(PagepullCatalogue());
        // One test turns follow off; without this reset the change would leak into tests run after
        // it in the same process.
        Settings() = PagepullSettings{};
    }

    // Gives the number of the exception raised, or 0 if the head was accepted.
    static int RaisedBy(const std::string& reply) {
        MemoryStream stream(reply);
        try {
            ReadResponseHead(stream, "srv");
        } catch (CRCException* error) {
            return error->number;
        }
        return 0;
    }
};

TEST_F(ResponseHeadTest, RecognisedHeaders) {
    MemoryStream stream(
        "HTTP/1.1 200 OK\r\ncontent-length: 12\r\nX-Other: text\r\nCONTENT-TYPE: Text/HTML\r\n"
        "Location:  /next  \r\nLocation: /ignored\r\n\r\nbody",
        7);
    ResponseHead head = ReadResponseHead(stream, "srv");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.contentLength, 12);
    EXPECT_TRUE(head.text);
    // Blanks around the value are trimmed. The second Location is the fourth recognised header,
    // after length, type and the first Location, and so no longer counts; X-Other uses up no
    // place.
    EXPECT_EQ(head.location, "/next");
    EXPECT_EQ(stream.readSome(4096), 4);
    EXPECT_EQ(std::string(stream.buffer(), 4), "body");
}

// -1 stands for no usable length: missing, empty, negative or followed by other characters.
// 4294967296 is 2^32, so that case needs a 64-bit long.
TEST_F(ResponseHeadTest, ContentLengthIsANumberOrAbsent) {
    struct Case {
        const char* header;
        long length;
    } cases[] = {
        {"", -1},
        {"Content-Length: 0\n", 0},
        {"Content-Length:  4294967296 \n", 4294967296L},
        {"Content-Length: 12abc\n", -1},
        {"Content-Length: -5\n", -1},
        {"Content-Length:\n", -1},
    };
    for (const Case& c : cases) {
        MemoryStream stream(std::string("HTTP/1.0 200 OK\n") + c.header + "\n");
        EXPECT_EQ(ReadResponseHead(stream, "srv").contentLength, c.length) << c.header;
    }
}

TEST_F(ResponseHeadTest, OnlyThreeRecognisedHeadersCount) {
    MemoryStream stream(
        "HTTP/1.0 302 Found\nLocation: /a\nLocation: /b\nContent-Type: image/gif\n"
        "Content-Type: text/plain\n\n");
    ResponseHead head = ReadResponseHead(stream, "srv");
    EXPECT_EQ(head.status, 302);
    // Both Locations count and the later one wins. With image/gif that makes three, so text/plain
    // is not looked at and text stays false.
    EXPECT_EQ(head.location, "/b");
    EXPECT_FALSE(head.text);
}

TEST_F(ResponseHeadTest, UnexpectedStatusIsReportedAndReturned) {
    MemoryStream stream("http/1.0 503\n\n");
    EXPECT_EQ(ReadResponseHead(stream, "srv").status, 503);
    // Without a reason phrase the blank before it remains, hence "503 .".
    EXPECT_EQ(LastError().message, "ERROR #32: HTTP 503 .\nReported by 'srv'.\n");
    // With follow off, a 302 is reported like the 503, yet its head is still returned.
    Settings().follow = false;
    MemoryStream redirect("HTTP/1.0 302 Moved Temporarily\n\n");
    EXPECT_EQ(ReadResponseHead(redirect, "srv").status, 302);
    EXPECT_EQ(LastError().message, "ERROR #32: HTTP 302 Moved Temporarily.\nReported by 'srv'.\n");
}

TEST_F(ResponseHeadTest, Unauthorised401ReadsTheRest) {
    MemoryStream stream("HTTP/1.0 401 Unauthorized\n\n" + std::string(20000, 'x'), 1000);
    EXPECT_THROW(ReadResponseHead(stream, "srv"), CRCException*);
    EXPECT_EQ(LastError().message, "ERROR #31: Authorization failed 'srv'.\n");
    // The 20000 body bytes are consumed before the exception leaves ReadResponseHead.
    EXPECT_EQ(stream.unread(), 0u);
}

TEST_F(ResponseHeadTest, BrokenHeads) {
    EXPECT_EQ(RaisedBy(""), 37);
    EXPECT_EQ(RaisedBy("\n"), 37);
    EXPECT_EQ(RaisedBy("HTTPS/1.0 200 OK\n\n"), 36);
    EXPECT_EQ(RaisedBy("SIP/2.0 200 OK\n\n"), 36);
    EXPECT_EQ(RaisedBy("HTTP/1.0 OK\n\n"), 36);
    EXPECT_EQ(RaisedBy("no slash at all\n\n"), 36);
    // The 'h' line alone has kMaxHeadBytes bytes, so together with the status line the head
    // exceeds that size.
    EXPECT_EQ(RaisedBy("HTTP/1.0 200 OK\n" + std::string(kMaxHeadBytes, 'h') + "\n\n"), 39);
    // A head cut off by the end of the stream, with no blank line, is accepted.
    EXPECT_EQ(RaisedBy("HTTP/1.0 200 OK\nA: 1"), 0);
}

}  // namespace
