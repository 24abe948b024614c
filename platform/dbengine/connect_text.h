#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dbengine {

// `connect` fit to show in a message or a name: the value of every attribute whose key names a
// password (PWD, PASSWORD, or a key ending in either; any case, blanks around the key) is left
// out, braced or quoted values whole. Key, "=" and the ";" between attributes stay. In a
// postgresql:// or postgres:// URI (any case) the password after the user name is left out with its
// ":", and so is the value of every query parameter whose name ends in "password".
std::string WithoutSecrets(std::string_view connect);

// Where in `connect` the secrets stand that WithoutSecrets leaves out: [start, start + size).
struct SecretSpan {
    size_t start = 0, size = 0;
};
std::vector<SecretSpan> SecretSpans(std::string_view connect);

// The secrets a URI holds, as written: the password after the user name, and the values of its
// password parameters.
std::vector<std::string> UriSecrets(std::string_view uri);

// `text` with every occurrence of each secret (not empty) left out, and of each part of it
// between "@" and "/" signs, where it stands as a word of its own or among other signs.
std::string WithoutTexts(std::string text, const std::vector<std::string>& secrets);

}  // namespace dbengine
