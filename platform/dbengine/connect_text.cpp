#include "platform/dbengine/connect_text.h"

#include <strings.h>

#include <algorithm>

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

}  // namespace

std::string WithoutSecrets(std::string_view connect) {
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
