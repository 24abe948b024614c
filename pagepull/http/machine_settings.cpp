/*
 * Fills the shared Settings() from several sources in turn, with proxyUse steering the sequence.
 * The value -2 means that no source has decided yet, and each later reader runs only while it
 * stands. The tool's own key comes first, then Netscape, Explorer and the environment. A source
 * that sets the flag to 0 therefore ends the search just as one that supplies a proxy does.
 */
#include "pagepull/http/machine_settings.h"

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pagepull/http/settings.h"

namespace {

constexpr char kNetscapeKey[] = "Software\\Netscape\\Netscape Navigator\\Proxy Information";
constexpr char kExplorerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// A 32-bit number is taken only when exactly 4 bytes are stored.
void ReadNumber(const registry::Key& key, const char* name, int32_t& target) {
    // A missing or wrongly sized value leaves `target` untouched, so callers put their default
    // there first.
    registry::Value value;
    if (registry::QueryValue(key, name, value) != 0 || value.data.size() != 4) return;
    uint32_t bits = 0;
    // The bytes are stored lowest first: 90 1F 00 00 gives 0x1F90, which is 8080. The cast to
    // uint8_t keeps a byte above 7F from being sign-extended over the bits already gathered.
    for (int i = 3; i >= 0; --i) bits = (bits << 8) | static_cast<uint8_t>(value.data[i]);
    target = static_cast<int32_t>(bits);
}

// The stored bytes with one trailing null dropped; empty when the value is missing.
std::string ReadString(const registry::Key& key, const char* name) {
    registry::Value value;
    if (registry::QueryValue(key, name, value) != 0) return "";
    if (!value.data.empty() && value.data.back() == '\0') value.data.pop_back();
    return value.data;
}

// Text made only of blanks gives an empty string, as the first loop stops at `end`.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

bool OpenUserKey(const char* path, registry::Key& key) {
    registry::Key root;
    return registry::OpenRoot(registry::Root::CurrentUser, root) == 0 &&
           registry::OpenKey(root, path, key) == 0;
}

void ReadNetscape(PagepullSettings& settings) {
    registry::Key key;
    if (!OpenUserKey(kNetscapeKey, key)) return;
    // The number goes straight into the shared flag. Without a stored value it stays -2, and the
    // early return leaves the search to the next source.
    ReadNumber(key, "Proxy Type", settings.proxyUse);
    if (settings.proxyUse == 0 || settings.proxyUse == -2) return;
    // One variable serves both ports, so HTTPS starts from the HTTP port: with HTTP_ProxyPort 3128
    // and no HTTPS_ProxyPort, the HTTPS proxy "gate" becomes "gate:3128".
    int32_t port = 8080;
    settings.httpProxy = ReadString(key, "HTTP_Proxy");
    ReadNumber(key, "HTTP_ProxyPort", port);
    settings.httpProxy = Trim(settings.httpProxy) + ":" + std::to_string(port);
    settings.httpsProxy = ReadString(key, "HTTPS_Proxy");
    ReadNumber(key, "HTTPS_ProxyPort", port);
    // No port is added to an empty name, because OpenHttps tests for an empty setting to fall back
    // on the HTTP proxy.
    if (!settings.httpsProxy.empty()) {
        settings.httpsProxy = Trim(settings.httpsProxy) + ":" + std::to_string(port);
    }
    settings.bypassList = ReadString(key, "No_Proxy");
}

// ProxyServer is taken whole, with no separate port to append. The HTTPS proxy keeps what the
// tool's own key gave it.
void ReadExplorer(PagepullSettings& settings) {
    registry::Key key;
    if (!OpenUserKey(kExplorerKey, key)) return;
    ReadNumber(key, "ProxyEnable", settings.proxyUse);
    if (settings.proxyUse == 0 || settings.proxyUse == -2) return;
    settings.httpProxy = Trim(ReadString(key, "ProxyServer"));
    settings.bypassList = ReadString(key, "ProxyOverride");
}

// The lower-case name wins, but a variable set to nothing counts as unset, so an empty http_proxy
// still lets HTTP_PROXY through.
const char* Environment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if (value == nullptr || *value == '\0') value = std::getenv(upper);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The environment's proxies stand for the browser settings of the machine.
void ReadEnvironment(PagepullSettings& settings) {
    const char* http = Environment("http_proxy", "HTTP_PROXY");
    const char* https = Environment("https_proxy", "HTTPS_PROXY");
    // A bypass list alone names no proxy, so it leaves the flag undecided and the settings as they
    // were.
    if (http == nullptr && https == nullptr) return;
    settings.proxyUse = 1;
    // Both proxies are replaced even when only one variable is set, so none from the tool's own
    // key remains beside the environment's.
    settings.httpProxy = http ? Trim(http) : "";
    settings.httpsProxy = https ? Trim(https) : "";
    const char* bypass = Environment("no_proxy", "NO_PROXY");
    settings.bypassList = bypass ? bypass : "";
}

}  // namespace

std::string ReadMachineSettings(const registry::Key& settingsKey) {
    PagepullSettings& settings = Settings();
    std::string defaultUser;
    if (settingsKey.IsOpen()) {
        // Zero stands for a missing value; it and anything up to 1 keep the timeout already in the
        // settings.
        int32_t timeout = 0;
        ReadNumber(settingsKey, "Timeout", timeout);
        if (timeout > 1) settings.timeout = static_cast<float>(timeout);
        settings.httpProxy = Trim(ReadString(settingsKey, "ProxyServer"));
        settings.httpsProxy = ReadString(settingsKey, "ProxyServerSSL");
        ReadNumber(settingsKey, "ProxyEnable", settings.proxyUse);
        settings.bypassList = ReadString(settingsKey, "ProxyOverride");
        defaultUser = ReadString(settingsKey, "DefaultUsername");
        std::string protocols = ReadString(settingsKey, "SecureProtocols");
        if (!protocols.empty()) settings.secureProtocols = protocols;
        settings.trustedRoots = ReadString(settingsKey, "TrustedRoots");
        // Relative output and POST file names opened after this point resolve against the new
        // folder.
        std::string folder = ReadString(settingsKey, "DefaultPath");
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            // A folder that is gone leaves the working directory as it was.
        }
    }
    if (settings.proxyUse == -2) ReadNetscape(settings);
    if (settings.proxyUse == -2) ReadExplorer(settings);
    if (settings.proxyUse == -2) ReadEnvironment(settings);
    if (settings.proxyUse == -2) settings.proxyUse = 0;
    return defaultUser;
}
