#pragma once

#include <string>

#include "platform/registry/registry.h"

// Windows registry hive files (regf), as RegSaveKey writes them and hivex reads them.
namespace registry {

// Writes the whole tree of `key` (classes and values included) to a new hive file. A file
// that exists already is left alone (EEXIST); a failed save leaves no file behind. Returns 0
// or an errno code.
int SaveHive(const Key& key, const std::string& file);

// Merges the tree of a hive file into `key`: its keys and values are created or overwritten
// and its classes set; nothing else is removed. All or nothing: a damaged hive (EBADMSG) or a
// failed write changes nothing. Returns 0 or an errno code.
int LoadHive(const Key& key, const std::string& file);

}  // namespace registry
