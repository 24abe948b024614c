#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "tests/platform/dbengine/engine_checks.h"
#include "tests/platform/dbengine/odbc_sources.h"
#include "tests/platform/dbengine/sqlite_file.h"

// What only data sources do: connecting, and a stored query of a file that runs on one. The
// behaviour every backend shares is in database_test.cpp, in this program too.

// Both drivers leak a little (the SQLite one on each connect, the PostgreSQL one in its column
// descriptions); full stacks let the leak checker see that the allocations are the drivers'.
extern "C" const char* __lsan_default_options() {
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libsqlite3odbc.so\nleak:psqlodbca.so\n";
}

namespace dbengine {
namespace {

TEST(DbOdbcConnect, FailuresNameTheSourceNotThePassword) {
    ASSERT_TRUE(OdbcSources::Get().ok());
    Engine engine;
    Workspace& workspace = engine.GetWorkspace();
    for (const char* connect : {"odbc;DSN=nosuchdsn;UID=sa;PWD=hunter2;", "ODBC;"}) {
        try {
            workspace.OpenDatabase("", false, false, connect);
            ADD_FAILURE() << connect;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.number(), kErrOdbcConnectionFailed);
            EXPECT_EQ(failure.description().find("hunter2"), std::string::npos);
            EXPECT_NE(failure.description().find("ODBC--connection to '"), std::string::npos);
        }
    }
    for (const char* password : {"PWD=hunter2", "PWD={hun;ter2}", "pwd = hunter2"}) {
        auto database = engine.GetWorkspace().OpenDatabase(
            "", false, false, std::string("odbc;dsn=QUARTET_SQLITE;UID=sa;") + password + ";");
        EXPECT_EQ(database->Name().find("hunter"), std::string::npos) << database->Name();
        EXPECT_EQ(database->Name().find("ter2"), std::string::npos) << database->Name();
    }
}

TEST(DbOdbcConnect, StoredQueryWithAConnectTextRunsOnItsSource) {
    ASSERT_TRUE(OdbcSources::Get().ok());
    std::filesystem::path file = OdbcSources::Get().dir() / "local.db";
    ASSERT_EQ(sqlite_file::Run(file, "CREATE TABLE t(x)"), "");
    Engine engine;
    {
        auto local = engine.GetWorkspace().OpenDatabase(file.string());
        auto query = local->CreateQueryDef("Remote");
        query->SetConnect("ODBC;DSN=quartet_pg;");
        query->SetSQL("SELECT current_database(), 1 + 1");
    }
    auto local = engine.GetWorkspace().OpenDatabase(file.string());
    EXPECT_EQ(local->OpenQueryDef("remote")->Connect(), "ODBC;DSN=quartet_pg;");
    EXPECT_EQ(Texts(*local->OpenRecordset("remote", kOpenSnapshot, kForwardOnly + kReadOnly)),
              "postgres,2;");
}

}  // namespace
}  // namespace dbengine
