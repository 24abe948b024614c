#pragma once

#include <string>
#include <string_view>

namespace dbengine {

// `connect` fit to show in a message or a name: the value of every attribute whose key names a
// password (PWD, PASSWORD, or a key ending in either; any case, blanks around the key) is left
// out, braced or quoted values whole. Key, "=" and the ";" between attributes stay.
std::string WithoutSecrets(std::string_view connect);

}  // namespace dbengine
