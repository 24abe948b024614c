#include "platform/registry/regfile/reg_import.h"

#include <cerrno>
#include <deque>
#include <memory>
#include <vector>

#include "platform/registry/backend.h"
#include "platform/registry/regfile/reg_input.h"

namespace registry::regfile {
namespace {

// The first reading only checks the text.
class CheckOnly : public RegHandler {
  public:
    bool Key(const RegKey&, size_t, RegProblem&) override { return true; }
    bool Value(const RegValue&, size_t, RegProblem&) override { return true; }
};

// Applies what the file asks for. Writes may be sent ahead of their answers, so a failure can
// surface some writes after the one that failed: the last kWritesAhead writes are remembered
// with their lines, to blame the right one.
class StoreHandler : public RegHandler {
  public:
    StoreHandler(const registry::Key& store, const Transaction& batch)
        : store_(store), batch_(batch) {}

    bool Key(const RegKey& key, size_t line, RegProblem& problem) override {
        registry::Key root(store_.backend(), RootPath(key.root));
        keyName_ = key.name;
        if (key.remove) {
            what_ = "deleting key '" + key.name + "'";
            int rc = DeleteTree(root, key.subkey, line);
            return rc == 0 || Blame(rc, line, problem);
        }
        Wrote(line, "creating key '" + key.name + "'");
        int rc = CreateKey(root, key.subkey, "", current_);
        return rc == 0 || Blame(rc, line, problem);
    }

    bool Value(const RegValue& value, size_t line, RegProblem& problem) override {
        std::string name = value.name.empty() ? "@" : "'" + value.name + "'";
        int rc;
        if (value.remove) {
            // What is not there needs no deleting: asked first, since an answer sent ahead
            // could not tell that apart from a failure.
            what_ = "deleting value " + name + " of key '" + keyName_ + "'";
            registry::Value existing;
            rc = QueryValue(current_, value.name, existing);
            if (rc == ENOENT) return true;
            if (rc == 0) {
                Wrote(line, what_);
                rc = DeleteValue(current_, value.name);
            }
        } else {
            Wrote(line, "setting value " + name + " of key '" + keyName_ + "'");
            rc = SetValue(current_, value.name, value.type, value.data);
        }
        return rc == 0 || Blame(rc, line, problem);
    }

    // The problem for a failure of the store: the write that failed, when the store tells
    // which, else the call just made.
    bool Blame(int code, size_t line, RegProblem& problem) {
        problem = {line, what_, code, true};
        uint64_t failed = batch_.failedWrite();
        if (failed != 0 && failed <= writes_ && writes_ - failed < recent_.size()) {
            const Write& write = recent_[recent_.size() - 1 - (writes_ - failed)];
            problem.line = write.line;
            problem.cause = write.what;
        }
        return false;
    }

  private:
    struct Write {
        size_t line;
        std::string what;
    };

    void Wrote(size_t line, const std::string& what) {
        what_ = what;
        ++writes_;
        if (recent_.size() > kWritesAhead) recent_.pop_front();
        recent_.push_back({line, what});
    }

    // Deletes the key at `path` below `parent` with everything below it; a key that is not
    // there is no failure.
    int DeleteTree(const registry::Key& parent, std::string_view path, size_t line) {
        registry::Key key;
        int rc = OpenKey(parent, path, key);
        if (rc == ENOENT) return 0;
        if (rc != 0) return rc;
        std::vector<Subkey> subkeys;
        if (rc = ListSubkeys(key, subkeys); rc != 0) return rc;
        for (const Subkey& subkey : subkeys) {
            if (rc = DeleteTree(key, subkey.name, line); rc != 0) return rc;
        }
        Wrote(line, what_);
        return DeleteKey(parent, path);
    }

    registry::Key store_;
    const Transaction& batch_;
    registry::Key current_;
    std::string keyName_;
    std::string what_;
    uint64_t writes_ = 0;
    std::deque<Write> recent_;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// `in` itself when it can be read again from where it stands (`start`), else a copy in a
// temporary file.
int Rewindable(FILE* in, std::unique_ptr<FILE, FileCloser>& copy, FILE*& out, long& start) {
    out = in;
    start = std::ftell(in);
    if (start >= 0 && std::fseek(in, start, SEEK_SET) == 0) return 0;
    start = 0;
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
    long start = 0;
    if (int rc = Rewindable(in, copy, file, start); rc != 0) {
        problem = {0, "", rc, false};
        return false;
    }
    RegInput check(file, Encoding::Utf8);
    CheckOnly checker;
    if (!ReadRegFile(check, checker, problem)) return false;
    if (std::fseek(file, start, SEEK_SET) != 0) {
        problem = {0, "", errno, false};
        return false;
    }

    Transaction batch(store);
    if (batch.status() != 0) {
        problem = {0, "starting the changes", batch.status(), true};
        return false;
    }
    // A remote store takes the writes without a round trip each.
    batch.SendWritesAhead();
    RegInput input(file, check.validUtf8() ? Encoding::Utf8 : Encoding::Windows1252);
    StoreHandler handler(store, batch);
    if (!ReadRegFile(input, handler, problem)) return false;
    if (int rc = batch.Commit(); rc != 0) {
        handler.Blame(rc, 0, problem);
        if (batch.failedWrite() == 0) problem.cause = "storing the changes";
        return false;
    }
    return true;
}

}  // namespace registry::regfile
