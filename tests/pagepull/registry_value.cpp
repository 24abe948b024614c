// Sets and reads settings-store values for the whole-program tests:
//   registry_value set ROOT PATH NAME dword|string|binary DATA   (string data gets its null)
//   registry_value get ROOT PATH NAME                            (prints the bytes; 1 if missing)
//   registry_value delete ROOT PATH NAME
// ROOT is HKLM or HKCU.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string command = argv[1];
    registry::Key root;
    registry::Key key;
    auto which = std::strcmp(argv[2], "HKCU") == 0 ? registry::Root::CurrentUser
                                                   : registry::Root::LocalMachine;
    if (registry::OpenRoot(which, root) != 0) return 3;
    if (command == "set" && argc == 7) {
        if (registry::CreateKey(root, argv[3], "", key) != 0) return 3;
        const std::string type = argv[5];
        std::string data = argv[6];
        uint32_t kind = registry::kBinary;
        if (type == "dword") {
            auto number = static_cast<uint32_t>(std::strtol(argv[6], nullptr, 10));
            data.clear();
            for (int i = 0; i < 4; ++i) data += static_cast<char>((number >> (8 * i)) & 0xFF);
            kind = registry::kDword;
        } else if (type == "string") {
            data.push_back('\0');
            kind = registry::kString;
        }
        return registry::SetValue(key, argv[4], kind, data) == 0 ? 0 : 3;
    }
    if (registry::OpenKey(root, argv[3], key) != 0) return 1;
    if (command == "delete") return registry::DeleteValue(key, argv[4]) == 0 ? 0 : 1;
    registry::Value value;
    if (registry::QueryValue(key, argv[4], value) != 0) return 1;
    std::fwrite(value.data.data(), 1, value.data.size(), stdout);
    return 0;
}
