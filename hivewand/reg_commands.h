#pragma once

#include <string>
#include <vector>

#include "platform/registry/registry.h"

// export [key] <key> <file>: the key's tree as a .reg file in regedit's own form ("-" for
// standard output). Returns 0 or the number of the message printed.
int ExportRegCommand(const registry::Key& root, registry::Root hive, const std::string& subkey,
                     const std::string& file);

// import [\\machine] <file>: applies a .reg file ("-" for standard input), all or nothing.
// `args` are the command line's arguments from the command word on.
int ImportRegCommand(const std::vector<std::string>& args);
