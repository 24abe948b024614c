#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"

// Each test runs against real drivers: the SQLite ODBC driver, and the PostgreSQL driver with a
// server that tests/support/odbc_env.py starts on loopback for this process.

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

namespace fs = std::filesystem;

// The helper's server and odbc.ini, made on first use and removed when the process ends.
class OdbcSources {
  public:
    static OdbcSources& Get() {
        static OdbcSources sources;
        return sources;
    }
    bool ok() const { return ok_; }
    std::string Psql(const std::string& sql) {
        std::string command = "psql -X -q -A -t -v ON_ERROR_STOP=1 -h " + pgHost_ + " -p " +
                              pgPort_ + " -U postgres -d postgres -c \"" + sql + "\" 2>&1";
        std::string out;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[512];
        while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
        if (pipe) pclose(pipe);
        return out;
    }
    const fs::path& dir() const { return dir_; }

  private:
    OdbcSources() {
        // Kept loaded, so that leak reports can name the driver's own allocations.
        dlopen("libsqlite3odbc.so", RTLD_NOW | RTLD_NODELETE);
        char dir[] = "/tmp/dbengine_odbc_XXXXXX";
        if (!mkdtemp(dir)) return;
        dir_ = dir;
        const char* source = getenv("QUARTET_SOURCE_DIR");
        std::string helper = std::string(source ? source : ".") + "/tests/support/odbc_env.py";
        std::string command = "/usr/bin/python3 " + helper + " start " + dir_.string();
        FILE* pipe = popen(command.c_str(), "r");
        char line[1024];
        while (pipe && fgets(line, sizeof line, pipe)) {
            std::string entry(line);
            while (!entry.empty() && entry.back() == '\n') entry.pop_back();
            size_t eq = entry.find('=');
            if (eq == std::string::npos) continue;
            std::string key = entry.substr(0, eq), value = entry.substr(eq + 1);
            setenv(key.c_str(), value.c_str(), 1);
            if (key == "PGPORT") pgPort_ = value;
            if (key == "PGHOST") pgHost_ = value;
        }
        ok_ = pipe && pclose(pipe) == 0 && !pgPort_.empty();
        helper_ = helper;
    }
    ~OdbcSources() {
        if (dir_.empty()) return;
        std::string command = "/usr/bin/python3 " + helper_ + " stop " + dir_.string();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "stopping the server failed\n");
        fs::remove_all(dir_);
    }

    bool ok_ = false;
    fs::path dir_;
    std::string helper_, pgPort_, pgHost_;
};

int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EngineFailure& failure) {
        return failure.number();
    }
    return 0;
}

std::string Texts(Recordset& rs) {
    std::string out;
    RowBlock block;
    while (rs.GetRows(3, block) > 0) {
        for (int32_t r = 0; r < block.rows; ++r) {
            for (int32_t f = 0; f < block.fields; ++f) {
                out += (f ? "," : "") + VariantText(block.at(f, r));
            }
            out += ";";
        }
    }
    return out;
}

// The same behaviour over both drivers.
class DbOdbc : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(OdbcSources::Get().ok()) << "the ODBC test sources did not start";
        database_ = engine_.GetWorkspace().OpenDatabase(
            "", false, false, std::string("odbc;DSN=") + GetParam() + ";");
        Run("DROP TABLE IF EXISTS groups");
        Run("CREATE TABLE groups(id INTEGER PRIMARY KEY, name VARCHAR(40), born TIMESTAMP,"
            " score DOUBLE PRECISION, code VARCHAR(8) UNIQUE)");
        Run("INSERT INTO groups VALUES (1, 'alpha', '2026-12-22 10:30:00', 1.5, 'a')");
        Run("INSERT INTO groups VALUES (2, 'beta', NULL, NULL, 'b')");
    }
    void Run(const std::string& sql) { database_->Execute(sql, kSqlPassThrough); }
    std::string Rows(const char* sql) {
        return Texts(*database_->OpenRecordset(sql, kOpenSnapshot, kForwardOnly + kReadOnly));
    }

    Engine engine_;
    std::unique_ptr<Database> database_;
};

TEST_P(DbOdbc, DialectPassThroughAndRecordsAffected) {
    database_->Execute("UPDATE [groups] SET born = #1/2/2027 03:04:05# WHERE id = 2", kFailOnError);
    EXPECT_EQ(database_->RecordsAffected(), 1);
    EXPECT_EQ(Rows("SELECT id, born FROM groups ORDER BY id"),
              "1,2026-12-22 10:30:00;2,2027-01-02 03:04:05;");
    // The data source itself does not read the engine's forms.
    EXPECT_EQ(CodeOf([&] { database_->Execute("DELETE * FROM groups", kSqlPassThrough); }),
              kErrOdbcCallFailed);
    database_->Execute("delete * from groups where id = 1", kFailOnError + kSeeChanges);
    EXPECT_EQ(database_->RecordsAffected(), 1);
    database_->Execute("DELETE FROM groups WHERE id = 99", kSqlPassThrough);
    EXPECT_EQ(database_->RecordsAffected(), 0);
    try {
        database_->Execute("INSERT INTO groups(id) VALUES (2)", kFailOnError);
        ADD_FAILURE() << "duplicate key accepted";
    } catch (const EngineFailure& failure) {
        EXPECT_EQ(failure.code(), FailureCode(kErrOdbcCallFailed));
        EXPECT_NE(failure.description().find("ODBC--call failed. ["), std::string::npos)
            << failure.description();
    }
}

