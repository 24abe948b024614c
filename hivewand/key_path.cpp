#include "hivewand/key_path.h"

#include <strings.h>

namespace {

struct Alias {
    const char* name;
    registry::Root root;
};

// Tried in this order: the first alias that begins with the component wins.
constexpr Alias kAliases[] = {
    {"users", registry::Root::Users},
    {"user", registry::Root::CurrentUser},
    {"local", registry::Root::LocalMachine},
    {"classes", registry::Root::ClassesRoot},
    {"config", registry::Root::CurrentConfig},
    {"current_user", registry::Root::CurrentUser},
    {"local_machine", registry::Root::LocalMachine},
    {"classes_root", registry::Root::ClassesRoot},
    {"current_config", registry::Root::CurrentConfig},
};

std::string_view SkipOneBackslash(std::string_view path) {
    if (!path.empty() && path[0] == '\\') path.remove_prefix(1);
    return path;
}

}  // namespace

KeyPath ParseKeyPath(std::string_view path) {
    KeyPath out;
    if (path.starts_with("\\\\")) {
        path.remove_prefix(2);
        size_t end = path.find('\\');
        out.remote = true;
        out.machine = path.substr(0, end);
        path = path.substr(end == std::string_view::npos ? path.size() : end);
    }
    path = SkipOneBackslash(path);
    std::string_view component = path.substr(0, path.find('\\'));
    for (const Alias& alias : kAliases) {
        std::string_view name = alias.name;
        if (component.size() <= name.size() &&
            strncasecmp(component.data(), name.data(), component.size()) == 0) {
            out.root = alias.root;
            path.remove_prefix(component.size());
            break;
        }
    }
    out.subkey = SkipOneBackslash(path);
    return out;
}
