#include "pagepull/url.h"

#include <cctype>
#include <climits>

#include "common/crc_exception.h"
#include "pagepull/settings.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only `text` is folded, so `prefix` must be given in lower case.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The decimal number at the start of `text`: leading blanks and a sign accepted, digits up to
// the first non-digit; 0 when there are none. Saturates instead of overflowing.
long LeadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once INT_MAX is reached, further digits are passed over: "99999999999" stops at
        // 9999999999, which ParseUrl's port check still refuses.
        if (value < INT_MAX) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

}  // namespace

int DefaultPort(Scheme scheme) {
    return scheme == Scheme::Https ? 443 : 80;
}

// A colon can only mean an IPv6 address here, so `host` must come without a port.
std::string Bracketed(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

std::string Authority(const std::string& host, int port, Scheme scheme) {
    std::string authority = Bracketed(host);
    if (port != DefaultPort(scheme)) authority += ":" + std::to_string(port);
    return authority;
}

ParsedUrl ParseUrl(const std::string& url) {
    ParsedUrl parsed;
    size_t slashes = url.find("//");
    if (slashes != std::string::npos && slashes != 0) {
        if (StartsWithNoCase(url, "https:")) {
            parsed.scheme = Scheme::Https;
            parsed.port = 443;
        } else if (!StartsWithNoCase(url, "http:") && Settings().proxyUse != 1) {
            throw MakeError(34, url);
        }
    }
    const std::string rest = slashes == std::string::npos ? url : url.substr(slashes + 2);
    size_t slash = rest.find('/');
    std::string host = rest.substr(0, slash);
    if (host.empty()) throw MakeError(33, rest);
    if (slash != std::string::npos) parsed.path = rest.substr(slash);
    size_t colon = host.find(':');
    if (colon != std::string::npos) {
        long port = LeadingNumber(host.substr(colon + 1));
        if (port <= 0 || port > 65535) throw MakeError(35, rest);
        parsed.port = static_cast<int>(port);
        host.resize(colon);
        if (host.empty()) throw MakeError(33, rest);
    }
    if (host.size() > kMaxHostLength || parsed.path.size() > kMaxPathLength) {
        throw MakeError(40, url);
    }
    parsed.host = host;
    return parsed;
}

int UseProxy(const std::string& host) {
    const PagepullSettings& settings = Settings();
    if (settings.proxyUse != 1) return 0;
    const std::string list = Lower(settings.bypassList);
    size_t found = list.find(Lower(host));
    if (found == std::string::npos) return 1;
    size_t next = found + host.size();
    while (next < list.size() && (list[next] == ' ' || list[next] == '\t')) ++next;
    // The match must run to the end of its list entry, trailing blanks aside: host "intra" does
    // not match the entry "intranet".
    if (next == list.size() || list[next] == ',' || list[next] == '\n' || list[next] == ';') {
        return 0;
    }
    return 1;
}