TEST_P(DbOdbc, RecordsetsReadAddEditAndFind) {
    auto snapshot = database_->OpenRecordset("GROUPS", kOpenSnapshot, kForwardOnly + kReadOnly);
    ASSERT_EQ(snapshot->FieldCount(), 5);
    EXPECT_EQ(snapshot->GetField(0).type, kTypeLong);
    EXPECT_EQ(snapshot->GetField(2).type, kTypeDate);
    EXPECT_EQ(snapshot->GetField(3).type, kTypeDouble);
    EXPECT_EQ(Texts(*snapshot), "1,alpha,2026-12-22 10:30:00,1.5,a;2,beta,,,b;");
    EXPECT_EQ(CodeOf([&] { snapshot->AddNew(); }), kErrReadOnly);

    // A dynaset on a table reads its rows only when asked for them.
    EXPECT_EQ(Texts(*database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges)),
              "1,alpha,2026-12-22 10:30:00,1.5,a;2,beta,,,b;");
    Run("DROP TABLE IF EXISTS empty");
    Run("CREATE TABLE empty(x INTEGER)");
    EXPECT_TRUE(database_->OpenRecordset("empty", kOpenDynaset, kSeeChanges)->IsEOF());
    auto dynaset = database_->OpenRecordset("groups", kOpenDynaset, kSeeChanges);
    EXPECT_FALSE(dynaset->IsEOF());
    EXPECT_FALSE(dynaset->FindFirst("((id=7))"));
    EXPECT_TRUE(dynaset->NoMatch());
    ASSERT_TRUE(dynaset->FindFirst("((code='b'))"));
    dynaset->Edit();
    dynaset->SetFieldValue(1, Variant::Text("O'Neil"));
    dynaset->SetFieldValue(2, Variant::Text("3/4/2027"));
    dynaset->Update();
    for (int id : {3, 4}) {
        dynaset->AddNew();
        dynaset->SetFieldValue(0, Variant::Int32(id));
        dynaset->SetFieldValue(3, Variant::Text("2.25"));
        dynaset->SetFieldValue(4, Variant::Text(std::to_string(id)));
        dynaset->Update();
    }
    dynaset->AddNew();
    dynaset->SetFieldValue(0, Variant::Int32(3));
    EXPECT_EQ(CodeOf([&] { dynaset->Update(); }), kErrOdbcCallFailed);
    EXPECT_EQ(CodeOf([&] {
                  dynaset->AddNew();
                  dynaset->SetFieldValue(0, Variant::Text("three"));
              }),
              kErrConversion);
    dynaset.reset();
    EXPECT_EQ(Rows("SELECT id, name, born, score FROM groups ORDER BY id"),
              "1,alpha,2026-12-22 10:30:00,1.5;2,O'Neil,2027-03-04,;3,,,2.25;4,,,2.25;");
    // A pass-through dynaset reads what the data source runs.
    auto passed = database_->OpenRecordset("SELECT count(*) FROM groups", kOpenDynaset,
                                           kSeeChanges + kSqlPassThrough);
    EXPECT_EQ(Texts(*passed), "4;");
}

TEST_P(DbOdbc, TableDefinitionsFromTheCatalog) {
    Run("DROP TABLE IF EXISTS pairs");
    Run("CREATE TABLE pairs(a VARCHAR(5), b INTEGER, c INTEGER, PRIMARY KEY (b, a))");
    TableDef pairs = database_->GetTableDef("PAIRS");
    ASSERT_FALSE(pairs.indexes.empty());
    EXPECT_TRUE(pairs.indexes[0].primary);
    EXPECT_EQ(pairs.indexes[0].fields, (std::vector<std::string>{"b", "a"}));
    TableDef groups = database_->GetTableDef("groups");
    ASSERT_GE(groups.indexes.size(), 2u);
    EXPECT_EQ(groups.indexes[0].fields, std::vector<std::string>{"id"});
    bool codeUnique = false;
    for (const Index& index : groups.indexes) {
        codeUnique |=
            !index.primary && index.unique && index.fields == std::vector<std::string>{"code"};
    }
    EXPECT_TRUE(codeUnique);
    EXPECT_EQ(CodeOf([&] { database_->GetTableDef("nothere"); }), kErrItemNotFound);
    if (std::string(GetParam()) == "quartet_pg") {
        EXPECT_EQ(database_->GetTableDef("Public.Pairs").name, "pairs");
    }
    Run("DROP TABLE IF EXISTS \"Order Details\"");
    Run("CREATE TABLE \"Order Details\"(n INTEGER)");
    Run("INSERT INTO \"Order Details\" VALUES (5)");
    EXPECT_EQ(Rows("[order details]"), "5;");
    EXPECT_EQ(Rows("Order Details"), "5;");
}

