#pragma once

#include <string>
#include <string_view>

// MIME Base64 with "=" padding and no line breaks.
std::string Base64(std::string_view bytes);
