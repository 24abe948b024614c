/*
 * Plants proxy settings in a registry store or in environment variables, runs ReadMachineSettings
 * and checks what it leaves in the global Settings(). The store lives in a scratch directory named
 * by QUARTET_HOME, which is set once before the first test opens a key. Store, environment and
 * settings all outlive a single test, so SetUp clears the values used here before each one.
 */
#include "pagepull/http/machine_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "pagepull/http/settings.h"
#include "tests/support/scratch_dir.h"

namespace {

constexpr char kNetscapeKey[] = "Software\\Netscape\\Netscape Navigator\\Proxy Information";

// Stores the low byte first: 3128 is 0x0C38 and becomes 38 0C 00 00.
std::string Dword(uint32_t number) {
    std::string data;
    for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
    return data;
}

// Each test gets a fresh key tree under a store of its own.
class MachineSettingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = new ScratchDir;
        setenv("QUARTET_HOME", home_->path().c_str(), 1);
    }
    static void TearDownTestSuite() { delete home_; }

    void SetUp() override {
        for (const char* name :
             {"http_proxy", "https_proxy", "no_proxy", "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY"}) {
            unsetenv(name);
        }
        Settings() = PagepullSettings{};
        registry::Key root;
        registry::OpenRoot(registry::Root::CurrentUser, root);
        registry::CreateKey(root, kNetscapeKey, "", netscape_);
        for (const char* name : {"Proxy Type", "HTTP_Proxy", "HTTP_ProxyPort", "HTTPS_Proxy",
                                 "HTTPS_ProxyPort", "No_Proxy"}) {
            registry::DeleteValue(netscape_, name);
        }
    }

    void Set(const char* name, uint32_t type, const std::string& data) {
        // On failure ASSERT_EQ leaves only this helper; the calling test goes on.
        ASSERT_EQ(registry::SetValue(netscape_, name, type, data), 0);
    }

    static ScratchDir* home_;
    registry::Key netscape_;
};

ScratchDir* MachineSettingsTest::home_;

TEST_F(MachineSettingsTest, NetscapePortsCarryOver) {
    Set("Proxy Type", registry::kDword, Dword(1));
    // The length of 8 stores the terminating null as well, which must not show up in the result.
    // The HTTPS entry below has blanks round its name and no port of its own, so it is trimmed and
    // takes 3128 from the HTTP one.
    Set("HTTP_Proxy", registry::kString, std::string("nsproxy", 8));
    Set("HTTP_ProxyPort", registry::kDword, Dword(3128));
    Set("HTTPS_Proxy", registry::kString, " sslproxy ");
    Set("No_Proxy", registry::kString, "intra");
    ReadMachineSettings(registry::Key());
    EXPECT_EQ(Settings().proxyUse, 1);
    EXPECT_EQ(Settings().httpProxy, "nsproxy:3128");
    EXPECT_EQ(Settings().httpsProxy, "sslproxy:3128");
    EXPECT_EQ(Settings().bypassList, "intra");
}

TEST_F(MachineSettingsTest, NetscapeDefaultPortAndOddSizes) {
    Set("Proxy Type", registry::kDword, Dword(1));
    Set("HTTP_Proxy", registry::kString, "nsproxy");
    // A number is taken only when exactly four bytes are stored.
    Set("HTTP_ProxyPort", registry::kBinary, std::string("\x50\x00", 2));
    ReadMachineSettings(registry::Key());
    EXPECT_EQ(Settings().httpProxy, "nsproxy:8080");
    // An absent HTTPS proxy stays empty rather than becoming a bare ":8080".
    EXPECT_EQ(Settings().httpsProxy, "");
}

TEST_F(MachineSettingsTest, EnvironmentStandsForTheBrowsers) {
    setenv("HTTPS_PROXY", "https://secure-proxy:8443", 1);
    setenv("no_proxy", "localhost,127.0.0.1", 1);
    ReadMachineSettings(registry::Key());
    EXPECT_EQ(Settings().proxyUse, 1);
    EXPECT_EQ(Settings().httpProxy, "");
    EXPECT_EQ(Settings().httpsProxy, "https://secure-proxy:8443");
    EXPECT_EQ(Settings().bypassList, "localhost,127.0.0.1");

    // no_proxy is still set for this second read, and a bypass list alone does not switch the
    // proxy on.
    Settings() = PagepullSettings{};
    unsetenv("HTTPS_PROXY");
    ReadMachineSettings(registry::Key());
    EXPECT_EQ(Settings().proxyUse, 0);
}

}  // namespace
