#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "tests/platform/dbengine/engine_checks.h"
#include "tests/platform/dbengine/odbc_sources.h"
#include "tests/platform/dbengine/sqlite_file.h"
#include "tests/support/scratch_dir.h"

// What a database does, the same over every backend: an SQLite file, the SQLite ODBC driver on
// a file, and a PostgreSQL server on loopback through its ODBC driver and through libpq.

namespace dbengine {
namespace {

enum class Backend { kFile, kSqliteOdbc, kPostgres, kPostgresUri };

class DbBackend : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() != Backend::kFile) {
            ASSERT_TRUE(OdbcSources::Get().ok()) << "the ODBC test sources did not start";
        }
        Make(
            "DROP TABLE IF EXISTS groups;"
            "CREATE TABLE groups(id INTEGER PRIMARY KEY, name VARCHAR(40), born TIMESTAMP,"
            " active BOOLEAN, score DOUBLE PRECISION, code VARCHAR(8) UNIQUE);"
            "INSERT INTO groups VALUES(1, 'alpha', '2026-12-22 10:30:00', TRUE, 1.5, 'a');"
            "INSERT INTO groups VALUES(2, 'beta', '2026-01-02', FALSE, NULL, 'b');"
            "INSERT INTO groups VALUES(3, 'O''Neil', NULL, NULL, -2, NULL);");
        database_ = Open();
    }
    void TearDown() override { database_.reset(); }

    // A data source: the engine's failures for what it refuses are ODBC's.
    bool Odbc() const { return GetParam() != Backend::kFile; }
    bool Postgres() const {
        return GetParam() == Backend::kPostgres || GetParam() == Backend::kPostgresUri;
    }
    bool Uri() const { return GetParam() == Backend::kPostgresUri; }
    std::string File() const {
        return GetParam() == Backend::kSqliteOdbc ? OdbcSources::Get().SqliteFile().string()
                                                  : dir_ / "example.db";
    }
    std::string Connect() const {
        if (Uri())
            return "postgresql://postgres@127.0.0.1:" + std::string(getenv("PGPORT")) + "/postgres";
        return Postgres() ? "odbc;DSN=quartet_pg;" : Odbc() ? "odbc;DSN=quartet_sqlite;" : "";
    }
    std::unique_ptr<Database> Open(const std::string& connect) {
        if (IsServerUri(connect)) return engine_.GetWorkspace().OpenServer(connect);
        return engine_.GetWorkspace().OpenDatabase(connect.empty() ? File() : "", false, false,
                                                   connect);
    }
    std::unique_ptr<Database> Open() { return Open(Connect()); }
    // The failure number of what the data source itself refuses: the file's own, or the one
    // every ODBC failure has.
    int32_t Refused(int32_t fileNumber) const { return Odbc() ? kErrOdbcCallFailed : fileNumber; }

    // Runs SQL outside the engine: sqlite3 on the file, or psql.
    void Make(const std::string& sql) {
        if (Postgres()) {
            std::string out = OdbcSources::Get().Psql(sql);
            ASSERT_EQ(out.find("ERROR"), std::string::npos) << out;
            return;
        }
        ASSERT_EQ(sqlite_file::Run(File(), sql), "");
    }
    // The rows as another connection sees them, committed: "a,b;c,NULL;".
    std::string Stored(const std::string& sql) {
        std::string out;
        if (Postgres()) {
            for (char c : OdbcSources::Get().Psql(sql)) out += c == '\n' ? ';' : c;
            return out;
        }
        return sqlite_file::Rows(File(), sql);
    }
    std::string Rows(const std::string& sql) {
        return Texts(*database_->OpenRecordset(sql, kOpenSnapshot, kForwardOnly + kReadOnly));
    }

    ScratchDir dir_;
    Engine engine_;
    std::unique_ptr<Database> database_;
};

