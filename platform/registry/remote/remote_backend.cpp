#include "platform/registry/remote/remote_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/registry/remote/wire.h"

extern char** environ;

namespace registry {
namespace {

using wire::Op;

// BatchMode keeps ssh from asking for a password or passphrase, which a run without a person at
// hand could not answer.
constexpr char kDefaultShell[] = "ssh -o BatchMode=yes -o ConnectTimeout=20";
constexpr char kDefaultCommand[] = "hivewand";
// The leading blank belongs to the value, because this is appended directly to the remote
// command's text.
constexpr char kServeWord[] = " --serve-registry";

// A variable that is set but empty counts as unset and gives the fallback.
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// There is no quoting: a blank always separates words, and runs of blanks yield no empty ones, so
// " ssh  -p 22" becomes "ssh", "-p", "22". For the last word `end` is npos, which makes substr
// take the rest and the next search end the loop.
std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while ((start = text.find_first_not_of(" \t", start)) != std::string::npos) {
        size_t end = text.find_first_of(" \t", start);
        words.push_back(text.substr(start, end - start));
        start = end;
    }
    return words;
}

// A machine name goes to the connection command as an argument of its own; one that could be
// read as an option of that command, or that holds blanks or control bytes, is refused.
bool IsPlainMachineName(std::string_view machine) {
    if (machine.empty() || machine[0] == '-') return false;
    // The bytes are compared as unsigned, so those above 0x7f pass; as signed chars they would be
    // negative and be refused as control bytes. "pc7" passes, "pc 7" does not.
    for (unsigned char c : machine) {
        if (c <= ' ' || c == 0x7f) return false;
    }
    return true;
}

// Returns once every copy of the pipe's write end is closed, so it can wait as long as a process
// still holds one. A read error ends it early with the text gathered so far.
std::string ReadAll(int fd) {
    std::string text;
    char block[4096];
    ssize_t got;
    while ((got = read(fd, block, sizeof block)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(block, static_cast<size_t>(got));
    }
    return text;
}

// Joins the names into the form that the server takes apart again with SplitKeyPath. A path
// without names is sent as an empty string and arrives as no names.
void PutPath(wire::Writer& out, const Backend::Path& path) {
    std::string joined;
    for (std::string_view name : path) {
        if (!joined.empty()) joined += '\\';
        joined += name;
    }
    out.Str(joined);
}

// The order must match the server's PutValue. The strings are copied out of the response, so the
// value stays usable after the next call; on false it may be partly filled.
bool GetValue(wire::Reader& in, Value& value) {
    value.name = in.Str();
    value.type = in.U32();
    value.data = in.Str();
    return in.ok();
}

class RemoteBackend : public Backend {
  public:
    ~RemoteBackend() override { Disconnect(); }

    // Starts the connection command and exchanges the greeting.
    int Connect(std::string_view machine, std::string* detail) {
        std::vector<std::string> words = SplitAtBlanks(Setting("QUARTET_RSH", kDefaultShell));
        // A setting made of blanks alone is not empty, so it does not get the default, but it
        // leaves no command to run.
        if (words.empty()) return EINVAL;
        words.emplace_back(machine);
        // The command and its option form one argument, which ssh hands to the remote shell to
        // split. With the defaults and machine "pc7" the last two words are "pc7" and "hivewand
        // --serve-registry".
        words.push_back(Setting("QUARTET_REMOTE_COMMAND", kDefaultCommand) + kServeWord);
        if (int rc = Spawn(words); rc != 0) return rc;

        wire::Writer hello;
        hello.U8(static_cast<uint8_t>(Op::Hello));
        hello.Str(wire::kGreeting);
        std::string answer;
        int rc = wire::SendFrame(toServer_, hello.bytes());
        if (rc == 0) rc = wire::ReceiveFrame(fromServer_, answer);
        if (rc == 0) {
            wire::Reader in(answer);
            // Text that a login script prints ahead of the server is usually caught before this,
            // as a frame length: "Last" reads as 0x7473614c, which is over kMaxFrame, and
            // ReceiveFrame returns EPROTO.
            if (in.U32() != 0 || in.Str() != wire::kGreeting || !in.AtEnd()) rc = EPROTO;
        }
        if (rc != 0) {
            // Disconnect waits for the command to finish, so the error text is complete when it is
            // handed to the caller.
            std::string errors = Disconnect();
            if (detail) *detail = errors;
        }
        return rc;
    }

    int KeyExists(const Path& path) override { return Call(Op::KeyExists, path); }

    int CreateKey(const Path& path, std::string_view className, bool* created) override {
        if (ahead_ && created == nullptr) {
            return Ahead(Op::CreateKey, path, [&](wire::Writer& w) { w.Str(className); });
        }
        wire::Reader in("");
        int rc = Call(Op::CreateKey, path, &in, [&](wire::Writer& w) { w.Str(className); });
        bool wasCreated = in.U8() != 0;
        if (rc == 0 && created) *created = wasCreated;
        return rc == 0 && !in.ok() ? EPROTO : rc;
    }

    int DeleteKey(const Path& path) override {
        return ahead_ ? Ahead(Op::DeleteKey, path, {}) : Call(Op::DeleteKey, path);
    }

    int QueryValue(const Path& path, std::string_view name, Value& out) override {
        wire::Reader in("");
        int rc = Call(Op::QueryValue, path, &in, [&](wire::Writer& w) { w.Str(name); });
        if (rc != 0) return rc;
        return GetValue(in, out) ? 0 : EPROTO;
    }

    int SetValue(const Path& path, std::string_view name, uint32_t type,
                 std::string_view data) override {
        Arguments arguments = [&](wire::Writer& w) {
            w.Str(name);
            w.U32(type);
            w.Str(data);
        };
        return ahead_ ? Ahead(Op::SetValue, path, arguments)
                      : Call(Op::SetValue, path, nullptr, arguments);
    }

    int DeleteValue(const Path& path, std::string_view name) override {
        Arguments arguments = [&](wire::Writer& w) { w.Str(name); };
        return ahead_ ? Ahead(Op::DeleteValue, path, arguments)
                      : Call(Op::DeleteValue, path, nullptr, arguments);
    }

    int ListSubkeys(const Path& path, std::vector<Subkey>& out) override {
        wire::Reader in("");
        if (int rc = Call(Op::ListSubkeys, path, &in); rc != 0) return rc;
        out.clear();
        // Testing ok() on each pass stops a count larger than the data at the first failed read.
        // If the count says 1000 and two entries follow, the third read fails and the result is
        // EPROTO, with `out` already changed.
        for (uint32_t n = in.U32(); in.ok() && n > 0; --n) {
            Subkey subkey;
            subkey.name = in.Str();
            subkey.className = in.Str();
            out.push_back(std::move(subkey));
        }
        return in.ok() ? 0 : EPROTO;
    }

    int ListValues(const Path& path, std::vector<Value>& out) override {
        wire::Reader in("");
        if (int rc = Call(Op::ListValues, path, &in); rc != 0) return rc;
        out.clear();
        for (uint32_t n = in.U32(); in.ok() && n > 0; --n) {
            Value value;
            // Unlike the subkey loop, this adds an entry only when all of its fields were read.
            if (GetValue(in, value)) out.push_back(std::move(value));
        }
        return in.ok() ? 0 : EPROTO;
    }

    int QueryKeyInfo(const Path& path, KeyInfo& out) override {
        wire::Reader in("");
        if (int rc = Call(Op::QueryKeyInfo, path, &in); rc != 0) return rc;
        out.className = in.Str();
        out.subkeys = in.U32();
        out.values = in.U32();
        return in.ok() ? 0 : EPROTO;
    }

    int SetKeyClass(const Path& path, std::string_view className) override {
        Arguments arguments = [&](wire::Writer& w) { w.Str(className); };
        return ahead_ ? Ahead(Op::SetKeyClass, path, arguments)
                      : Call(Op::SetKeyClass, path, nullptr, arguments);
    }

    int Begin(Access access) override {
        written_ = 0;
        failedCode_ = 0;
        failedWrite_ = 0;
        return Call(Op::Begin, nullptr, nullptr,
                    [&](wire::Writer& w) { w.U8(access == Access::Read ? 0 : 1); });
    }
    int Commit() override {
        if (int rc = EndAhead(); rc != 0) {
            Call(Op::Rollback, nullptr);
            return rc;
        }
        return Call(Op::Commit, nullptr);
    }
    void Rollback() override {
        EndAhead();
        Call(Op::Rollback, nullptr);
    }

    void SendWritesAhead() override { ahead_ = true; }
    uint64_t FailedWrite() const override { return failedWrite_; }

    bool KeepsHiveFilesElsewhere() const override { return true; }
    int SaveHiveFile(const Path& path, const std::string& file) override {
        // The name is sent as given and used by the server's own hive code, so it names a file as
        // the server process sees it.
        return Call(Op::SaveHive, path, nullptr, [&](wire::Writer& w) { w.Str(file); });
    }
    int LoadHiveFile(const Path& path, const std::string& file) override {
        return Call(Op::LoadHive, path, nullptr, [&](wire::Writer& w) { w.Str(file); });
    }

  private:
    using Arguments = std::function<void(wire::Writer&)>;

    static std::string Request(Op op, const Path* path, const Arguments& putArguments) {
        wire::Writer request;
        request.U8(static_cast<uint8_t>(op));
        if (path) PutPath(request, *path);
        if (putArguments) putArguments(request);
        return request.bytes();
    }

    // One request and its response. `results`, when given, reads what follows the result code.
    // The answers to writes sent ahead are read first.
    int Call(Op op, const Path* path, wire::Reader* results = nullptr,
             const Arguments& putArguments = {}) {
        if (int rc = Settle(); rc != 0) return rc;
        if (pid_ < 0) return ECONNRESET;
        int rc = wire::SendFrame(toServer_, Request(op, path, putArguments));
        if (rc == 0) rc = wire::ReceiveFrame(fromServer_, response_);
        if (rc != 0) {
            // The connection is gone: every later call fails the same way, none waits.
            Disconnect();
            return rc;
        }
        wire::Reader in(response_);
        rc = static_cast<int>(in.U32());
        if (!in.ok()) return EPROTO;
        if (results) *results = in;
        return rc;
    }
    int Call(Op op, const Path& path, wire::Reader* results = nullptr,
             const Arguments& putArguments = {}) {
        return Call(op, &path, results, putArguments);
    }

    // A write sent without waiting for its answer; at most kWritesAhead are on their way.
    int Ahead(Op op, const Path& path, const Arguments& putArguments) {
        if (failedCode_ != 0) return failedCode_;
        if (pid_ < 0) return ECONNRESET;
        if (int rc = wire::SendFrame(toServer_, Request(op, &path, putArguments)); rc != 0) {
            Disconnect();
            return rc;
        }
        ++written_;
        ++pending_;
        if (pending_ > kWritesAhead) {
            if (int rc = ReadAnswer(); rc != 0) return rc;
        }
        return failedCode_;
    }

    // Reads the answer to the oldest write on its way; the first that failed is kept.
    int ReadAnswer() {
        if (int rc = wire::ReceiveFrame(fromServer_, response_); rc != 0) {
            pending_ = 0;
            Disconnect();
            return rc;
        }
        wire::Reader in(response_);
        auto result = static_cast<int>(in.U32());
        if (!in.ok()) result = EPROTO;
        uint64_t number = written_ - --pending_;
        if (result != 0 && failedCode_ == 0) {
            failedCode_ = result;
            failedWrite_ = number;
        }
        return 0;
    }

    // Every answer still on its way read; the connection's failure or the first write's.
    int Settle() {
        while (pending_ > 0) {
            if (int rc = ReadAnswer(); rc != 0) return rc;
        }
        return ahead_ ? failedCode_ : 0;
    }

    int EndAhead() {
        int rc = Settle();
        ahead_ = false;
        return rc;
    }

    int Spawn(const std::vector<std::string>& words) {
        // A server that goes away must end the run with a message, not a signal.
        signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        // Close-on-exec keeps the original pipe ends out of the child, while the copies made by
        // dup2 on 0, 1 and 2 stay open. Had the child inherited the write end of its own input,
        // closing toServer_ would never show it an end of input.
        if (pipe2(in, O_CLOEXEC) != 0) return errno;
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            int code = errno;
            close(in[0]);
            close(in[1]);
            return code;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv;
        // posix_spawnp wants pointers to non-const char. They point into `words`, which the caller
        // keeps alive through the call.
        for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        // The error comes back as the return value, not in errno. The command is looked up in
        // PATH.
        int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies of these ends. If the parent kept the write ends open, its
        // reads would not see the end of input when the child exits.
        close(in[0]);
        close(out[1]);
        close(err[1]);
        if (rc != 0) {
            close(in[1]);
            close(out[0]);
            close(err[0]);
            return rc;
        }
        pid_ = pid;
        toServer_ = in[1];
        fromServer_ = out[0];
        errors_ = err[0];
        return 0;
    }

    // Ends the session and the connection command; returns what it wrote to standard error.
    std::string Disconnect() {
        if (pid_ < 0) return {};
        // The order matters. Closing the pipes gives the command its end of input so that it can
        // finish, and reading its error text before waiting keeps it from blocking on a full pipe
        // while this side waits for its exit.
        close(toServer_);
        close(fromServer_);
        std::string errors = ReadAll(errors_);
        close(errors_);
        int status;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Makes a second Disconnect, such as the destructor's after a failed Connect, return at
        // once.
        pid_ = -1;
        return errors;
    }

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    int errors_ = -1;
    std::string response_;
    // Writes sent ahead in this transaction, those whose answers are still on their way, and
    // the first that failed.
    bool ahead_ = false;
    uint64_t written_ = 0;
    uint64_t pending_ = 0;
    int failedCode_ = 0;
    uint64_t failedWrite_ = 0;
};

}  // namespace

int ConnectRemoteStore(std::string_view machine, std::shared_ptr<Backend>& out,
                       std::string* detail) {
    if (!IsPlainMachineName(machine)) return EINVAL;
    auto backend = std::make_shared<RemoteBackend>();
    // On failure `out` is not touched, and the backend is destroyed on return.
    if (int rc = backend->Connect(machine, detail); rc != 0) return rc;
    out = backend;
    return 0;
}

int ConnectRegistry(std::string_view machine, Root root, Key& out, std::string* detail) {
    out = Key();
    std::shared_ptr<Backend> store;
    if (int rc = ConnectRemoteStore(machine, store, detail); rc != 0) return rc;
    out = Key(std::move(store), RootPath(root));
    return 0;
}

}  // namespace registry
