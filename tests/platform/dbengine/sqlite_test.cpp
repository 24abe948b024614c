#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "tests/support/scratch_dir.h"

namespace dbengine {
namespace {

namespace fs = std::filesystem;

// A scratch SQLite file made with sqlite3's own API, and the engine opened on it.
class DbSqlite : public ::testing::Test {
  protected:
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
    void TearDown() override { database_.reset(); }
    void MakeTables(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    // The rows as seen by a second connection: what is stored, committed.
    std::string Stored(const char* sql) {
        sqlite3* db = nullptr;
        sqlite3_open(path_.c_str(), &db);
        std::string out;
        sqlite3_exec(
            db, sql,
            [](void* text, int n, char** values, char**) {
                auto& s = *static_cast<std::string*>(text);
                for (int i = 0; i < n; ++i)
                    s += std::string(i ? "," : "") + (values[i] ? values[i] : "NULL");
                s += ";";
                return 0;
            },
            &out, nullptr);
        sqlite3_close(db);
        return out;
    }
    static std::string Texts(Recordset& rs) {
        std::string out;
        RowBlock block;
        while (rs.GetRows(2, block) > 0) {
            for (int32_t r = 0; r < block.rows; ++r) {
                for (int32_t f = 0; f < block.fields; ++f) {
                    out += (f ? "," : "") + VariantText(block.at(f, r));
                }
                out += ";";
            }
        }
        return out;
    }

    ScratchDir dir_;
    fs::path path_;
    Engine engine_;
    std::unique_ptr<Database> database_;
};

int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EngineFailure& failure) {
        return failure.number();
    }
    return 0;
}

TEST_F(DbSqlite, SnapshotReadsRowsAndTextForms) {
    auto rs = database_->OpenRecordset("groups", kOpenSnapshot, kForwardOnly + kReadOnly);
    ASSERT_EQ(rs->FieldCount(), 5);
    EXPECT_EQ(rs->GetField(0).name, "id");
    EXPECT_EQ(rs->GetField(0).type, kTypeLong);
    EXPECT_EQ(rs->GetField(2).type, kTypeDate);
    EXPECT_EQ(rs->GetField(3).type, kTypeBoolean);
    EXPECT_EQ(rs->GetField(4).ordinalPosition, 4);
    EXPECT_EQ(Texts(*rs), "1,alpha,2026-12-22 10:30:00,-1,1.5;2,beta,2026-01-02,0,;3,O'Neil,,,-2;");
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(CodeOf([&] { rs->AddNew(); }), kErrReadOnly);
}

TEST_F(DbSqlite, JetDialectAndRecordsAffected) {
    database_->Execute("UPDATE [groups] SET born = #12/31/2026 23:59:00# WHERE id=2", kFailOnError);
    EXPECT_EQ(database_->RecordsAffected(), 1);
    EXPECT_EQ(Stored("SELECT born FROM groups WHERE id=2"), "2026-12-31 23:59:00;");
    database_->Execute("delete * from groups where id > 1");
    EXPECT_EQ(database_->RecordsAffected(), 2);
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "1;");
    // Pass-through sends the text as it stands.
    EXPECT_EQ(CodeOf([&] { database_->Execute("DELETE * FROM groups", kSqlPassThrough); }),
              kErrSyntax);
}

TEST_F(DbSqlite, ExecuteFailures) {
    struct Case {
        const char* sql;
        int32_t number;
    } cases[] = {
        {"INSERT INTO groups(id) VALUES (1)", kErrDuplicateKey},
        {"DELETE FROM nothere", kErrTableNotFound},
        {"SELEKT 1", kErrSyntax},
        {"SELECT * FROM groups", kErrSelectNotExecutable},
        {"DELETE FROM groups; DELETE FROM groups", kErrCharactersAfterEnd},
        {"PARAMETERS p Long; DELETE FROM groups WHERE id = p", kErrTooFewParameters},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeOf([&] { database_->Execute(c.sql, kFailOnError); }), c.number) << c.sql;
    }
    try {
        database_->Execute("DELETE FROM nothere", kFailOnError);
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code(), static_cast<int32_t>(0x800A0000u + 3078));
        EXPECT_LT(failure.code(), 0);
    }
    // Without fail-on-error, rows that break a key are skipped.
    database_->Execute("INSERT INTO groups(id, name) SELECT id + 2, 'x' FROM groups", 0);
    EXPECT_EQ(database_->RecordsAffected(), 2);
}