TEST_P(DbOdbc, TransactionsAndStoredQueries) {
    Workspace& workspace = engine_.GetWorkspace();
    workspace.BeginTrans();
    database_->Execute("DELETE FROM groups WHERE id = 1", kFailOnError);
    // A failing statement leaves the rest of the transaction standing.
    EXPECT_EQ(
        CodeOf([&] { database_->Execute("INSERT INTO groups(id) VALUES (2)", kSqlPassThrough); }),
        kErrOdbcCallFailed);
    workspace.Rollback();
    EXPECT_EQ(Rows("SELECT count(*) FROM groups"), "2;");
    workspace.BeginTrans();
    database_->Execute("DELETE FROM groups WHERE id = 1", kFailOnError);
    workspace.CommitTrans();
    EXPECT_EQ(Rows("SELECT count(*) FROM groups"), "1;");

    auto query = database_->CreateQueryDef(
        "q-groups-rc", "PARAMETERS [low] Long; SELECT name FROM groups WHERE id >= [low]");
    ASSERT_EQ(query->ParameterCount(), 1);
    EXPECT_EQ(CodeOf([&] { query->OpenRecordset(kOpenSnapshot, 260); }), kErrTooFewParameters);
    query->GetParameter(0).SetValue(Variant::Text("2"));
    EXPECT_EQ(Texts(*query->OpenRecordset(kOpenSnapshot, 260)), "beta;");
    database_->DeleteQueryDef("q-groups-rc");
    EXPECT_EQ(CodeOf([&] { database_->OpenQueryDef("q-groups-rc"); }), kErrItemNotFound);
}

// Rows come in blocks; a value longer than its slot in a block is still read whole.
TEST_P(DbOdbc, ManyRowsAndLongValuesReadWhole) {
    const bool pg = std::string(GetParam()) == "quartet_pg";
    Run("DROP TABLE IF EXISTS longs");
    Run("CREATE TABLE longs(id INTEGER PRIMARY KEY, body TEXT, tail VARCHAR(4))");
    const std::string rows =
        "CASE WHEN i % 5 = 0 THEN {long} ELSE 'v' || i END, CASE WHEN i % 3 = 0 THEN NULL "
        "ELSE 'tl' END";
    auto with = [&](const std::string& longText) {
        return rows.substr(0, rows.find("{long}")) + longText +
               rows.substr(rows.find("{long}") + 6);
    };
    if (pg) {
        // The driver's connection reads text as UTF-8: bytes above 0x7F come as a pair.
        OdbcSources::Get().Psql("INSERT INTO longs SELECT i, " +
                                with("repeat('ab', 1000 * (i % 13)) || chr(195) || chr(169)") +
                                " FROM generate_series(1, 1300) i");
    } else {
        Run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1300) "
            "INSERT INTO longs SELECT i, " +
            with("replace(hex(zeroblob(1000 * (i % 13))), '00', 'ab') || '\xe9'") + " FROM n");
    }
    std::vector<std::string> sources{std::string("odbc;DSN=") + GetParam() + ";"};
    // The PostgreSQL driver reading through a cursor, a few rows per round trip.
    if (pg) sources.push_back("odbc;DSN=quartet_pg;UseDeclareFetch=1;Fetch=70;");
    for (const std::string& source : sources) {
        auto database = engine_.GetWorkspace().OpenDatabase("", false, false, source);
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
                    want += pg ? "\xc3\xa9" : "\xe9";
                }
                ASSERT_EQ(block.at(1, r).text, want) << source << " row " << id;
                ASSERT_EQ(block.at(2, r).type == VariantType::kNull, id % 3 == 0) << source;
            }
        }
        EXPECT_EQ(id, 1300) << source;
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DbOdbc, ::testing::Values("quartet_sqlite", "quartet_pg"));

TEST(DbOdbcConnect, FailuresNameTheSourceNotThePassword) {
    ASSERT_TRUE(OdbcSources::Get().ok());
    Workspace& workspace = Engine().GetWorkspace();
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
    Engine engine;
    for (const char* password : {"PWD=hunter2", "PWD={hun;ter2}", "pwd = hunter2"}) {
        auto database = engine.GetWorkspace().OpenDatabase(
            "", false, false, std::string("odbc;dsn=QUARTET_SQLITE;UID=sa;") + password + ";");
        EXPECT_EQ(database->Name().find("hunter"), std::string::npos) << database->Name();
        EXPECT_EQ(database->Name().find("ter2"), std::string::npos) << database->Name();
    }
}

TEST(DbOdbcConnect, StoredQueryWithAConnectTextRunsOnItsSource) {
    ASSERT_TRUE(OdbcSources::Get().ok());
    fs::path file = OdbcSources::Get().dir() / "local.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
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
