/*
 * Checks the text helpers for queries and the building of error messages. The first tests shorten
 * a query for display, find its table name and split a list of queries. The others turn engine
 * failures and thrown exceptions into numbered messages, which need the catalogue that TabrexArgs
 * installs.
 */
#include <gtest/gtest.h>

#include <new>

#include "common/crc_exception.h"
#include "tabrex/engine_error.h"
#include "tabrex/query_text.h"
#include "tests/tabrex/test_support.h"

namespace {

TEST(QueryText, ShortenForMessage) {
    EXPECT_EQ(ShortenForMessage("select * from groups"), "select * from groups");
    EXPECT_EQ(ShortenForMessage(std::string(32, 'x')), std::string(32, 'x'));
    // The cut falls on a blank: "orders" ends at character 30, and "where" would reach 36. The 40
    // letters below have no blank to cut at, so they stay whole and still get the dots.
    EXPECT_EQ(ShortenForMessage("select name, total from orders where total > 5"),
              "select name, total from orders...");
    EXPECT_EQ(ShortenForMessage(std::string(40, 'y')), std::string(40, 'y') + "...");
}

TEST(QueryText, TableNameOf) {
    EXPECT_EQ(TableNameOf("select * from Groups where id=1"), "groups");
    EXPECT_EQ(TableNameOf("SELECT a FROM   [Big Orders] x"), "[big orders]");
    EXPECT_EQ(TableNameOf("select * from Tail  "), "tail");
    // Without a "from" the text comes back unchanged, capitals included, whereas names that are
    // found are lower-cased.
    EXPECT_EQ(TableNameOf("Groups"), "Groups");
}

TEST(QueryText, SplitQueryList) {
    using Queries = std::vector<std::string>;
    // Semicolons inside quotes or brackets do not split, and a backslash makes the next character
    // plain. In the '\'';' case the escaped quote does not close the string but the one after it
    // does, so the semicolon splits. Nothing is added after a final semicolon, yet a lone one
    // gives one empty query.
    const struct {
        const char* text;
        Queries queries;
    } cases[] = {
        {"a;b", {"a", "b"}},
        {"select * from t;", {"select * from t"}},
        {"select 1; \r\n", {"select 1"}},
        {"select 'a;b' as v", {"select 'a;b' as v"}},
        {"select 'O''Neil;' from t;u", {"select 'O''Neil;' from t", "u"}},
        {"select * from [odd;name]", {"select * from [odd;name]"}},
        {R"(select "x;y" from t)", {R"(select "x;y" from t)"}},
        {R"(PARAMETERS low Long\; select * from t)", {"PARAMETERS low Long; select * from t"}},
        {R"(select '\'';' from t)", {"select '''", "' from t"}},
        {";", {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitQueryList(c.text), c.queries) << c.text;
}

TEST(EngineErrors, MessageTwoHundredAndWrapping) {
    TabrexArgs args({});
    // The code shown is 0x800A0000 plus the engine's number: -2146828288 + 3078 = -2146825210.
    CRCException* error = EngineError(dbengine::FailureCode(3078), "Table 'x' not found.");
    EXPECT_EQ(error->number, 200);
    EXPECT_EQ(error->message, "ERROR #200: DAO#-2146825210, Table 'x' not found.\n");
    WrapError(error, 56, "payroll");
    // Wrapping puts a line in front of the message but keeps the number of the inner error.
    EXPECT_EQ(LastError().number, 200);
    EXPECT_EQ(LastError().message,
              "ERROR #56: Error opening datasource 'payroll'\n"
              "ERROR #200: DAO#-2146825210, Table 'x' not found.\n");
    // For this code a fixed text replaces the one passed in.
    EXPECT_EQ(EngineError(dbengine::kEngineNotRegistered, "ignored")->message,
              "ERROR #200: DAO#-2147221164, DAO not installed/registered on this machine.\n");
}

TEST(EngineErrors, CatchFailureGivesTheMessageAndTheExitCode) {
    TabrexArgs args({});
    const auto caught = [](auto thrown) {
        try {
            thrown();
        } catch (...) {
            // CatchFailure takes no argument, so it has to be called while the exception is still
            // being handled.
            return CatchFailure();
        }
        return CaughtFailure{nullptr, 0, false};
    };
    CaughtFailure raised = caught([] { throw MakeError(29); });
    EXPECT_EQ(raised.error->message,
              "ERROR #29: Input table is not specified, unable to import file.\n");
    EXPECT_EQ(raised.exitCode, 29);
    EXPECT_FALSE(raised.unknown);
    CaughtFailure engine = caught([] { dbengine::Fail(3078, "Table 'x' not found."); });
    EXPECT_EQ(engine.error->message, "ERROR #200: DAO#-2146825210, Table 'x' not found.\n");
    // The exit code is the full engine code, not the 200 of the message.
    EXPECT_EQ(engine.exitCode, dbengine::FailureCode(3078));
    EXPECT_FALSE(engine.unknown);
    CaughtFailure other = caught([] { throw std::bad_alloc(); });
    EXPECT_EQ(other.error->message, "ERROR #999: Unknown Error.\n");
    EXPECT_EQ(other.exitCode, 999);
    EXPECT_TRUE(other.unknown);
}

TEST(EngineErrors, StrayPercentSignsPrintAsTheyStand) {
    TabrexArgs args({});
    EXPECT_EQ(MakeError(55, "x.log")->message, "ERROR #55: Error opening log file 'x.log%\n");
    // With no argument given, the placeholder is printed literally.
    EXPECT_EQ(MakeError(81)->message,
              "ERROR #81: Input secure cannot have cat file without the /rename switch: %1\n");
    EXPECT_EQ(MakeError(82)->message,
              "ERROR #82: Input secure has too many input sections for the /rename switch: "
              "%1.\n");
}

}  // namespace
