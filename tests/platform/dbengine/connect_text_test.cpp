#include <gtest/gtest.h>

#include "platform/dbengine/connect_text.h"

namespace {

TEST(WithoutSecrets, LeavesOutEveryPasswordValue) {
    struct Case {
        const char* connect;
        const char* shown;
    };
    const Case cases[] = {
        {"odbc;dsn=x;pwd=secret;uid=me", "odbc;dsn=x;pwd=;uid=me"},
        {"odbc;dsn=x;PASSWORD=hunter2", "odbc;dsn=x;PASSWORD="},
        {"DSN=x;pwd =secret;UID=me;", "DSN=x;pwd =;UID=me;"},
        {"DSN=x; Pwd = secret ;UID=me", "DSN=x; Pwd =;UID=me"},
        {"DSN=x;DbPwd=s1;ServerPassword=s2;UID=me", "DSN=x;DbPwd=;ServerPassword=;UID=me"},
        {"DSN=x;PWD={se;cret};UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=x;PWD={a;b}};c}}};UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=x;PWD= {a;b};UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=x;PWD=\"a;b\";UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=x;PWD='a;b';UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=x;PWD={never;closed;UID=me", "DSN=x;PWD="},
        {"DSN=x;PWD=one;UID=me;PWD={two;2};pwd=three", "DSN=x;PWD=;UID=me;PWD=;pwd="},
        {"DSN={x;PWD=inside};UID=me", "DSN={x;PWD=;UID=me"},
        {"DSN=x;PWD=;UID=me", "DSN=x;PWD=;UID=me"},
        {"DSN=pwd;UID=password", "DSN=pwd;UID=password"},
        {"DSN=x;PWDX=shown;;", "DSN=x;PWDX=shown;;"},
        {"payroll", "payroll"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbengine::WithoutSecrets(c.connect), c.shown) << c.connect;
    }
}

}  // namespace
