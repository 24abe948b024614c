/*
 * Checks two steps taken before a command runs: building a connect string from a database name and
 * login, and reading the global options into shared state. ReadGlobalOptions fills Settings() and
 * Session() and takes the arguments it understands out of the list. What remains is left for the
 * command, so the tests look at both the state and the remaining arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "tabrex/driver.h"
#include "tabrex/session.h"
#include "tests/tabrex/test_support.h"

namespace {

// A bare name becomes a DSN, while a string that already has keywords is kept and only gets the
// login added. An absent user or password adds no keyword. A password with special characters is
// put in braces and its closing braces are doubled: a;b}c becomes {a;b}}c}.
TEST(ConnectString, Examples) {
    struct Case {
        const char* database;
        std::optional<std::string> user;
        std::optional<std::string> password;
        const char* connect;
        bool odbc;
    };
    // Keywords are found whatever their case; paths, names and passwords keep theirs.
    const Case cases[] = {
        {"ODBC;DSN=odbc_data", "sa", std::nullopt, "ODBC;DSN=odbc_data;UID=sa;", true},
        {"payroll", std::nullopt, std::nullopt, "odbc;DSN=payroll;", true},
        {"text;database=c:\\data", "u", "p", "text;database=c:\\data;UID=u;PWD=p;", false},
        {"Text;Database=/Data", std::nullopt, std::nullopt, "Text;Database=/Data;", false},
        {"Sales", "me", "a;b}c", "odbc;DSN=Sales;UID=me;PWD={a;b}}c};", true},
        {"ODBC;Driver=SQLite3;Database=/Tmp/X.db", std::nullopt, "PassWord",
         "ODBC;Driver=SQLite3;Database=/Tmp/X.db;PWD=PassWord;", true},
        {"oDbC;dSn=Mixed", std::nullopt, std::nullopt, "oDbC;dSn=Mixed;", true},
    };
    for (const Case& c : cases) {
        bool odbc = false;
        EXPECT_EQ(ConnectStringFor(c.database, c.user, c.password, odbc), c.connect) << c.database;
        EXPECT_EQ(odbc, c.odbc) << c.database;
    }
}

}  // namespace

namespace {

// The settings and the session after the global options of `args`.
struct GlobalOptionsCase {
    std::vector<std::string> args;
    CommandKind command;
    TransactionScope scope;
    const char* database;
    // Read from Session(), as is odbcSyntax, while the fields above are compared with Settings().
    int32_t batchSize;
    int32_t odbcSyntax;
};

// The rows settle what wins when options meet. A bare /bulk means 100, "50x" counts as 50 and 1
// gives 0, no batch. /bulk turns the ODBC syntax on even next to /noodbc. A command word beats /q,
// /q beats /sql, and /d beats a database given by position.
TEST(GlobalOptions, CommandDecisionAndFlags) {
    const GlobalOptionsCase cases[] = {
        {{"/input=source.txt", "/data=example.mdb", "/table=groups", "/txns"},
         CommandKind::kInput,
         TransactionScope::kAll,
         "example.mdb",
         0,
         0},
        {{"sql", "example.db", "delete * from groups"},
         CommandKind::kSql,
         TransactionScope::kNone,
         "example.db",
         0,
         0},
        {{"/bulk=1", "/tr=table", "o", "x.db"},
         CommandKind::kOutput,
         TransactionScope::kTable,
         "x.db",
         0,
         1},
        {{"/bulk", "/txns=global", "/q=groups", "input", "x.db"},
         CommandKind::kInput,
         TransactionScope::kAll,
         "x.db",
         100,
         1},
        {{"/bulk=50x", "/noodbc", "/sql=select 1", "x.db"},
         CommandKind::kSql,
         TransactionScope::kNone,
         "x.db",
         50,
         1},
        {{"/odbc", "/q=groups", "/sql=ignored", "x.db"},
         CommandKind::kOutput,
         TransactionScope::kNone,
         "x.db",
         0,
         1},
        {{"/noodbc", "/o=", "/d=a.db", "b.db"},
         CommandKind::kOutput,
         TransactionScope::kNone,
         "a.db",
         0,
         0},
    };
    for (const GlobalOptionsCase& c : cases) {
        TabrexArgs args(c.args);
        // The session outlives a case, so it is reset by hand. Otherwise a batch size of 100 from
        // one row could show up in the next.
        Session() = EngineSession{};
        EXPECT_EQ(ReadGlobalOptions(args.count(), args.argv()), Start::kRun) << c.args[0];
        EXPECT_EQ(Settings().command, c.command) << c.args[0];
        EXPECT_EQ(Settings().transactions, c.scope) << c.args[0];
        EXPECT_EQ(Settings().database, std::string(c.database)) << c.args[0];
        EXPECT_EQ(Session().batchSize, c.batchSize) << c.args[0];
        EXPECT_EQ(Session().odbcSyntax, c.odbcSyntax) << c.args[0];
    }
    // What the driver leaves for the command: the table option, the statement.
    TabrexArgs input({"/input=source.txt", "/data=example.mdb", "/table=groups", "/txns"});
    ReadGlobalOptions(input.count(), input.argv());
    EXPECT_EQ(Settings().inputName, std::string("source.txt"));
    // The input, database and transaction options are gone from the list, so the table option has
    // moved up to the first place after the program's slot.
    EXPECT_EQ(std::string(input.argv()[1]), "/table=groups");
    TabrexArgs sql({"sql", "example.db", "delete * from groups"});
    ReadGlobalOptions(sql.count(), sql.argv());
    // The command word and the database were taken as well, which leaves the statement as argument
    // 1.
    EXPECT_EQ(std::string(TakeArg(1, "")), "delete * from groups");
}

}  // namespace
