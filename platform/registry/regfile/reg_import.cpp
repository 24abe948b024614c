#include "platform/registry/regfile/reg_import.h"

#include <cerrno>
#include <memory>
#include <vector>

#include "platform/registry/backend.h"
#include "platform/registry/regfile/reg_input.h"

namespace registry::regfile {
namespace {

// The first reading only checks the text.
class CheckOnly : public RegHandler {
  public:
    int Key(const RegKey&, std::string&) override { return 0; }
    int Value(const RegValue&, std::string&) override { return 0; }
};

// Deletes `key` with everything below it.
int DeleteTree(const registry::Key& parent, std::string_view path) {
    registry::Key key;
    if (int rc = OpenKey(parent, path, key); rc != 0) return rc;
    std::vector<Subkey> subkeys;
    if (int rc = ListSubkeys(key, subkeys); rc != 0) return rc;
    for (const Subkey& subkey : subkeys) {
        if (int rc = DeleteTree(key, subkey.name); rc != 0) return rc;
    }
    return DeleteKey(parent, path);
}

class StoreHandler : public RegHandler {
  public:
    explicit StoreHandler(const registry::Key& store) : store_(store) {}

    int Key(const RegKey& key, std::string& what) override {
        registry::Key root(store_.backend(), RootPath(key.root));
        keyName_ = key.name;
        if (key.remove) {
            what = "deleting key '" + key.name + "'";
            int rc = DeleteTree(root, key.subkey);
            return rc == ENOENT ? 0 : rc;
        }
        what = "creating key '" + key.name + "'";
        return CreateKey(root, key.subkey, "", current_);
    }

    int Value(const RegValue& value, std::string& what) override {
        std::string name = value.name.empty() ? "@" : "'" + value.name + "'";
        if (value.remove) {
            what = "deleting value " + name + " of key '" + keyName_ + "'";
            int rc = DeleteValue(current_, value.name);
            return rc == ENOENT ? 0 : rc;
        }
        what = "setting value " + name + " of key '" + keyName_ + "'";
        return SetValue(current_, value.name, value.type, value.data);
    }

  private:
    registry::Key store_;
    registry::Key current_;
    std::string keyName_;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// `in` itself when it can be read again from its start, else a copy in a temporary file.
int Rewindable(FILE* in, std::unique_ptr<FILE, FileCloser>& copy, FILE*& out) {
    out = in;
    if (std::fseek(in, 0, SEEK_SET) == 0) return 0;
    copy.reset(std::tmpfile());
    if (!copy) return errno;
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        if (std::fwrite(block, 1, got, copy.get()) != got) return errno != 0 ? errno : EIO;
    }
    if (std::ferror(in)) return errno != 0 ? errno : EIO;
    if (std::fflush(copy.get()) != 0 || std::fseek(copy.get(), 0, SEEK_SET) != 0) return errno;
    out = copy.get();
    return 0;
}

}  // namespace

bool ImportRegFile(const Key& store, FILE* in, RegProblem& problem) {
    std::unique_ptr<FILE, FileCloser> copy;
    FILE* file = nullptr;
    if (int rc = Rewindable(in, copy, file); rc != 0) {
        problem = {0, "", rc, false};
        return false;
    }
    RegInput check(file, Encoding::Utf8);
    CheckOnly checker;
    if (!ReadRegFile(check, checker, problem)) return false;
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        problem = {0, "", errno, false};
        return false;
    }

    Transaction batch(store);
    if (batch.status() != 0) {
        problem = {0, "starting the changes", batch.status(), true};
        return false;
    }
    RegInput input(file, check.validUtf8() ? Encoding::Utf8 : Encoding::Windows1252);
    StoreHandler handler(store);
    if (!ReadRegFile(input, handler, problem)) return false;
    if (int rc = batch.Commit(); rc != 0) {
        problem = {0, "storing the changes", rc, true};
        return false;
    }
    return true;
}

}  // namespace registry::regfile
