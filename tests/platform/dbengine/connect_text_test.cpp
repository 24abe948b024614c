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
        // Connection URIs: the password after the user, and password parameters.
        {"postgresql://u:secret@host/db", "postgresql://u@host/db"},
        {"postgres://u:p@ss:w/rd@host:5432/db?sslmode=require",
         "postgres://u@host:5432/db?sslmode=require"},
        {"postgresql://u@host/db?password=s&application_name=x&sslpassword=k",
         "postgresql://u@host/db?password=&application_name=x&sslpassword="},
        {"postgresql://host/db?user=me", "postgresql://host/db?user=me"},
        {"postgresql://:secret@/db", "postgresql://@/db"},
        {"POSTGRESQL://u:secret@host", "POSTGRESQL://u@host"},
        // Unencoded signs in the password, which libpq reads in its own way.
        {"postgresql://u:se?cret@host/db?password=x", "postgresql://u@host/db?password="},
        {"postgresql://u:se/cret@host/db", "postgresql://u@host/db"},
        {"payroll", "payroll"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dbengine::WithoutSecrets(c.connect), c.shown) << c.connect;
    }
}

TEST(WithoutSecrets, SecretsOfAUriAreLeftOutOfOtherTexts) {
    const std::string uri = "postgresql://u:pa%zz@host/db?password=two&x=1";
    EXPECT_EQ(dbengine::UriSecrets(uri), (std::vector<std::string>{"pa%zz", "two"}));
    EXPECT_EQ(dbengine::WithoutTexts("bad token \"pa%zz\", also two", dbengine::UriSecrets(uri)),
              "bad token \"\", also ");
    EXPECT_TRUE(dbengine::UriSecrets("DSN=x;PWD=s").empty());
    struct Case {
        const char* text;
        std::vector<std::string> secrets;
        const char* shown;
    };
    const Case cases[] = {
        // Inside longer words a short password stays, so the text still reads.
        {"connection to server failed: password authentication failed for user \"pass\"",
         {"e", "pass"},
         "connection to server failed: password authentication failed for user \"\""},
        {"user \"postgres\", database \"postgres\"", {"postgres"}, "user \"\", database \"\""},
        // The part after an "@" that libpq read as the host.
        {"could not translate host name \"ngpw@127.0.0.1\"",
         {"wr@ngpw"},
         "could not translate host name \"@127.0.0.1\""},
        {"token \"%zz!\" and x%zz!", {"%zz!"}, "token \"\" and x"},
    };
    for (const Case& c : cases) EXPECT_EQ(dbengine::WithoutTexts(c.text, c.secrets), c.shown);
}

TEST(WithoutSecrets, SpansStandWhereTheSecretsAre) {
    struct Case {
        const char* connect;
        const char* blanked;
    };
    const Case cases[] = {
        {"postgresql://postgres:postgres@h/postgres", "postgresql://postgres:        @h/postgres"},
        {"postgresql://u:ql@h/db?password=u", "postgresql://u:  @h/db?password= "},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"postgresql://u:a?b@h/db", "postgresql://u:   @h/db"},
        {"DSN=pwd;PWD=pwd;UID=me", "DSN=pwd;PWD=   ;UID=me"},
        {"DSN=x;PWD={a;b};pwd=DSN", "DSN=x;PWD=     ;pwd=   "},
    };
    for (const Case& c : cases) {
        std::string text = c.connect;
        for (const dbengine::SecretSpan& span : dbengine::SecretSpans(text)) {
            text.replace(span.start, span.size, span.size, ' ');
        }
        EXPECT_EQ(text, c.blanked) << c.connect;
    }
}

}  // namespace