TEST_F(DbSqlite, OpenFailures) {
    Workspace& workspace = engine_.GetWorkspace();
    fs::path text = dir_ / "plain.txt";
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("hello, this is no database at all\n", f);
    std::fclose(f);
    fs::path empty = dir_ / "empty.db";
    std::fclose(std::fopen(empty.c_str(), "w"));
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(dir_ / "missing.db"); }), kErrFileNotFound);
    EXPECT_FALSE(fs::exists(dir_ / "missing.db"));
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(dir_.path()); }), kErrFileNotFound);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(text.string()); }), kErrUnrecognizedFormat);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase(empty.string()); }), kErrUnrecognizedFormat);
    EXPECT_EQ(CodeOf([&] { workspace.OpenDatabase("", false, false, "text;database=/tmp"); }),
              kErrInstallableDriverNotFound);
    EXPECT_EQ(CodeOf([&] { engine_.GetWorkspace(1); }), kErrItemNotFound);
    EXPECT_EQ(engine_.Version(), "4.0");
    EXPECT_EQ(Engine("3.5").Version(), "3.5");
}

TEST_F(DbSqlite, DynasetAddEditFind) {
    auto rs = database_->OpenRecordset("GROUPS", kOpenDynaset, kSeeChanges);
    EXPECT_FALSE(rs->IsEOF());
    EXPECT_FALSE(rs->FindFirst("((id=9))"));
    EXPECT_TRUE(rs->NoMatch());
    EXPECT_EQ(VariantText(rs->GetFieldValue(1)), "alpha");  // unchanged by the miss
    ASSERT_TRUE(rs->FindFirst("((name='O''Neil'))"));
    EXPECT_EQ(VariantText(rs->GetFieldValue(0)), "3");
    rs->Edit();
    rs->SetFieldValue(4, Variant::Text("7.25"));
    rs->Update();
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(10));
    rs->SetFieldValue(1, Variant::Text("new"));
    rs->SetFieldValue(2, Variant::Text("02/03/2027 4:05:06 PM"));
    rs->SetFieldValue(3, Variant::Bool(true));
    rs->Update();
    EXPECT_EQ(CodeOf([&] { rs->AddNew(), rs->SetFieldValue(0, Variant::Text("abc")); }),
              kErrConversion);
    rs->CancelUpdate();
    EXPECT_EQ(CodeOf([&] { rs->SetFieldValue(1, Variant::Text("x")); }), kErrUpdateWithoutAddNew);
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(1));
    EXPECT_EQ(CodeOf([&] { rs->Update(); }), kErrDuplicateKey);
    // Found by a date and a number: literals of the same shape share one compiled statement.
    EXPECT_TRUE(rs->FindFirst("((born=#2/3/2027 16:05:06#)AND(id=10))"));
    EXPECT_FALSE(rs->FindFirst("((born=#2/3/2027 16:05:06#)AND(id=11))"));
    // SQLite integers have 64 bits, whatever the declared type.
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Text("5000000000"));
    rs->Update();
    ASSERT_TRUE(rs->FindFirst("id > 4000000000"));
    EXPECT_EQ(VariantText(rs->GetFieldValue(0)), "5000000000");
    rs.reset();
    database_.reset();  // commits the writes grouped since the last failure
    EXPECT_EQ(Stored("SELECT * FROM groups WHERE id IN (3,10,5000000000)"),
              "3,O'Neil,NULL,NULL,7.25;10,new,2027-02-03 "
              "16:05:06,1,NULL;5000000000,NULL,NULL,NULL,NULL;");
}

TEST_F(DbSqlite, QueryDynasetWritesToItsTable) {
    auto rs = database_->OpenRecordset("select id, name from groups where id > 1", kOpenDynaset,
                                       kSeeChanges);
    ASSERT_TRUE(rs->FindFirst("((id=3))"));
    rs->Edit();
    rs->SetFieldValue(1, Variant::Text("changed"));
    rs->Update();
    EXPECT_EQ(VariantText(rs->GetFieldValue(1)), "changed");
    EXPECT_FALSE(rs->FindFirst("((id=1))"));  // not among the query's rows
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(7));
    rs->SetFieldValue(1, Variant::Text("added"));
    rs->Update();
    auto keyless = database_->OpenRecordset("select name from groups", kOpenDynaset, kSeeChanges);
    EXPECT_EQ(CodeOf([&] { keyless->Edit(); }), kErrReadOnly);
    auto joined = database_->OpenRecordset("select g.id, m.name from groups g, sqlite_master m",
                                           kOpenDynaset, kSeeChanges);
    EXPECT_EQ(CodeOf([&] { joined->AddNew(); }), kErrReadOnly);
    rs.reset();
    keyless.reset();
    joined.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT id, name FROM groups WHERE id IN (3, 7)"), "3,changed;7,added;");
}

