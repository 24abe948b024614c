#pragma once

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace registry {

// Where keys live: the local SQLite store, or another machine's over SSH. Paths are full paths
// from the backend's top, split into key names; results are errno codes as in registry.h.
class Backend {
  public:
    using Path = std::vector<std::string_view>;

    virtual ~Backend() = default;

    virtual int KeyExists(const Path& path) = 0;
    virtual int CreateKey(const Path& path, std::string_view className, bool* created) = 0;
    virtual int DeleteKey(const Path& path) = 0;
    virtual int QueryValue(const Path& path, std::string_view name, Value& out) = 0;
    virtual int SetValue(const Path& path, std::string_view name, uint32_t type,
                         std::string_view data) = 0;
    virtual int DeleteValue(const Path& path, std::string_view name) = 0;
    virtual int ListSubkeys(const Path& path, std::vector<Subkey>& out) = 0;
    virtual int ListValues(const Path& path, std::vector<Value>& out) = 0;
    virtual int QueryKeyInfo(const Path& path, KeyInfo& out) = 0;
    virtual int SetKeyClass(const Path& path, std::string_view className) = 0;

    // One transaction around many calls (see registry::Transaction).
    virtual int Begin(Access access) = 0;
    virtual int Commit() = 0;
    virtual void Rollback() = 0;
    // Writes sent ahead of their answers inside a write transaction (see
    // Transaction::SendWritesAhead); a store that answers at once ignores it.
    virtual void SendWritesAhead() {}
    virtual uint64_t FailedWrite() const { return 0; }

    // Hive files of another machine's store are written and read on that machine; a local
    // store leaves save and load to the hive code, which walks the tree here.
    virtual bool KeepsHiveFilesElsewhere() const { return false; }
    virtual int SaveHiveFile(const Path&, const std::string&) { return EOPNOTSUPP; }
    virtual int LoadHiveFile(const Path&, const std::string&) { return EOPNOTSUPP; }
};

// The full path of a root key ("HKEY_LOCAL_MACHINE\Software\Classes" for ClassesRoot).
const char* RootPath(Root root);

// Splits "A\B\\C" into its non-empty names.
Backend::Path SplitKeyPath(std::string_view path);

}  // namespace registry
