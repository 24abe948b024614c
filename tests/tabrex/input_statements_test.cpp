/*
 * Checks the SQL text built for writing rows. AppendSqlValue turns one field into a literal, and
 * BuildWhere, BuildInsert and BuildUpdate combine such literals with the names in a
 * StatementShape. The condition from BuildWhere is passed on to the other two builders, and the
 * fixture supplies one shape and one row for them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dbengine/constants.h"
#include "tabrex/input_statements.h"

namespace {

using namespace dbengine;

std::string Value(int16_t type, const std::string& text, bool isNull = false,
                  bool apostropheDates = false) {
    std::string out;
    AppendSqlValue(out, type, text, isNull, apostropheDates);
    return out;
}

TEST(SqlValues, NoValueChangesTheStatement) {
    struct Case {
        int16_t type;
        const char* text;
        const char* sql;
    };
    // A text that does not fully match its type becomes a quoted string with its apostrophes
    // doubled, so it remains one literal: 42 stays bare, while "1e" turns into '1e'. Booleans
    // never echo their text; what is not recognised as true becomes FALSE. Empty numbers and dates
    // become null, but an empty memo stays ''.
    const Case cases[] = {
        {kTypeText, "O'Neil", "'O''Neil'"},
        {kTypeMemo, "", "''"},
        {kTypeLong, "42", "42"},
        {kTypeLong, "-7", "-7"},
        {kTypeLong, "", "null"},
        {kTypeLong, "1);DROP TABLE t;--", "'1);DROP TABLE t;--'"},
        {kTypeInteger, "1.5", "'1.5'"},
        {kTypeDouble, "-1.25e+3", "-1.25e+3"},
        {kTypeDouble, ".5", ".5"},
        {kTypeDouble, "1e", "'1e'"},
        {kTypeDouble, "0 OR 1=1", "'0 OR 1=1'"},
        {kTypeBoolean, "True", "TRUE"},
        {kTypeBoolean, "true", "FALSE"},
        {kTypeBoolean, "-1", "TRUE"},
        {kTypeBoolean, "0", "FALSE"},
        {kTypeDate, "2026-12-22 10:30:00", "#2026-12-22 10:30:00#"},
        {kTypeDate, "2026-12-22#) OR (1=1", "'2026-12-22#) OR (1=1'"},
        {kTypeDate, "", "null"},
        {kTypeGuid, "{x'}", "'{x''}'"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(c.type, c.text), c.sql) << c.text;
    EXPECT_EQ(Value(kTypeDate, "2026-12-22", false, true), "'2026-12-22'");
    EXPECT_EQ(Value(kTypeText, "", true), "null");
    EXPECT_EQ(Value(kTypeLong, "5", true), "null");
    // A quote character inside the name is doubled; a blank as the quote character means that no
    // quotes are added.
    EXPECT_EQ(QuoteIdentifier("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(QuoteIdentifier("ab", ' '), "ab");
}

class Statements : public ::testing::Test {
  protected:
    // Names are stored already quoted. Columns 0 and 1 form the key, so "n" is the only column
    // outside it.
    void SetUp() override {
        shape.table = "\"groups\"";
        shape.names = {"\"id\"", "\"name\"", "\"n\""};
        shape.types = {kTypeLong, kTypeText, kTypeDouble};
        shape.keyColumns = {0, 1};
        row.text = {"5", "O'Neil", "2.5"};
        row.isNull = {0, 0, 0};
    }
    StatementShape shape;
    RowValues row;
};

TEST_F(Statements, WhereInsertAndUpdate) {
    std::string where;
    BuildWhere(shape, row, where);
    EXPECT_EQ(where, "((\"id\"=5)AND(\"name\"='O''Neil'))");

    std::string insert;
    BuildInsert(shape, row, {1, 1, 1}, "", insert);
    EXPECT_EQ(insert, "INSERT INTO \"groups\"(\"id\",\"name\",\"n\") VALUES (5,'O''Neil',2.5)");

    insert.clear();
    // A non-empty condition replaces VALUES with a SELECT guarded by NOT EXISTS, so the row is
    // added only when no row with its key is there.
    BuildInsert(shape, row, {1, 1, 1}, where, insert);
    EXPECT_EQ(insert,
              "INSERT INTO \"groups\"(\"id\",\"name\",\"n\") SELECT 5,'O''Neil',2.5 WHERE NOT "
              "EXISTS (SELECT 1 FROM \"groups\" WHERE " +
                  where + ")");

    std::string update;
    // The flags pick the columns to set, one per column of the shape; here only "n" is set.
    EXPECT_TRUE(BuildUpdate(shape, row, {0, 0, 1}, where, update));
    EXPECT_EQ(update, "UPDATE \"groups\" SET \"n\"=2.5 WHERE " + where);
    // Cleared so that the check below proves that a refused update leaves no text behind.
    update.clear();
    EXPECT_FALSE(BuildUpdate(shape, row, {0, 0, 0}, where, update));
    EXPECT_EQ(update, "");
}

TEST_F(Statements, TimestampAndShortRows) {
    shape.timestampName = "\"stamp\"";
    shape.timestampValue = "'2026-12-22 10:30:00'";
    // Column three is still flagged, but with no text in the row both its name and its value are
    // left out.
    row.text.resize(2);  // the row lacks the third column
    std::string insert;
    BuildInsert(shape, row, {1, 1, 1}, "", insert);
    EXPECT_EQ(insert,
              "INSERT INTO \"groups\"(\"id\",\"name\",\"stamp\") VALUES (5,'O''Neil','2026-12-22 "
              "10:30:00')");
    std::string update;
    // The timestamp alone is enough to set, so the update succeeds although no column is flagged.
    EXPECT_TRUE(BuildUpdate(shape, row, {0, 0, 0}, "(k)", update));
    EXPECT_EQ(update, "UPDATE \"groups\" SET \"stamp\"='2026-12-22 10:30:00' WHERE (k)");
}

}  // namespace
