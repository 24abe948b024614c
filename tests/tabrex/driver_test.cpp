#include <gtest/gtest.h>

#include <string>

#include "tabrex/driver.h"

namespace {

TEST(ConnectString, Examples) {
    struct Case {
        const char* database;
        std::optional<std::string> user;
        std::optional<std::string> password;
        const char* connect;
        bool odbc;
        const char* lowered;
    };
    const Case cases[] = {
        {"ODBC;DSN=odbc_data", "sa", std::nullopt, "odbc;dsn=odbc_data;UID=sa;", true,
         "odbc;dsn=odbc_data"},
        {"payroll", std::nullopt, std::nullopt, "odbc;DSN=payroll;", true, "payroll"},
        {"text;database=c:\\data", "u", "p", "text;database=c:\\data;UID=u;PWD=p;", false,
         "text;database=c:\\data"},
        {"Sales", "me", "a;b}c", "odbc;DSN=sales;UID=me;PWD={a;b}}c};", true, "sales"},
    };
    for (const Case& c : cases) {
        std::string text = c.database;
        bool odbc = false;
        EXPECT_EQ(ConnectStringFor(text, c.user, c.password, odbc), c.connect) << c.database;
        EXPECT_EQ(odbc, c.odbc) << c.database;
        EXPECT_EQ(text, c.lowered) << c.database;
    }
}

}  // namespace