TEST_P(DbBackend, SnapshotReadsRowsAndTextForms) {
    auto rs = database_->OpenRecordset("GROUPS", kOpenSnapshot, kForwardOnly + kReadOnly);
    ASSERT_EQ(rs->FieldCount(), 6);
    EXPECT_EQ(rs->GetField(0).name, "id");
    EXPECT_EQ(rs->GetField(0).type, kTypeLong);
    EXPECT_EQ(rs->GetField(2).type, kTypeDate);
    EXPECT_EQ(rs->GetField(3).type, kTypeBoolean);
    EXPECT_EQ(rs->GetField(4).type, kTypeDouble);
    EXPECT_EQ(rs->GetField(4).ordinalPosition, 4);
    EXPECT_EQ(Texts(*rs),
              "1,alpha,2026-12-22 10:30:00,-1,1.5,a;2,beta,2026-01-02,0,,b;3,O'Neil,,,-2,;");
    EXPECT_TRUE(rs->IsEOF());
    EXPECT_EQ(CodeOf([&] { rs->AddNew(); }), kErrReadOnly);

    // A dynaset on a table reads its rows only when asked for them.
    EXPECT_EQ(Texts(*database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges), 3),
              "1,alpha,2026-12-22 10:30:00,-1,1.5,a;2,beta,2026-01-02,0,,b;3,O'Neil,,,-2,;");
    Make("DROP TABLE IF EXISTS empty; CREATE TABLE empty(x INTEGER)");
    EXPECT_TRUE(database_->OpenRecordset("empty", kOpenDynaset, kSeeChanges)->IsEOF());
    // A pass-through dynaset reads what the data source runs.
    auto passed = database_->OpenRecordset("SELECT count(*) FROM groups", kOpenDynaset,
                                           kSeeChanges + kSqlPassThrough);
    EXPECT_EQ(Texts(*passed), "3;");
}

TEST_P(DbBackend, DialectPassThroughAndRecordsAffected) {
    database_->Execute("UPDATE [groups] SET born = #12/31/2026 23:59:00# WHERE id=2", kFailOnError);
    EXPECT_EQ(database_->RecordsAffected(), 1);
    EXPECT_EQ(Stored("SELECT born FROM groups WHERE id=2"), "2026-12-31 23:59:00;");
    EXPECT_EQ(Rows("SELECT id, born FROM groups WHERE id < 3 ORDER BY id"),
              "1,2026-12-22 10:30:00;2,2026-12-31 23:59:00;");
    // The data source itself does not read the engine's forms.
    EXPECT_EQ(CodeOf([&] { database_->Execute("DELETE * FROM groups", kSqlPassThrough); }),
              Refused(kErrSyntax));
    database_->Execute("delete * from groups where id = 3", kFailOnError + kSeeChanges);
    EXPECT_EQ(database_->RecordsAffected(), 1);
    database_->Execute("DELETE FROM groups WHERE id = 99", kSqlPassThrough);
    EXPECT_EQ(database_->RecordsAffected(), 0);
    database_->Execute("delete * from groups where id > 1");
    EXPECT_EQ(database_->RecordsAffected(), 1);
    database_.reset();
    EXPECT_EQ(Stored("SELECT id, born FROM groups"), "1,2026-12-22 10:30:00;");
}

TEST_P(DbBackend, ExecuteFailures) {
    struct Case {
        const char* sql;
        int32_t number;
    } cases[] = {
        {"INSERT INTO groups(id) VALUES (1)", Refused(kErrDuplicateKey)},
        {"DELETE FROM nothere", Refused(kErrTableNotFound)},
        {"SELEKT 1", Refused(kErrSyntax)},
        {"PARAMETERS p Long; DELETE FROM groups WHERE id = p", kErrTooFewParameters},
    };
    for (const Case& c : cases) {
        try {
            database_->Execute(c.sql, kFailOnError);
            ADD_FAILURE() << c.sql;
        } catch (const EngineFailure& failure) {
            EXPECT_EQ(failure.number(), c.number) << c.sql;
            EXPECT_EQ(failure.code(), FailureCode(c.number)) << c.sql;
            EXPECT_LT(failure.code(), 0);
            if (c.number == kErrOdbcCallFailed) {
                EXPECT_EQ(failure.description().find("ODBC--call failed. ["), 0u)
                    << failure.description();
            }
        }
    }
    database_.reset();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "3;");
}

