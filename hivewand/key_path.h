#pragma once

#include <string>
#include <string_view>

#include "platform/registry/registry.h"

// A key path of the command line: [\\machine\][\]alias\subkey\path.
struct KeyPath {
    bool remote = false;
    std::string machine;
    registry::Root root = registry::Root::LocalMachine;
    std::string subkey;
};

// Splits off the machine and the hive alias. A first component that begins an alias
// ("u" and "user" are the beginning of "users") names that hive; any other stays part of the
// subkey path below HKEY_LOCAL_MACHINE.
KeyPath ParseKeyPath(std::string_view path);
