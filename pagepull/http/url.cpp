/*
 * Takes URLs and proxy settings apart, puts host and port back together as text, and decides
 * whether a host goes through the proxy. ParseUrl has StripCredentials cut out the user info
 * first, so its later steps and its messages work on the shortened text. StripCredentials and
 * BlankUrlPassword find the credentials with the same two helpers and so agree on where they lie.
 * Nothing is kept between calls; the proxy decisions come from the settings.
 */
#include "pagepull/http/url.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <optional>

#include "common/crc_exception.h"
#include "pagepull/http/settings.h"

namespace {

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Only `text` is lowered, so `prefix` must be given in lower case. A text shorter than the prefix
// does not match.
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
        // Growth stops once the value reaches INT_MAX, but the remaining digits are still
        // consumed. ParseUrl then rejects such a number as above 65535.
        if (value < INT_MAX) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

int HexDigit(char c) {
    if (std::isdigit(static_cast<unsigned char>(c))) return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'. "%4a" gives 4 * 16 + 10 = 74, the letter
        // J; "%zz" or a '%' at the very end is copied unchanged.
        int high = i + 2 < text.size() && text[i] == '%' ? HexDigit(text[i + 1]) : -1;
        int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Where the host part starts, as ParseUrl reads it: after the first "//", else at the start.
size_t AuthorityStart(const std::string& url) {
    size_t slashes = url.find("//");
    return slashes == std::string::npos ? 0 : slashes + 2;
}

// Where the "user:password@" before the host ends (its '@'), npos when there is none.
size_t UserInfoEnd(const std::string& url, size_t start) {
    size_t end = url.find('/', start);
    // The last '@' before the path counts, so a password may hold an unescaped '@', and one later
    // in the path is ignored.
    size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    return at == std::string::npos || at < start ? std::string::npos : at;
}

}  // namespace

std::string StripCredentials(const std::string& url, std::string& user, std::string& password) {
    user.clear();
    password.clear();
    size_t start = AuthorityStart(url);
    size_t at = UserInfoEnd(url, start);
    if (at == std::string::npos) return url;
    std::string userInfo = url.substr(start, at - start);
    size_t colon = userInfo.find(':');
    // Decoding comes after the split, so an escaped colon (%3A) stays inside its part. Without a
    // colon the whole text is the user and the password stays empty.
    user = PercentDecoded(userInfo.substr(0, colon));
    if (colon != std::string::npos) password = PercentDecoded(userInfo.substr(colon + 1));
    return url.substr(0, start) + url.substr(at + 1);
}

void BlankUrlPassword(char* url) {
    const std::string text = url;
    size_t start = AuthorityStart(text);
    size_t at = UserInfoEnd(text, start);
    size_t colon = text.find(':', start);
    // A colon at or after the '@' belongs to the port, as in "joe@host:80", and a missing one is
    // npos; both mean there is no password to blank.
    if (at == std::string::npos || colon >= at) return;
    std::memset(url + colon + 1, ' ', at - colon - 1);
}

int DefaultPort(Scheme scheme) {
    return scheme == Scheme::Https ? 443 : 80;
}

std::string Bracketed(const std::string& host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

std::string Authority(const std::string& host, int port, Scheme scheme) {
    std::string authority = Bracketed(host);
    // Host "::1" with Https gives "[::1]" for port 443 and "[::1]:8443" for port 8443.
    if (port != DefaultPort(scheme)) authority += ":" + std::to_string(port);
    return authority;
}

ParsedUrl ParseUrl(const std::string& given) {
    std::string user;
    std::string password;
    const std::string url = StripCredentials(given, user, password);
    ParsedUrl parsed;
    size_t slashes = url.find("//");
    // Text without "//", such as a proxy setting, or starting with it names no scheme and keeps
    // the defaults, http and port 80.
    if (slashes != std::string::npos && slashes != 0) {
        if (StartsWithNoCase(url, "https:")) {
            parsed.scheme = Scheme::Https;
            // Set before the port text is read, so an explicit port still overrides it.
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
    std::optional<std::string> portText;
    // A bracketed host is split at its ']' because the address itself holds colons: "[::1]:8080"
    // gives host "::1" and port text "8080". After the ']' only a colon may follow.
    if (host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos) throw MakeError(33, rest);
        if (close + 1 < host.size()) {
            if (host[close + 1] != ':') throw MakeError(35, rest);
            portText = host.substr(close + 2);
        }
        host = host.substr(1, close - 1);
    } else if (size_t colon = host.find(':'); colon != std::string::npos) {
        portText = host.substr(colon + 1);
        host.resize(colon);
    }
    if (portText) {
        long port = LeadingNumber(*portText);
        // An empty port text, as in "host:", reads as 0 and is refused here too, while "80x" reads
        // as 80.
        if (port <= 0 || port > 65535) throw MakeError(35, rest);
        parsed.port = static_cast<int>(port);
    }
    // Checked again because ":80" and "[]" pass the first test and only now turn out to have no
    // host.
    if (host.empty()) throw MakeError(33, rest);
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
    // What follows the match, blanks skipped, must end the entry. With the list "intra.net ,
    // b.org", host "intra.net" reaches the comma and goes directly; host "intra" stops at the '.'
    // and uses the proxy.
    if (next == list.size() || list[next] == ',' || list[next] == '\n' || list[next] == ';') {
        return 0;
    }
    return 1;
}