TEST_P(DbBackend, DynasetAddEditFind) {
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
    ASSERT_TRUE(rs->FindFirst("((code='b'))"));
    rs->Edit();
    rs->SetFieldValue(1, Variant::Text("B'eta"));
    rs->SetFieldValue(2, Variant::Text("3/4/2027"));
    rs->Update();
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(10));
    rs->SetFieldValue(1, Variant::Text("new"));
    rs->SetFieldValue(2, Variant::Text("02/03/2027 4:05:06 PM"));
    rs->SetFieldValue(3, Variant::Bool(true));
    rs->Update();
    for (int id : {11, 12}) {
        rs->AddNew();
        rs->SetFieldValue(0, Variant::Int32(id));
        rs->SetFieldValue(4, Variant::Text("2.25"));
        rs->SetFieldValue(5, Variant::Text(std::to_string(id)));
        rs->Update();
    }
    EXPECT_EQ(CodeOf([&] { rs->AddNew(), rs->SetFieldValue(0, Variant::Text("abc")); }),
              kErrConversion);
    rs->CancelUpdate();
    EXPECT_EQ(CodeOf([&] { rs->SetFieldValue(1, Variant::Text("x")); }), kErrUpdateWithoutAddNew);
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(1));
    EXPECT_EQ(CodeOf([&] { rs->Update(); }), Refused(kErrDuplicateKey));
    // Found by a date and a number: literals of the same shape share one compiled statement.
    EXPECT_TRUE(rs->FindFirst("((born=#2/3/2027 16:05:06#)AND(id=10))"));
    EXPECT_FALSE(rs->FindFirst("((born=#2/3/2027 16:05:06#)AND(id=11))"));
    rs.reset();
    database_.reset();  // commits the writes grouped since the last failure
    EXPECT_EQ(Stored("SELECT id, name, born, CAST(active AS INTEGER), score, code FROM groups"
                     " WHERE id > 1 ORDER BY id"),
              std::string("2,B'eta,") + (Odbc() ? "2027-03-04 00:00:00" : "2027-03-04") +
                  ",0,NULL,b;3,O'Neil,NULL,NULL,7.25,NULL;10,new,2027-02-03 16:05:06,1,NULL,NULL;"
                  "11,NULL,NULL,NULL,2.25,11;12,NULL,NULL,NULL,2.25,12;");
}

// Rows that wait to be sent together: the ones before a failing row are stored, the failing one
// is dropped with its failure, the ones after it go on waiting.
TEST_P(DbBackend, HeldRowsBeforeAFailingOneStay) {
    auto rs = database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges);
    const int32_t hold = rs->HoldAdded(500);
    int failures = 0;
    for (int id : {20, 21, 2, 22, 23}) {  // 2 is taken
        rs->AddNew();
        rs->SetFieldValue(0, Variant::Int32(id));
        rs->SetFieldValue(5, Variant::Text("c" + std::to_string(id)));
        failures += CodeOf([&] { rs->Update(); }) != 0;
    }
    // Reading meanwhile sees what was sent so far.
    EXPECT_EQ(Rows("SELECT count(*) FROM groups"), hold > 1 ? "3;" : "7;");
    if (hold > 1) {
        EXPECT_EQ(rs->AddedWaiting(), 5);
        EXPECT_EQ(CodeOf([&] { rs->SendAdded(); }), Refused(kErrDuplicateKey));
        EXPECT_EQ(rs->AddedWaiting(), 2);
        rs->SendAdded();
    } else {
        EXPECT_EQ(failures, 1);
    }
    EXPECT_EQ(rs->AddedWaiting(), 0);
    rs.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT id FROM groups WHERE id >= 20 ORDER BY id"), "20;21;22;23;");
}

// A file's table stores keyed rows as one upsert each, where the keys are a unique index.
TEST_P(DbBackend, UpsertsByAUniqueKey) {
    auto rs = database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges);
    if (Odbc()) {
        EXPECT_FALSE(rs->UpsertBy({0}));
        return;
    }
    EXPECT_FALSE(rs->UpsertBy({0, 1}));  // no index of id and name
    ASSERT_TRUE(rs->UpsertBy({5}));
    for (auto [id, name, code] : {std::tuple{0, "Alpha", "a"}, std::tuple{9, "new", "z"}}) {
        rs->AddNew();
        if (id) rs->SetFieldValue(0, Variant::Int32(id));
        rs->SetFieldValue(1, Variant::Text(name));
        rs->SetFieldValue(5, Variant::Text(code));
        rs->Update();
    }
    rs->AddNew();
    rs->SetFieldValue(0, Variant::Int32(2));
    rs->SetFieldValue(5, Variant::Text("q"));
    EXPECT_EQ(CodeOf([&] { rs->Update(); }), kErrDuplicateKey);  // another index's key
    Make("CREATE TRIGGER seen AFTER UPDATE ON groups BEGIN SELECT 1; END");
    EXPECT_FALSE(database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges)->UpsertBy({0}));
    rs.reset();
    database_.reset();
    EXPECT_EQ(Stored("SELECT id, name, code FROM groups ORDER BY id"),
              "1,Alpha,a;2,beta,b;3,O'Neil,NULL;9,new,z;");
}

// Only a query on one table that has a key can change rows.
TEST_P(DbBackend, QueryDynasetsOfJoinsOrWithoutAKeyAreReadOnly) {
    Make("DROP TABLE IF EXISTS others; CREATE TABLE others(x INTEGER)");
    auto keyless = database_->OpenRecordset("select name from groups", kOpenDynaset, kSeeChanges);
    EXPECT_EQ(CodeOf([&] { keyless->Edit(); }), kErrReadOnly);
    auto joined = database_->OpenRecordset("select g.id, o.x from groups g, others o", kOpenDynaset,
                                           kSeeChanges);
    EXPECT_EQ(CodeOf([&] { joined->AddNew(); }), kErrReadOnly);
}