TEST_F(DbSqlite, TableDefinitionsAndIndexes) {
    MakeTables(
        "CREATE TABLE pairs(a TEXT, b INTEGER, c TEXT, PRIMARY KEY(b, a));"
        "CREATE UNIQUE INDEX pairs_c ON pairs(c);"
        "CREATE INDEX pairs_plain ON pairs(a);"
        "CREATE TABLE loose(x, y);");
    TableDef groups = database_->GetTableDef("Groups");
    EXPECT_EQ(groups.name, "groups");
    ASSERT_EQ(groups.indexes.size(), 1u);
    EXPECT_TRUE(groups.indexes[0].primary);
    EXPECT_EQ(groups.indexes[0].fields, std::vector<std::string>{"id"});
    TableDef pairs = database_->GetTableDef("pairs");
    ASSERT_EQ(pairs.indexes.size(), 3u);
    EXPECT_TRUE(pairs.indexes[0].primary);
    EXPECT_EQ(pairs.indexes[0].fields, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(pairs.indexes[1].name, "pairs_c");
    EXPECT_TRUE(pairs.indexes[1].unique);
    EXPECT_FALSE(pairs.indexes[1].primary);
    EXPECT_FALSE(pairs.indexes[2].unique);
    EXPECT_TRUE(database_->GetTableDef("loose").indexes.empty());
    EXPECT_EQ(CodeOf([&] { database_->GetTableDef("nothere"); }), kErrItemNotFound);
}

TEST_F(DbSqlite, StoredQueriesPersistWithParameters) {
    auto created = database_->CreateQueryDef(
        "By Name",
        "PARAMETERS [who] Text, low Long; SELECT id FROM groups WHERE name = [who] OR id < low");
    EXPECT_EQ(CodeOf([&] { database_->CreateQueryDef("by name", "SELECT 1"); }), kErrObjectExists);
    created.reset();
    database_.reset();
    database_ = engine_.GetWorkspace().OpenDatabase(path_.string());
    auto query = database_->OpenQueryDef("by name");
    ASSERT_EQ(query->ParameterCount(), 2);
    EXPECT_EQ(query->GetParameter(0).name, "who");
    EXPECT_EQ(query->GetParameter(1).type, kTypeLong);
    EXPECT_EQ(CodeOf([&] { query->OpenRecordset(kOpenSnapshot, 260); }), kErrTooFewParameters);
    query->GetParameter(0).SetValue(Variant::Text("beta"));
    query->GetParameter(1).SetValue(Variant::Text("2"));
    auto rs = query->OpenRecordset(kOpenSnapshot, kForwardOnly + kReadOnly);
    EXPECT_EQ(Texts(*rs), "1;2;");
    // Names that no table has are parameters too, in the order the query uses them.
    auto temporary = database_->CreateQueryDef("q-groups-rc",
                                               "select name from groups where id=[p1] or id=[p2]");
    ASSERT_EQ(temporary->ParameterCount(), 2);
    EXPECT_EQ(temporary->GetParameter(1).name, "p2");
    temporary->GetParameter(0).SetValue(Variant::Int32(3));
    temporary->GetParameter(1).SetValue(Variant::Int32(1));
    EXPECT_EQ(Texts(*temporary->OpenRecordset(kOpenSnapshot, 260)), "alpha;O'Neil;");
    database_->DeleteQueryDef("Q-GROUPS-RC");
    EXPECT_EQ(CodeOf([&] { database_->OpenQueryDef("q-groups-rc"); }), kErrItemNotFound);
    database_->DeleteQueryDef("by name");
    // With the last stored query gone, the file holds only the user's tables again.
    EXPECT_EQ(Stored("SELECT group_concat(name) FROM sqlite_master"), "groups;");
    EXPECT_EQ(CodeOf([&] { database_->DeleteQueryDef("q-groups-rc"); }), kErrItemNotFound);
}

TEST_F(DbSqlite, ExplicitTransactionCoversLaterDatabases) {
    Workspace& workspace = engine_.GetWorkspace();
    database_.reset();
    workspace.BeginTrans();
    EXPECT_EQ(CodeOf([&] { workspace.BeginTrans(); }), kErrTooManyTransactions);
    database_ = workspace.OpenDatabase(path_.string());
    database_->Execute("DELETE FROM groups");
    workspace.Rollback();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "3;");
    EXPECT_EQ(CodeOf([&] { workspace.CommitTrans(); }), kErrNoTransaction);
    workspace.BeginTrans();
    database_->Execute("DELETE FROM groups WHERE id = 1");
    workspace.CommitTrans();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "2;");
}

TEST_F(DbSqlite, GroupedWritesAreStoredBeforeAFailureIsReported) {
    auto rs = database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges);
    for (int id = 100; id < 103; ++id) {
        rs->AddNew();
        rs->SetFieldValue(0, Variant::Int32(id));
        rs->Update();
    }
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(100));
    EXPECT_EQ(CodeOf([&] { rs->Update(); }), kErrDuplicateKey);
    // Another connection sees the rows before the failure while this one is still open.
    EXPECT_EQ(Stored("SELECT count(*) FROM groups WHERE id >= 100"), "3;");
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(200));
    rs->Update();
    rs.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups WHERE id = 200"), "1;");
}

}  // namespace
}  // namespace dbengine
