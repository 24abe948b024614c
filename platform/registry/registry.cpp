#include "platform/registry/registry.h"

#include <cerrno>

#include "platform/registry/backend.h"
#include "platform/registry/sqlite_store.h"

namespace registry {
namespace {

// Splitting and rejoining drops empty names, so stray separators do not reach the stored path:
// below "HKEY_USERS", the path "\A\\B\" gives "HKEY_USERS\A\B". An empty path gives the parent's
// own path.
std::string Below(const Key& parent, std::string_view path) {
    std::string full = parent.path();
    for (std::string_view name : SplitKeyPath(path)) {
        full += '\\';
        full += name;
    }
    return full;
}

}  // namespace

const char* RootPath(Root root) {
    switch (root) {
        case Root::LocalMachine:
            return "HKEY_LOCAL_MACHINE";
        case Root::Users:
            return "HKEY_USERS";
        case Root::CurrentUser:
            return "HKEY_CURRENT_USER";
        case Root::ClassesRoot:
            return "HKEY_LOCAL_MACHINE\\Software\\Classes";
        case Root::CurrentConfig:
            return "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current";
    }
    return "";
}

Backend::Path SplitKeyPath(std::string_view path) {
    Backend::Path names;
    size_t start = 0;
    // For "A\B" the passes start at 0 and 2, and start = 4 ends the loop. With a trailing
    // separator start equals the size once; that pass finds an empty name, adds nothing and moves
    // past the end.
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

int OpenRoot(Root root, Key& out) {
    out = Key(LocalStore(), RootPath(root));
    return 0;
}

int OpenKey(const Key& parent, std::string_view path, Key& out) {
    if (!parent.IsOpen()) return EBADF;
    std::string full = Below(parent, path);
    if (int rc = parent.backend()->KeyExists(SplitKeyPath(full)); rc != 0) return rc;
    // Reached only on success, so a failure leaves `out` as it was. The new Key is complete before
    // it is assigned, which lets `out` be the same object as `parent`.
    out = Key(parent.backend(), full);
    return 0;
}

int CreateKey(const Key& parent, std::string_view path, std::string_view className, Key& out,
              bool* created) {
    if (!parent.IsOpen()) return EBADF;
    std::string full = Below(parent, path);
    if (int rc = parent.backend()->CreateKey(SplitKeyPath(full), className, created); rc != 0) {
        return rc;
    }
    out = Key(parent.backend(), full);
    return 0;
}

int DeleteKey(const Key& parent, std::string_view path) {
    if (!parent.IsOpen()) return EBADF;
    return parent.backend()->DeleteKey(SplitKeyPath(Below(parent, path)));
}

int QueryValue(const Key& key, std::string_view name, Value& out) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->QueryValue(SplitKeyPath(key.path()), name, out);
}

int SetValue(const Key& key, std::string_view name, uint32_t type, std::string_view data) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->SetValue(SplitKeyPath(key.path()), name, type, data);
}

int DeleteValue(const Key& key, std::string_view name) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->DeleteValue(SplitKeyPath(key.path()), name);
}

int ListSubkeys(const Key& key, std::vector<Subkey>& out) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->ListSubkeys(SplitKeyPath(key.path()), out);
}

int ListValues(const Key& key, std::vector<Value>& out) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->ListValues(SplitKeyPath(key.path()), out);
}

int QueryKeyInfo(const Key& key, KeyInfo& out) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->QueryKeyInfo(SplitKeyPath(key.path()), out);
}

int SetKeyClass(const Key& key, std::string_view className) {
    if (!key.IsOpen()) return EBADF;
    return key.backend()->SetKeyClass(SplitKeyPath(key.path()), className);
}

Transaction::Transaction(const Key& key, Access access) : backend_(key.backend()) {
    // If Begin fails, status_ keeps its code and open_ stays false, so neither Commit nor the
    // destructor calls the backend.
    status_ = backend_ ? backend_->Begin(access) : EBADF;
    open_ = status_ == 0;
}

Transaction::~Transaction() {
    if (open_) backend_->Rollback();
}

void Transaction::SendWritesAhead() {
    if (open_) backend_->SendWritesAhead();
}

uint64_t Transaction::failedWrite() const {
    return backend_ ? backend_->FailedWrite() : 0;
}

int Transaction::Commit() {
    if (!open_) return status_;
    // Cleared before the backend call so that the destructor does not follow a Commit with a
    // Rollback.
    open_ = false;
    return backend_->Commit();
}

}  // namespace registry