TEST_P(DbBackend, TableDefinitionsAndIndexes) {
    Make(
        "DROP TABLE IF EXISTS pairs; DROP TABLE IF EXISTS loose;"
        "CREATE TABLE pairs(a VARCHAR(5), b INTEGER, c VARCHAR(8), PRIMARY KEY(b, a));"
        "CREATE UNIQUE INDEX pairs_c ON pairs(c);"
        "CREATE INDEX pairs_plain ON pairs(a);"
        "CREATE TABLE loose(x INTEGER, y INTEGER);");
    TableDef groups = database_->GetTableDef("Groups");
    EXPECT_EQ(groups.name, "groups");
    ASSERT_EQ(groups.indexes.size(), 2u);
    EXPECT_TRUE(groups.indexes[0].primary);
    EXPECT_EQ(groups.indexes[0].fields, std::vector<std::string>{"id"});
    EXPECT_TRUE(groups.indexes[1].unique);
    EXPECT_FALSE(groups.indexes[1].primary);
    EXPECT_EQ(groups.indexes[1].fields, std::vector<std::string>{"code"});
    TableDef pairs = database_->GetTableDef("PAIRS");
    ASSERT_EQ(pairs.indexes.size(), 3u);
    EXPECT_TRUE(pairs.indexes[0].primary);
    EXPECT_EQ(pairs.indexes[0].fields, (std::vector<std::string>{"b", "a"}));
    // The others in the order the data source lists them: the unique ones first where the
    // catalog is read directly.
    const bool listed = Odbc() && !Uri();
    const Index& unique = pairs.indexes[listed ? 2 : 1];
    const Index& plain = pairs.indexes[listed ? 1 : 2];
    EXPECT_EQ(unique.name, "pairs_c");
    EXPECT_TRUE(unique.unique);
    EXPECT_FALSE(unique.primary);
    EXPECT_EQ(unique.fields, std::vector<std::string>{"c"});
    EXPECT_EQ(plain.name, "pairs_plain");
    EXPECT_FALSE(plain.unique);
    EXPECT_TRUE(database_->GetTableDef("loose").indexes.empty());
    EXPECT_EQ(CodeOf([&] { database_->GetTableDef("nothere"); }), kErrItemNotFound);
    if (Postgres()) {
        EXPECT_EQ(database_->GetTableDef("Public.Pairs").name, "pairs");
    }
    Make(
        "DROP TABLE IF EXISTS \"Order Details\"; CREATE TABLE \"Order Details\"(n INTEGER);"
        "INSERT INTO \"Order Details\" VALUES (5)");
    EXPECT_EQ(Rows("[order details]"), "5;");
    EXPECT_EQ(Rows("Order Details"), "5;");
}

TEST_P(DbBackend, StoredQueriesWithParameters) {
    auto query = database_->CreateQueryDef(
        "By Name",
        "PARAMETERS [who] Text, low Long; SELECT id FROM groups WHERE name = [who] OR id < low");
    EXPECT_EQ(CodeOf([&] { database_->CreateQueryDef("by name", "SELECT 1"); }), kErrObjectExists);
    query = database_->OpenQueryDef("by name");
    ASSERT_EQ(query->ParameterCount(), 2);
    EXPECT_EQ(query->GetParameter(0).name, "who");
    EXPECT_EQ(query->GetParameter(1).type, kTypeLong);
    EXPECT_EQ(CodeOf([&] { query->OpenRecordset(kOpenSnapshot, 260); }), kErrTooFewParameters);
    query->GetParameter(0).SetValue(Variant::Text("beta"));
    query->GetParameter(1).SetValue(Variant::Text("2"));
    EXPECT_EQ(Texts(*query->OpenRecordset(kOpenSnapshot, kForwardOnly + kReadOnly)), "1;2;");
    auto temporary = database_->CreateQueryDef(
        "q-groups-rc", "PARAMETERS [low] Long; SELECT name FROM groups WHERE id >= [low]");
    ASSERT_EQ(temporary->ParameterCount(), 1);
    temporary->GetParameter(0).SetValue(Variant::Text("2"));
    EXPECT_EQ(Texts(*temporary->OpenRecordset(kOpenSnapshot, 260)), "beta;O'Neil;");
    database_->DeleteQueryDef("Q-GROUPS-RC");
    EXPECT_EQ(CodeOf([&] { database_->OpenQueryDef("q-groups-rc"); }), kErrItemNotFound);
    EXPECT_EQ(CodeOf([&] { database_->DeleteQueryDef("q-groups-rc"); }), kErrItemNotFound);
    database_->DeleteQueryDef("by name");
}

