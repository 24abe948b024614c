/*
 * Passes raw request bytes to AnswerRequest, with an SQLite store behind it, and takes the raw
 * response apart with wire::Reader. Request writes the operation byte and the strings; tests
 * append further fields by hand, so that they can also cut or lengthen a message. A false return
 * means that the request was malformed, while a failure of the store travels inside the response
 * as an errno code.
 */
#include "platform/registry/remote/registry_server.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/registry/remote/wire.h"
#include "platform/registry/sqlite_store.h"
#include "tests/support/scratch_dir.h"

namespace registry {
namespace {

std::string Request(wire::Op op, std::initializer_list<std::string_view> strings) {
    wire::Writer w;
    w.U8(static_cast<uint8_t>(op));
    for (std::string_view s : strings) w.Str(s);
    return w.bytes();
}

class RegistryServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(store_->CreateKey(SplitKeyPath("HKEY_LOCAL_MACHINE\\X"), "", nullptr), 0);
        ASSERT_EQ(store_->CreateKey(SplitKeyPath("HKEY_USERS\\K"), "", nullptr), 0);
    }

    // Must be declared before store_, whose initializer already uses the directory.
    ScratchDir dir_;
    std::shared_ptr<Backend> store_ = OpenSqliteStore(dir_ / "registry.db");
};

TEST_F(RegistryServerTest, MalformedRequestsAreRefusedBeforeTheyChangeAnything) {
    std::string setValue = Request(wire::Op::SetValue, {"HKEY_LOCAL_MACHINE\\X", "n"});
    // Numbers are four bytes, lowest first: type 1, then length 2 and the two bytes of data.
    setValue += std::string("\1\0\0\0", 4) + std::string("\2\0\0\0ab", 6);
    const std::string cases[] = {
        "",
        std::string(1, '\0'),
        std::string(1, static_cast<char>(wire::kLastOp + 1)),
        Request(wire::Op::Hello, {wire::kGreeting}),
        setValue.substr(0, setValue.size() - 1),  // data shorter than its length
        setValue + "!",                           // a byte to spare
        Request(wire::Op::KeyExists, {}),
        std::string("\x0c\x02", 2),  // Begin with an access that does not exist
    };
    std::string response;
    for (const std::string& request : cases) {
        EXPECT_FALSE(AnswerRequest(*store_, request, response)) << testing::PrintToString(request);
    }
    // The unaltered request is accepted, so in the two variants above it was the one byte too few
    // or too many that got them refused.
    ASSERT_TRUE(AnswerRequest(*store_, setValue, response));
    Value stored;
    EXPECT_EQ(store_->QueryValue(SplitKeyPath("HKEY_LOCAL_MACHINE\\X"), "n", stored), 0);
    EXPECT_EQ(stored.data, "ab");
}

TEST_F(RegistryServerTest, ResultsCarryErrnoCodesAndExactBytes) {
    std::string response;
    ASSERT_TRUE(
        AnswerRequest(*store_, Request(wire::Op::QueryValue, {"HKEY_USERS\\None", "v"}), response));
    wire::Reader missing(response);
    // The request is well formed, so it is answered: the missing key shows as ENOENT, with nothing
    // after the code.
    EXPECT_EQ(missing.U32(), static_cast<uint32_t>(ENOENT));
    EXPECT_TRUE(missing.AtEnd());

    // A null, a byte that is not UTF-8 and line ends: strings carry their length, so none of these
    // may end or change the data.
    std::string data("\0\xff\n\r", 4);
    std::string set = Request(wire::Op::SetValue, {"HKEY_USERS\\K", "v"});
    set += std::string("\3\0\0\0", 4);
    wire::Writer w;
    w.Str(data);
    set += w.bytes();
    ASSERT_TRUE(AnswerRequest(*store_, set, response));
    ASSERT_TRUE(AnswerRequest(*store_, Request(wire::Op::ListValues, {"HKEY_USERS\\K"}), response));
    wire::Reader list(response);
    // The result code comes first, then the number of values, then name, type and data for each.
    EXPECT_EQ(list.U32(), 0u);
    EXPECT_EQ(list.U32(), 1u);
    EXPECT_EQ(list.Str(), "v");
    EXPECT_EQ(list.U32(), 3u);
    EXPECT_EQ(list.Str(), data);
    // Shows that no read ran past the end and that no bytes are left over.
    EXPECT_TRUE(list.ok() && list.AtEnd());
}

}  // namespace
}  // namespace registry
