/*
 * Checks how TranslateSql rewrites Jet SQL for SQLite and for ODBC, and which engine type
 * TypeOfDeclaration gives a declared column type. The tests compare text and lists in memory and
 * open no database. Besides the rewritten text they check what travels with it: the declared
 * parameters, and one binding for each question mark, in order.
 */
#include <gtest/gtest.h>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_sql.h"

namespace dbengine {
namespace {

// Default options give the SQLite form, which keeps brackets and writes a date as a quoted string.
// The ODBC form drops the brackets around a plain name and puts double quotes around one that
// holds a space or a quote, doubling the inner quote. Date marks and brackets inside strings and
// comments stay as they are.
TEST(DbJetSql, FormsForEachTarget) {
    TranslateOptions odbc;
    odbc.target = SqlTarget::kOdbc;
    struct Case {
        const char* jet;
        const char* sqlite;
        const char* odbc;
    } cases[] = {
        {"delete * from groups", "DELETE from groups", "DELETE from groups"},
        {"DELETE * FROM [my table] WHERE stamp < #12/22/2026 10:30:00#",
         "DELETE FROM [my table] WHERE stamp < '2026-12-22 10:30:00'",
         "DELETE FROM \"my table\" WHERE stamp < {ts '2026-12-22 10:30:00'}"},
        {"select [Name] from [t] where d=#2026-01-02#",
         "select [Name] from [t] where d='2026-01-02'",
         "select Name from t where d={ts '2026-01-02 00:00:00'}"},
        {"select '#1/1/2000#', \"[x]\", a#b from t -- [c]",
         "select '#1/1/2000#', \"[x]\", a#b from t -- [c]",
         "select '#1/1/2000#', \"[x]\", a#b from t -- [c]"},
        {"select [a\"b]", "select [a\"b]", "select \"a\"\"b\""},
        {"delete *", "delete *", "delete *"},
        {"DELETE groups.* FROM groups", "DELETE FROM groups", "DELETE FROM groups"},
        {"delete [my t].* from [my t]", "DELETE from [my t]", "DELETE from \"my t\""},
        {"DELETE FROM t", "DELETE FROM t", "DELETE FROM t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranslateSql(c.jet, TranslateOptions{}).text, c.sqlite) << c.jet;
        EXPECT_EQ(TranslateSql(c.jet, odbc).text, c.odbc) << c.jet;
    }
}

// Parameters match without regard to case, so N binds to n, but the qualified t.n stays a column.
TEST(DbJetSql, ParametersClause) {
    TranslatedSql t = TranslateSql(
        "PARAMETERS [Start Date] DateTime, n Long; SELECT * FROM t WHERE d > [Start Date] AND "
        "x < N AND t.n = 1",
        TranslateOptions{});
    EXPECT_EQ(t.text, "SELECT * FROM t WHERE d > ? AND x < ? AND t.n = 1");
    ASSERT_EQ(t.parameters.size(), 2u);
    EXPECT_EQ(t.parameters[0].name, "Start Date");
    EXPECT_EQ(t.parameters[0].type, kTypeDate);
    EXPECT_EQ(t.parameters[1].type, kTypeLong);
    ASSERT_EQ(t.bindings.size(), 2u);
    // A binding holds a zero-based position in the declared list.
    EXPECT_EQ(t.bindings[0].parameter, 0);
    EXPECT_EQ(t.bindings[1].parameter, 1);
    // A parameter without a type and a clause without its semicolon are both refused.
    EXPECT_THROW(TranslateSql("PARAMETERS x; SELECT 1", TranslateOptions{}), EngineFailure);
    EXPECT_THROW(TranslateSql("PARAMETERS x Long SELECT 1", TranslateOptions{}), EngineFailure);
}

// Statements that differ just in their literals must come out as one text. The null stays in that
// text, so five comparisons give four bindings.
TEST(DbJetSql, LiteralsTakenOut) {
    TranslateOptions options;
    options.extractLiterals = true;
    TranslatedSql a =
        TranslateSql("((a=1)AND(b='O''Neil')AND(c=#1/2/2026#)AND(d=2.5)AND(e=null))", options);
    TranslatedSql b =
        TranslateSql("((a=7)AND(b='x')AND(c=#3/4/2026#)AND(d=1e3)AND(e=null))", options);
    EXPECT_EQ(a.text, "((a=?)AND(b=?)AND(c=?)AND(d=?)AND(e=null))");
    EXPECT_EQ(a.text, b.text);
    ASSERT_EQ(a.bindings.size(), 4u);
    EXPECT_EQ(a.bindings[0].literal.integer, 1);
    // The value bound is the string's content, with the doubled quote undone.
    EXPECT_EQ(a.bindings[1].literal.text, "O'Neil");
    EXPECT_EQ(a.bindings[2].literal.type, VariantType::kDate);
    EXPECT_EQ(a.bindings[3].literal.number, 2.5);
}

// Neither case nor a size in parentheses changes the result. INTEGER is the engine's Long, while
// smallint is its Integer.
TEST(DbJetSql, DeclaredTypes) {
    struct Case {
        const char* declared;
        int16_t type;
    } cases[] = {
        {"INTEGER", kTypeLong},
        {"Long", kTypeLong},
        {"smallint", kTypeInteger},
        {"BIGINT", kTypeBigInt},
        {"VARCHAR(20)", kTypeText},
        {"TEXT", kTypeText},
        {"Memo", kTypeMemo},
        {"REAL", kTypeDouble},
        {"DateTime", kTypeDate},
        {"TIMESTAMP", kTypeDate},
        {"BOOLEAN", kTypeBoolean},
        {"YesNo", kTypeBoolean},
        {"NUMERIC(10,2)", kTypeDecimal},
        {"BLOB", kTypeLongBinary},
        {"Currency", kTypeCurrency},
    };
    for (const Case& c : cases) EXPECT_EQ(TypeOfDeclaration(c.declared), c.type) << c.declared;
}

}  // namespace
}  // namespace dbengine