TEST_P(DbBackend, ExplicitTransactionCoversLaterDatabases) {
    Workspace& workspace = engine_.GetWorkspace();
    database_.reset();
    workspace.BeginTrans();
    EXPECT_EQ(CodeOf([&] { workspace.BeginTrans(); }), kErrTooManyTransactions);
    database_ = Open();
    database_->Execute("DELETE FROM groups WHERE id = 1", kFailOnError);
    // A failing statement leaves the rest of the transaction standing.
    EXPECT_EQ(
        CodeOf([&] { database_->Execute("INSERT INTO groups(id) VALUES (2)", kSqlPassThrough); }),
        Refused(kErrDuplicateKey));
    workspace.Rollback();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "3;");
    EXPECT_EQ(CodeOf([&] { workspace.CommitTrans(); }), kErrNoTransaction);
    workspace.BeginTrans();
    database_->Execute("DELETE FROM groups WHERE id = 1");
    EXPECT_EQ(
        CodeOf([&] { database_->Execute("INSERT INTO groups(id) VALUES (2)", kSqlPassThrough); }),
        Refused(kErrDuplicateKey));
    workspace.CommitTrans();
    EXPECT_EQ(Stored("SELECT count(*) FROM groups"), "2;");
}

// Rows come in blocks; a value longer than its slot in a block is still read whole.
TEST_P(DbBackend, ManyRowsAndLongValuesReadWhole) {
    const std::string rows =
        "CASE WHEN i % 5 = 0 THEN {long} ELSE 'v' || i END, CASE WHEN i % 3 = 0 THEN NULL "
        "ELSE 'tl' END";
    auto with = [&](const std::string& longText) {
        return rows.substr(0, rows.find("{long}")) + longText +
               rows.substr(rows.find("{long}") + 6);
    };
    const std::string table =
        "DROP TABLE IF EXISTS longs;"
        "CREATE TABLE longs(id INTEGER PRIMARY KEY, body TEXT, tail VARCHAR(4));";
    if (Postgres()) {
        // The driver's connection reads text as UTF-8, so bytes above 0x7F are written as a
        // pair; libpq reads them as they are.
        Make(table + "INSERT INTO longs SELECT i, " +
             with("repeat('ab', 1000 * (i % 13)) || chr(195) || chr(169)") +
             " FROM generate_series(1, 1300) i");
    } else {
        Make(table +
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
             "INSERT INTO longs SELECT i, " +
             with("replace(hex(zeroblob(1000 * (i % 13))), '00', 'ab') || '\xe9'") + " FROM n");
    }
    std::vector<std::string> sources{Connect()};
    // The PostgreSQL driver reading through a cursor, a few rows per round trip.
    if (Postgres() && !Uri()) sources.push_back("odbc;DSN=quartet_pg;UseDeclareFetch=1;Fetch=70;");
    for (const std::string& source : sources) {
        auto database = Open(source);
        auto rs = database->OpenRecordset("SELECT id, body, tail FROM longs ORDER BY id",
                                          kOpenSnapshot, kForwardOnly + kReadOnly);
        RowBlock block;
        int32_t id = 0;
        while (rs->GetRows(20, block) > 0) {
            for (int32_t r = 0; r < block.rows; ++r) {
                ++id;
                ASSERT_EQ(VariantText(block.at(0, r)), std::to_string(id)) << source;
                std::string want = "v" + std::to_string(id);
                if (id % 5 == 0) {
                    want.clear();
                    for (int k = 0; k < 1000 * (id % 13); ++k) want += "ab";
                    want += Postgres() ? "\xc3\xa9" : "\xe9";
                }
                ASSERT_EQ(block.at(1, r).text, want) << source << " row " << id;
                ASSERT_EQ(block.at(2, r).type == VariantType::kNull, id % 3 == 0) << source;
            }
        }
        EXPECT_EQ(id, 1300) << source;
    }
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    switch (info.param) {
        case Backend::kFile:
            return "SqliteFile";
        case Backend::kSqliteOdbc:
            return "SqliteOdbc";
        case Backend::kPostgres:
            return "PostgresOdbc";
        case Backend::kPostgresUri:
            return "PostgresLibpq";
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(Backends, DbBackend,
                         ::testing::Values(Backend::kFile, Backend::kSqliteOdbc, Backend::kPostgres,
                                           Backend::kPostgresUri),
                         BackendName);

}  // namespace
}  // namespace dbengine
