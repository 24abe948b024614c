#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The settings store: the registry calls the tools need, over a backend. Every call returns 0
// or an errno code (ENOENT for a missing key or value, EACCES for a store that cannot be
// written, ENOTEMPTY for a key with subkeys, ...), so that
// messages can quote strerror as the system's own text.
//
// Key and value names compare without regard to ASCII case and keep the case they were
// created with; paths separate key names with "\". Each call is atomic.
namespace registry {

enum class Root : uint8_t {
    LocalMachine,
    Users,
    CurrentUser,
    ClassesRoot,    // HKEY_LOCAL_MACHINE\Software\Classes
    CurrentConfig,  // HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current
};

// Value types, numbered as the registry numbers them.
enum ValueType : uint32_t {
    kNone = 0,
    kString = 1,
    kExpandString = 2,
    kBinary = 3,
    kDword = 4,
    kDwordBigEndian = 5,
    kLink = 6,
    kMultiString = 7,
    kResourceList = 8,
    kFullResourceDescriptor = 9,
    kResourceRequirementsList = 10,
    kQword = 11,
};

// As deep as Windows lets a tree grow; it also bounds whatever walks a tree (the store, hive
// files).
constexpr size_t kMaxKeyDepth = 512;

struct Value {
    std::string name;
    uint32_t type = kNone;
    std::string data;  // exact bytes
};

struct Subkey {
    std::string name;
    std::string className;
};

struct KeyInfo {
    std::string className;
    uint32_t subkeys = 0;
    uint32_t values = 0;
};

class Backend;

// An open key: the backend that holds it and its full path from the backend's top
// ("HKEY_LOCAL_MACHINE\Software\X"). Each call finds the key by its path again, so a key
// deleted behind an open handle reports ENOENT. Closing is the destructor.
class Key {
  public:
    Key() = default;
    Key(std::shared_ptr<Backend> backend, std::string path)
        : backend_(std::move(backend)), path_(std::move(path)) {}

    bool IsOpen() const { return backend_ != nullptr; }
    const std::shared_ptr<Backend>& backend() const { return backend_; }
    const std::string& path() const { return path_; }

  private:
    std::shared_ptr<Backend> backend_;
    std::string path_;
};

// The local store's root key.
int OpenRoot(Root root, Key& out);

// Opens an existing key below `parent`; an empty path opens `parent` itself again.
int OpenKey(const Key& parent, std::string_view path, Key& out);

// Opens the key below `parent`, creating it and any missing keys on the way with `className`
// (the class of keys that already exist is left alone). `created` tells whether the last
// key was new.
int CreateKey(const Key& parent, std::string_view path, std::string_view className, Key& out,
              bool* created = nullptr);

// Deletes the key at `path` below `parent`; a key that still has subkeys is not deleted
// (ENOTEMPTY).
int DeleteKey(const Key& parent, std::string_view path);

// An empty name is the key's default value.
int QueryValue(const Key& key, std::string_view name, Value& out);
int SetValue(const Key& key, std::string_view name, uint32_t type, std::string_view data);
int DeleteValue(const Key& key, std::string_view name);

// Subkeys in name order without regard to case; values in the order they were created.
int ListSubkeys(const Key& key, std::vector<Subkey>& out);
int ListValues(const Key& key, std::vector<Value>& out);
int QueryKeyInfo(const Key& key, KeyInfo& out);

// Sets the class of an existing key.
int SetKeyClass(const Key& key, std::string_view className);

// Groups the calls on `key`'s store into one transaction until Commit, for bulk work (a dump
// read, a hive load): they take effect all together or not at all, and run much faster. Each
// call inside stays atomic by itself: a failed call changes nothing and the transaction goes
// on. Other writers wait for the store while a write transaction is open, so keep it short. An
// uncommitted transaction is rolled back when it is destroyed. One at a time per store.
//
// How many writes may be on their way at once (see Transaction::SendWritesAhead).
constexpr uint64_t kWritesAhead = 1024;

// A read transaction sees one state of the store throughout (a dump, a hive save) and blocks
// nobody; a write inside it fails with EBUSY when someone else has written since it began.
enum class Access : uint8_t { Read, Write };

class Transaction {
  public:
    explicit Transaction(const Key& key, Access access = Access::Write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // 0, or why the transaction could not begin (then the calls run one by one).
    int status() const { return status_; }
    int Commit();

    // For bulk writing over a slow link: from now until the transaction ends, a remote store
    // sends CreateKey (without `created`), DeleteKey, SetValue, DeleteValue and SetKeyClass
    // without waiting for each answer. Such a write answers 0 at once; the first that failed
    // is reported, with its code, by a later call (within kWritesAhead writes after it, by
    // Commit at the latest, which then rolls back), and every call after that fails the same
    // way. failedWrite() tells which write it was, counted from 1 since the transaction began
    // (0 when every failure was answered at once, as a local store answers).
    void SendWritesAhead();
    uint64_t failedWrite() const;

  private:
    std::shared_ptr<Backend> backend_;
    int status_ = 0;
    bool open_ = false;
};

}  // namespace registry
