/*
 * Runs the sql command against a real SQLite file and checks the outcome. Open fills the shared
 * Session with an engine of a chosen version, Run sets up the arguments and calls RunSql, and
 * Query reads the file directly through SQLite. Query closes the session's database, so a test
 * must call Open again before its next command. Engine 3.5 keeps views as stored queries, while
 * 4.0 creates real ones.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dbengine/engine_failure.h"
#include "tabrex/commands.h"
#include "tabrex/session.h"
#include "tests/support/scratch_dir.h"
#include "tests/tabrex/test_support.h"

namespace {

// A database file with an orders table, opened through an engine of the given version.
class SqlCommand : public ::testing::Test {
  protected:
    // Only order 2 lies above 1000, which the view tests count on. Note that x is a table, not a
    // view.
    void SetUp() override {
        path_ = dir_ / "orders.db";
        Query(
            "CREATE TABLE orders(id INTEGER PRIMARY KEY, total REAL);"
            "INSERT INTO orders VALUES (1, 500), (2, 1500);"
            "CREATE TABLE x(a);");
    }
    // The session outlives the fixture, so it is emptied here, before the scratch directory goes
    // away.
    void TearDown() override { Session() = EngineSession{}; }

    void Open(const char* version) {
        EngineSession& session = Session();
        // The old database and workspace are dropped before a new engine is made, as the workspace
        // pointer refers into its engine.
        session = EngineSession{};
        session.engine = std::make_unique<dbengine::Engine>(version);
        session.workspace = &session.engine->GetWorkspace(0);
        session.database = session.workspace->OpenDatabase(path_);
    }

    // Runs the sql command with `args` after the driver's own.
    void Run(std::vector<std::string> args) {
        // This object owns the argument strings and pointers handed to the scanner, so it must
        // live until RunSql returns.
        TabrexArgs scanned(std::move(args));
        RunSql();
    }

    // The first column of the first row of `sql`, straight from SQLite.
    std::string Query(const std::string& sql) {
        // The engine's own connection is closed first, so that SQLite opens the file without it.
        Session().database.reset();
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        std::string result;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                if (values[0] != nullptr) *static_cast<std::string*>(out) = values[0];
                // A non-zero return stops sqlite3_exec after the first row. The statements in
                // SetUp yield no rows, so they all run.
                return 1;
            },
            &result, nullptr);
        sqlite3_close(db);
        return result;
    }

    ScratchDir dir_;
    std::string path_;
};

TEST_F(SqlCommand, OlderEngineKeepsViewsAsStoredQueries) {
    Open("3.5");
    Run({"create view [Big Orders] as select * from orders where total > 1000"});
    {
        // The brackets are not part of the stored name, and the lookup ignores case.
        auto query = Session().database->OpenQueryDef("big orders");
        EXPECT_EQ(query->SQL(), "select * from orders where total > 1000");
        auto rows = Session().database->OpenRecordset("Big Orders", dbengine::kOpenSnapshot,
                                                      dbengine::kForwardOnly + dbengine::kReadOnly);
        dbengine::RowBlock block;
        EXPECT_EQ(rows->GetRows(10, block), 1);
    }
    // Redefined in place; with a link it becomes a pass-through query, without one plain again.
    Run({"CREATE  VIEW [Big Orders] AS select id from orders", "/link=ODBC;DSN=elsewhere"});
    EXPECT_EQ(Session().database->OpenQueryDef("Big Orders")->Connect(), "ODBC;DSN=elsewhere");
    // The word AS may be left out, and running without a link clears the earlier connect string.
    Run({"create view [Big Orders] select total from orders"});
    auto query = Session().database->OpenQueryDef("Big Orders");
    EXPECT_EQ(query->Connect(), "");
    EXPECT_EQ(query->SQL(), "select total from orders");
    // The query object is released before Query closes the database it came from.
    query.reset();
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE type='view'"), "0");

    Open("3.5");
    Run({"drop view x"});
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE name='x'"), "0");
}

TEST_F(SqlCommand, OlderEngineErrors) {
    Open("3.5");
    const CRCException unclosed = RaisedBy([&] { Run({"create view [open as select 1"}); });
    EXPECT_EQ(unclosed.number, 63);
    // With no closing bracket, everything after the opening one is reported as the name.
    EXPECT_EQ(unclosed.message, "ERROR #63: SQL invalid view name, 'open as select 1'.\n");
    EXPECT_EQ(RaisedBy([&] { Run({"create view v as select 1", "/link="}); }).number, 10);
}

TEST_F(SqlCommand, CurrentEngineRunsStatementsAsTheyStand) {
    Open("4.0");
    // The statement reaches the database itself, so the view shows up in sqlite_master, unlike
    // with engine 3.5.
    Run({"create view big as select * from orders where total > 1000"});
    EXPECT_EQ(Query("SELECT count(*) FROM sqlite_master WHERE type='view'"), "1");
    Open("4.0");
    Run({"delete * from orders where id = 1"});
    EXPECT_EQ(Query("SELECT count(*) FROM orders"), "1");
}

TEST_F(SqlCommand, StatementSources) {
    Open("4.0");
    EXPECT_EQ(RaisedBy([&] {
                  // The constructor resets the settings, so the input stream must be set after it.
                  // With no arguments the statement is read from that stream, and an empty one
                  // raises error 61.
                  TabrexArgs scanned({});
                  std::string empty;
                  Settings().input = fmemopen(empty.data(), 0, "rb");
                  RunSql();
              }).number,
              61);
    fclose(Settings().input);
    Settings().input = stdin;

    std::string text = "delete * from orders";
    TabrexArgs scanned({});
    Settings().input = fmemopen(text.data(), text.size(), "rb");
    RunSql();
    fclose(Settings().input);
    // Settings are shared, so the closed stream must not stay in them.
    Settings().input = stdin;
    EXPECT_EQ(Query("SELECT count(*) FROM orders"), "0");

    Open("4.0");
    try {
        // An engine failure leaves RunSql as an EngineFailure, not as a CRCException pointer, so
        // RaisedBy would not catch it.
        Run({"/query=insert into nowhere values (1)"});
        FAIL() << "no failure";
    } catch (const dbengine::EngineFailure& failure) {
        EXPECT_EQ(failure.number(), dbengine::kErrTableNotFound);
    }
}

}  // namespace
