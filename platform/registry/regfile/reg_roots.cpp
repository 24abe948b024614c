#include "platform/registry/regfile/reg_roots.h"

#include <strings.h>

#include <string>

namespace registry::regfile {
namespace {

struct RootNames {
    Root root;
    const char* full;
    const char* brief;
};

constexpr RootNames kRoots[] = {
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::Users, "HKEY_USERS", "HKU"},
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {Root::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
};

}  // namespace

const char* RegRootName(Root root) {
    for (const RootNames& names : kRoots) {
        if (names.root == root) return names.full;
    }
    return "";
}

std::optional<Root> RootFromRegName(std::string_view name) {
    std::string text(name);
    for (const RootNames& names : kRoots) {
        if (strcasecmp(text.c_str(), names.full) == 0 ||
            strcasecmp(text.c_str(), names.brief) == 0) {
            return names.root;
        }
    }
    return std::nullopt;
}

}  // namespace registry::regfile
