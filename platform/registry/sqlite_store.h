#pragma once

#include <memory>
#include <string>

#include "platform/registry/backend.h"

namespace registry {

// The local store: one SQLite database, registry.db in the Quartet home folder. It is
// created on the first write; until then every key but the roots is missing. A store that
// cannot be written is read-only: writes report EACCES, reads still work.
std::shared_ptr<Backend> OpenSqliteStore(const std::string& file);

// The store of this machine, opened once per process.
std::shared_ptr<Backend> LocalStore();

}  // namespace registry
