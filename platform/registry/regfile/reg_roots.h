#pragma once

#include <optional>
#include <string_view>

#include "platform/registry/registry.h"

// The root keys as .reg files name them.
namespace registry::regfile {

// "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT", ...
const char* RegRootName(Root root);

// A full name or its short form (HKLM, HKCU, HKU, HKCR, HKCC), in any case.
std::optional<Root> RootFromRegName(std::string_view name);

}  // namespace registry::regfile
