/*
 * Checks the engine against a real SQLite file, with the sqlite3 API as an independent witness
 * beside it. The fixture fills a three-row table and only then lets the engine open the file;
 * tests work through the database, its recordsets and its query definitions. Where stored results
 * matter, Stored reads the file over a connection of its own. Tests that check written rows at
 * their end first drop the recordsets, then the database, so that the read sees what a closed
 * engine left behind. Expected failures are compared by error number through CodeOf.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "tests/platform/dbengine/engine_checks.h"
#include "tests/platform/dbengine/sqlite_file.h"
#include "tests/support/scratch_dir.h"

namespace dbengine {
namespace {

namespace fs = std::filesystem;

// What only a database file does; what every backend does is in database_test.cpp.

// A scratch SQLite file made with sqlite3's own API, and the engine opened on it.
class DbSqlite : public ::testing::Test {
  protected:
    // The file must exist with its table before the engine opens it, because OpenDatabase refuses
    // a missing or empty file, as OpenFailures shows.
    void SetUp() override {
        path_ = dir_ / "example.db";
        MakeTables(
            "CREATE TABLE groups(id INTEGER PRIMARY KEY, name TEXT, born DATE, active BOOLEAN,"
            " score REAL);"
            "INSERT INTO groups VALUES(1,'alpha','2026-12-22 10:30:00',1,1.5);"
            "INSERT INTO groups VALUES(2,'beta','2026-01-02',0,NULL);"
            "INSERT INTO groups VALUES(3,'O''Neil',NULL,NULL,-2);");
        database_ = engine_.GetWorkspace().OpenDatabase(path_.string());
    }
    // Closes the database while engine_ and the scratch directory still exist. Tests may have
    // reset it already; a second reset of an empty pointer does nothing.
    void TearDown() override { database_.reset(); }
    // ASSERT_EQ returns from the function it stands in, so it needs a void function, and a failure
    // here ends MakeTables but not its caller.
    void MakeTables(const char* sql) { ASSERT_EQ(sqlite_file::Run(path_, sql), ""); }
    std::string Stored(const char* sql) { return sqlite_file::Rows(path_, sql); }
    // Members are destroyed in reverse order, so the directory outlives the engine and the
    // database that use files in it.
    ScratchDir dir_;
    fs::path path_;
    Engine engine_;
    std::unique_ptr<Database> database_;
};

TEST_F(DbSqlite, OpenFailures) {
    Workspace& workspace = engine_.GetWorkspace();
    fs::path text = dir_ / "plain.txt";
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("hello, this is no database at all\n", f);
    std::fclose(f);
    fs::path empty = dir_ / "empty.db";
    // Zero bytes long. SQLite itself takes such a file for a new, empty database, but the engine
    // must report an unrecognized format.
    std::fclose(std::fopen(empty.c_str(), "w"));
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(dir_ / "missing.db"); }), kErrFileNotFound);
    // SQLite's default way of opening creates a missing file, so the refused open must also leave
    // nothing on disk.
    EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
    // A directory exists as a path but counts as a file not found.
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(dir_.path()); }), kErrFileNotFound);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(text.string()); }), kErrUnrecognizedFormat);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(empty.string()); }), kErrUnrecognizedFormat);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase("", false, false, "text;database=/tmp"); }),
              kErrInstallableDriverNotFound);
    EXPECT_EQ(CodeOf([&] { engine_.GetWorkspace(1); }), kErrItemNotFound);
    EXPECT_EQ(engine_.Version(), "4.0");
    // The version is the text given to the constructor, and "4.0" when none is given.
    EXPECT_EQ(Engine("3.5").Version(), "3.5");
}

// Statements only the engine reads; the data sources run or refuse them themselves.
TEST_F(DbSqlite, ExecuteFailures) {
    struct Case {
        const char* sql;
        int32_t number;
    } cases[] = {
        {"SELECT * FROM groups", kErrSelectNotExecutable},
        {"DELETE FROM groups; DELETE FROM groups", kErrCharactersAfterEnd},
    };
    for (const Case& c : cases) {
        // The SQL text is added to the message so that a failure tells which case it was.
        EXPECT_EQ(CodeOf([&] { database_->Execute(c.sql, kFailOnError); }), c.number) << c.sql;
    }
    // Without fail-on-error, rows that break a key are skipped.
    database_->Execute("INSERT INTO groups(id, name) SELECT id + 2, 'x' FROM groups", 0);
    // The ids 1, 2 and 3 become 3, 4 and 5; 3 is taken, so two rows go in. The count also shows
    // that the refused pair of DELETEs removed nothing, since an empty table would give 0.
    EXPECT_EQ(database_->RecordsAffected(), 2);
}

// A dynaset on a query of one table with its key writes to the table.
TEST_F(DbSqlite, QueryDynasetWritesToItsTable) {
    auto rs = database_->OpenRecordset("select id, name from groups where id > 1", kOpenDynaset,
                                       kSeeChanges);
    // Moves to the row that Edit then changes; without a match there would be no row to edit,
    // hence the ASSERT.
    ASSERT_TRUE(rs->FindFirst("((id=3))"));
    rs->Edit();
    rs->SetFieldValue(1, Variant::Text("changed"));
    rs->Update();
    // After Update the recordset still stands on row 3 and shows the new value.
    EXPECT_EQ(VariantText(rs->GetFieldValue(1)), "changed");
    EXPECT_FALSE(rs->FindFirst("((id=1))"));  // not among the query's rows
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(7));
    rs->SetFieldValue(1, Variant::Text("added"));
    rs->Update();
    auto joined = database_->OpenRecordset("select g.id, m.name from groups g, sqlite_master m",
                                           kOpenDynaset, kSeeChanges);
    // A join has no single table to write to, and the refusal comes from AddNew itself, before a
    // field is set.
    EXPECT_EQ(CodeOf([&] { joined->AddNew(); }), kErrReadOnly);
    rs.reset();
    joined.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT id, name FROM groups WHERE id IN (3, 7)"), "3,changed;7,added;");
}

// The id column is declared INTEGER, yet 5000000000 is above 2147483647, the largest 32-bit value.
// It must survive the conversion from text, the search and the storing. Opening "GROUPS" also
// shows that table names match in either case.
TEST_F(DbSqlite, IntegersHave64BitsWhateverTheDeclaredType) {
    auto rs = database_->OpenRecordset("GROUPS", kOpenDynaset, kSeeChanges);
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Text("5000000000"));
    rs->Update();
    ASSERT_TRUE(rs->FindFirst("id > 4000000000"));
    EXPECT_EQ(VariantText(rs->GetFieldValue(0)), "5000000000");
    rs.reset();
    database_.reset();
    // The fields that were not set before Update are stored as NULL.
    EXPECT_EQ(Stored("SELECT * FROM groups WHERE id = 5000000000"),
              "5000000000,NULL,NULL,NULL,NULL;");
}

TEST_F(DbSqlite, StoredQueriesPersistInTheFileWithTheirParameters) {
    database_->CreateQueryDef(
        "By Name",
        "PARAMETERS [who] Text, low Long; SELECT id FROM groups WHERE name = [who] OR id < low");
    // Closing and reopening makes the engine read the query back from the file instead of from
    // memory.
    database_.reset();
    database_ = engine_.GetWorkspace().OpenDatabase(path_.string());
    auto query = database_->OpenQueryDef("by name");
    ASSERT_EQ(query->ParameterCount(), 2);
    EXPECT_EQ(query->GetParameter(0).name, "who");
    EXPECT_EQ(query->GetParameter(1).type, kTypeLong);
    query->GetParameter(0).SetValue(Variant::Text("beta"));
    query->GetParameter(1).SetValue(Variant::Text("2"));
    // "beta" matches row 2 and id < 2 matches row 1, so both parameters took effect, the second
    // after conversion from the text "2" to a Long.
    EXPECT_EQ(Texts(*query->OpenRecordset(kOpenSnapshot, kForwardOnly + kReadOnly)), "1;2;");
    // Names that no table has are parameters too, in the order the query uses them.
    auto temporary = database_->CreateQueryDef("q-groups-rc",
                                               "select name from groups where id=[p1] or id=[p2]");
    ASSERT_EQ(temporary->ParameterCount(), 2);
    EXPECT_EQ(temporary->GetParameter(1).name, "p2");
    temporary->GetParameter(0).SetValue(Variant::Int32(3));
    temporary->GetParameter(1).SetValue(Variant::Int32(1));
    // The values 3 and 1 pick the rows O'Neil and alpha; the result follows the table, not the
    // order of the parameters.
    EXPECT_EQ(Texts(*temporary->OpenRecordset(kOpenSnapshot, 260)), "alpha;O'Neil;");
    database_->DeleteQueryDef("Q-GROUPS-RC");
    database_->DeleteQueryDef("by name");
    // With the last stored query gone, the file holds only the user's tables again.
    EXPECT_EQ(Stored("SELECT group_concat(name) FROM sqlite_master"), "groups;");
}

TEST_F(DbSqlite, GroupedWritesAreStoredBeforeAFailureIsReported) {
    auto rs = database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges);
    // Three good rows come first, so that there is something to lose when the fourth fails.
    for (int id = 100; id < 103; ++id) {
        rs->AddNew();
        rs->SetFieldValue(0, Variant::Int32(id));
        rs->Update();
    }
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(100));
    // The id 100 was added by the loop, so this row breaks the primary key.
    EXPECT_EQ(CodeOf([&] { rs->Update(); }), kErrDuplicateKey);
    // Another connection sees the rows before the failure while this one is still open.
    EXPECT_EQ(Stored("SELECT count(*) FROM groups WHERE id >= 100"), "3;");
    // The recordset stays usable after the failed Update: a fresh AddNew starts a new row and
    // drops the refused one.
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(200));
    rs->Update();
    rs.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups WHERE id = 200"), "1;");
}

}  // namespace
}  // namespace dbengine
