#include "platform/dbengine/connect_text.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

namespace dbengine {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() &&
           strncasecmp(text.data() + text.size() - tail.size(), tail.data(), tail.size()) == 0;
}

bool NamesPassword(std::string_view key) {
    while (!key.empty() && IsBlank(key.front())) key.remove_prefix(1);
    while (!key.empty() && IsBlank(key.back())) key.remove_suffix(1);
    return EndsWithNoCase(key, "PWD") || EndsWithNoCase(key, "PASSWORD");
}

// Where the value that starts at `pos` ends: the ";" after a braced ("}}" inside stands for
// "}") or quoted value, else the next ";". An unclosed brace or quote runs to the end, so a
// secret is never shown in part.
size_t SecretValueEnd(std::string_view text, size_t pos) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos < text.size() && (text[pos] == '{' || text[pos] == '"' || text[pos] == '\'')) {
        const char close = text[pos] == '{' ? '}' : text[pos];
        for (++pos; pos < text.size(); ++pos) {
            if (text[pos] != close) continue;
            if (pos + 1 < text.size() && text[pos + 1] == close) {
                ++pos;
                continue;
            }
            break;
        }
        if (pos >= text.size()) return text.size();
    }
    return std::min(text.find(';', pos), text.size());
}

// Any case: a text that libpq would not take is still never shown with its password.
bool IsUri(std::string_view text) {
    const auto startsWith = [text](std::string_view prefix) {
        return text.size() >= prefix.size() &&
               strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
    };
    return startsWith("postgresql://") || startsWith("postgres://");
}

// A URI's parts that may hold secrets: the user information (up to the last "@" before the
// query) and the query's parameters.
struct UriParts {
    size_t userStart = 0, userEnd = 0;  // [userStart, userEnd): "user:password"; empty: none
    size_t query = std::string_view::npos;
};

// The user information ends at the last "@" before the query, or where libpq ends it, at an
// "@" that comes before any "/", whichever is later: a password holding "@" or "?" unencoded is
// left out whole either way.
UriParts SplitUri(std::string_view uri) {
    UriParts parts;
    parts.userStart = uri.find("://") + 3;
    const size_t last = uri.substr(0, uri.find('?', parts.userStart)).rfind('@');
    parts.userEnd =
        last == std::string_view::npos || last < parts.userStart ? parts.userStart : last;
    const size_t libpq = uri.find_first_of("@/", parts.userStart);
    if (libpq != std::string_view::npos && uri[libpq] == '@') {
        parts.userEnd = std::max(parts.userEnd, libpq);
    }
    parts.query = uri.find('?', parts.userEnd);
    return parts;
}

// Calls `secret(start, end)` for the value of each password parameter of the query.
template <typename Secret>
void ForEachSecretParameter(std::string_view uri, size_t query, Secret secret) {
    size_t pos = query + 1;
    while (query != std::string_view::npos && pos <= uri.size()) {
        const size_t end = std::min(uri.find('&', pos), uri.size());
        const size_t equals = uri.find('=', pos);
        if (equals < end && NamesPassword(uri.substr(pos, equals - pos))) {
            secret(equals + 1, end);
        }
        pos = end + 1;
    }
}

std::string UriWithoutSecrets(std::string_view uri) {
    const UriParts parts = SplitUri(uri);
    std::string out(uri.substr(0, parts.userStart));
    const std::string_view user = uri.substr(parts.userStart, parts.userEnd - parts.userStart);
    out.append(user.substr(0, user.find(':')));
    size_t copied = parts.userEnd;
    ForEachSecretParameter(uri, parts.query, [&](size_t start, size_t end) {
        out.append(uri.substr(copied, start - copied));
        copied = end;
    });
    out.append(uri.substr(copied));
    return out;
}

}  // namespace

std::vector<SecretSpan> SecretSpans(std::string_view connect) {
    std::vector<SecretSpan> spans;
    const auto add = [&spans](size_t start, size_t end) {
        if (end > start) spans.push_back({start, end - start});
    };
    if (IsUri(connect)) {
        const UriParts parts = SplitUri(connect);
        const size_t colon = connect.substr(0, parts.userEnd).find(':', parts.userStart);
        if (colon != std::string_view::npos) add(colon + 1, parts.userEnd);
        ForEachSecretParameter(connect, parts.query, add);
        return spans;
    }
    size_t pos = 0;
    while (pos < connect.size()) {
        size_t end = std::min(connect.find(';', pos), connect.size());
        const size_t equals = connect.find('=', pos);
        if (equals < end && NamesPassword(connect.substr(pos, equals - pos))) {
            end = SecretValueEnd(connect, equals + 1);
            add(equals + 1, end);
        }
        pos = end + 1;
    }
    return spans;
}

std::vector<std::string> UriSecrets(std::string_view uri) {
    std::vector<std::string> secrets;
    if (!IsUri(uri)) return secrets;
    for (const SecretSpan& span : SecretSpans(uri)) {
        secrets.emplace_back(uri.substr(span.start, span.size));
    }
    return secrets;
}

std::string WithoutTexts(std::string text, const std::vector<std::string>& secrets) {
    // libpq ends a URI's user information at its first "@" or "/", so the parts of a password
    // around one may show up as a host name or a port.
    std::vector<std::string> parts;
    for (const std::string& secret : secrets) {
        parts.push_back(secret);
        for (size_t start = 0, at; (at = secret.find_first_of("@/", start)) != std::string::npos;
             start = at + 1) {
            parts.push_back(secret.substr(start, at - start));
            parts.push_back(secret.substr(at + 1));
        }
    }
    const auto isWordByte = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
    };
    for (const std::string& secret : parts) {
        if (secret.empty()) continue;
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
            // A secret inside a longer word is not shown by it: "pass" stays in "password".
            const size_t end = at + secret.size();
            if ((at > 0 && isWordByte(text[at - 1]) && isWordByte(secret.front())) ||
                (end < text.size() && isWordByte(text[end]) && isWordByte(secret.back()))) {
                ++at;
                continue;
            }
            text.erase(at, secret.size());
        }
    }
    return text;
}

std::string WithoutSecrets(std::string_view connect) {
    if (IsUri(connect)) return UriWithoutSecrets(connect);
    std::string out;
    size_t pos = 0;
    while (pos < connect.size()) {
        size_t end = std::min(connect.find(';', pos), connect.size());
        const size_t equals = connect.find('=', pos);
        if (equals < end && NamesPassword(connect.substr(pos, equals - pos))) {
            out.append(connect.substr(pos, equals + 1 - pos));
            end = SecretValueEnd(connect, equals + 1);
        } else {
            // Other values are never taken as braced: an attribute hidden inside one is hidden
            // all the same.
            out.append(connect.substr(pos, end - pos));
        }
        if (end < connect.size()) out += ';';
        pos = end + 1;
    }
    return out;
}

}  // namespace dbengine
