#include "pagepull/http/url.h"

#include <gtest/gtest.h>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"
#include "resources/pagepull_catalogue.h"

namespace {

class UrlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseCatalogue(PagepullCatalogue());
        Settings() = PagepullSettings{};
        Settings().proxyUse = 0;
    }

    // The message number ParseUrl raises for `url`, or 0.
    static int RaisedBy(const std::string& url) {
        try {
            ParseUrl(url);
        } catch (CRCException* error) {
            return error->number;
        }
        return 0;
    }
};

TEST_F(UrlTest, SplitsIntoParts) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* path;
        Scheme scheme;
    } cases[] = {
        {"http://srv:8080/a/b?x=1", "srv", 8080, "/a/b?x=1", Scheme::Http},
        {"HTTPS://srv/x", "srv", 443, "/x", Scheme::Https},
        {"https://srv:8443", "srv", 8443, "/", Scheme::Https},
        {"srv/index.htm", "srv", 80, "/index.htm", Scheme::Http},
        {"//srv/x", "srv", 80, "/x", Scheme::Http},
        {"http://srv:80abc/", "srv", 80, "/", Scheme::Http},
        {"proxy:3128", "proxy", 3128, "/", Scheme::Http},
        {"proxy", "proxy", 80, "/", Scheme::Http},
        {"http://srv: +81/", "srv", 81, "/", Scheme::Http},
        {"http://[::1]:8080/x", "::1", 8080, "/x", Scheme::Http},
        {"https://[fe80::1]/", "fe80::1", 443, "/", Scheme::Https},
        {"http://u:p@srv:81/a@b", "srv", 81, "/a@b", Scheme::Http},
        {"http://a@b:c@[::2]", "::2", 80, "/", Scheme::Http},
    };
    for (const Case& c : cases) {
        ParsedUrl parsed = ParseUrl(c.url);
        EXPECT_EQ(parsed.host, c.host) << c.url;
        EXPECT_EQ(parsed.port, c.port) << c.url;
        EXPECT_EQ(parsed.path, c.path) << c.url;
        EXPECT_EQ(parsed.scheme, c.scheme) << c.url;
    }
}

TEST_F(UrlTest, RejectsBadUrls) {
    EXPECT_EQ(RaisedBy("ftp://srv/x"), 34);
    EXPECT_EQ(LastError().message, "ERROR #34: URL 'ftp://srv/x'. Only HTTP is supported.\n");
    EXPECT_EQ(RaisedBy("http:///x"), 33);
    EXPECT_EQ(LastError().message, "ERROR #33: URL '/x'. No address specified.\n");
    EXPECT_EQ(RaisedBy("http://srv:/x"), 35);
    EXPECT_EQ(LastError().message,
              "ERROR #35: URL 'srv:/x'. Port must be a positive integer, or empty.\n");
    EXPECT_EQ(RaisedBy("http://srv:0/"), 35);
    EXPECT_EQ(RaisedBy("http://srv:-8/"), 35);
    EXPECT_EQ(RaisedBy("http://srv:99999999999999999999/"), 35);
    EXPECT_EQ(RaisedBy(""), 33);
    EXPECT_EQ(RaisedBy("http://:8080/x"), 33);
}

TEST_F(UrlTest, CredentialsLeaveTheUrlAndItsMessages) {
    struct Case {
        const char* url;
        const char* left;
        const char* user;
        const char* password;
        const char* blanked;  // the argument once BlankUrlPassword has run
    } cases[] = {
        {"http://u:p@srv/x", "http://srv/x", "u", "p", "http://u: @srv/x"},
        {"http://u%3Ax:p%40%2@srv/x@y", "http://srv/x@y", "u:x", "p@%2",
         "http://u%3Ax:      @srv/x@y"},
        {"http://only@srv", "http://srv", "only", "", "http://only@srv"},
        {"srv/a@b", "srv/a@b", "", "", "srv/a@b"},
        {"http://srv:80/a:b@c", "http://srv:80/a:b@c", "", "", "http://srv:80/a:b@c"},
    };
    for (const Case& c : cases) {
        std::string user = "old";
        std::string password = "old";
        EXPECT_EQ(StripCredentials(c.url, user, password), c.left) << c.url;
        EXPECT_EQ(user, c.user) << c.url;
        EXPECT_EQ(password, c.password) << c.url;
        std::string argument = c.url;
        BlankUrlPassword(argument.data());
        EXPECT_EQ(argument, c.blanked) << c.url;
    }
    EXPECT_EQ(RaisedBy("ftp://u:secret@srv/x"), 34);
    EXPECT_EQ(LastError().message, "ERROR #34: URL 'ftp://srv/x'. Only HTTP is supported.\n");
    EXPECT_EQ(RaisedBy("http://u:secret@srv:0/"), 35);
    EXPECT_EQ(LastError().message,
              "ERROR #35: URL 'srv:0/'. Port must be a positive integer, or empty.\n");
    EXPECT_EQ(RaisedBy("http://[::1/"), 33);
    EXPECT_EQ(RaisedBy("http://[]/"), 33);
    EXPECT_EQ(RaisedBy("http://[::1]x/"), 35);
}

TEST_F(UrlTest, EnforcesLengthLimits) {
    EXPECT_EQ(RaisedBy("http://" + std::string(255, 'h') + "/"), 0);
    EXPECT_EQ(RaisedBy("http://" + std::string(256, 'h') + "/"), 40);
    EXPECT_EQ(RaisedBy("http://h/" + std::string(1022, 'p')), 0);
    EXPECT_EQ(RaisedBy("http://h/" + std::string(1023, 'p')), 40);
    EXPECT_EQ(RaisedBy("http://h/" + std::string(100000, 'p')), 40);
}

TEST_F(UrlTest, OtherSchemesGoToTheProxy) {
    Settings().proxyUse = 1;
    ParsedUrl parsed = ParseUrl("ftp://srv/x");
    EXPECT_EQ(parsed.host, "srv");
    EXPECT_EQ(parsed.scheme, Scheme::Http);
}

TEST_F(UrlTest, BypassList) {
    Settings().proxyUse = 1;
    Settings().bypassList = "intra; srv2 ,mail";
    for (const char* direct : {"intra", "srv2", "MAIL", "rv2"})
        EXPECT_EQ(UseProxy(direct), 0) << direct;
    for (const char* proxied : {"intr", "mailhost"}) EXPECT_EQ(UseProxy(proxied), 1) << proxied;
    Settings().bypassList = "a\nb\t\n";
    EXPECT_EQ(UseProxy("a"), 0);
    EXPECT_EQ(UseProxy("b"), 0);

    Settings().proxyUse = 0;
    EXPECT_EQ(UseProxy("mailhost"), 0);
}

}  // namespace
