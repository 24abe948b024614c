/*
 * Turns the command line into one registry operation and its exit code. RunHivewand first settles
 * what needs no key path: serving the store to a remote caller, help and version, bad words, and
 * import. The rest is gathered into a Run, whose root handle comes from the local store or from a
 * remote machine, and Dispatch hands it to the function for its command. Save, load and export
 * work on a key alone, while set, delete and get have a key form and a value form, chosen by
 * Run.keyForm. Failures go through ReportError with a message number, and its result is passed up
 * as the exit code.
 */
#include "hivewand/driver.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/long_options.h"
#include "common/report_error.h"
#include "common/standard_stream.h"
#include "hivewand/dump.h"
#include "hivewand/key_path.h"
#include "hivewand/reg_commands.h"
#include "hivewand/usage.h"
#include "hivewand/value_text.h"
#include "platform/registry/hive/hive.h"
#include "platform/registry/registry.h"
#include "platform/registry/remote/registry_server.h"
#include "platform/registry/remote/remote_backend.h"
#include "platform/registry/sqlite_store.h"
#include "resources/hivewand_catalogue.h"

namespace {

constexpr int kVersion = 20;
constexpr char kServeRegistry[] = "--serve-registry";

enum class Command { Set, Delete, Get, Save, Load, Export, Import, Unknown };

// Tried in this order; "del", "sav", "loa", "exp" and "imp" only need their first three
// letters.
Command ParseCommand(std::string_view word) {
    // Only three letters are compared, in either case, so "DEL", "delete" and "delta" all mean
    // delete. The size test comes first because a string_view need not end in a null byte.
    auto startsWith = [&](const char* prefix) {
        return word.size() >= 3 && strncasecmp(word.data(), prefix, 3) == 0;
    };
    if (strcasecmp(std::string(word).c_str(), "set") == 0) return Command::Set;
    if (startsWith("del")) return Command::Delete;
    if (strcasecmp(std::string(word).c_str(), "get") == 0) return Command::Get;
    if (startsWith("sav")) return Command::Save;
    if (startsWith("loa")) return Command::Load;
    if (startsWith("exp")) return Command::Export;
    if (startsWith("imp")) return Command::Import;
    return Command::Unknown;
}

// All of `in`, up to the longest value text; 0, EOVERFLOW beyond it, or the read error.
int ReadAll(FILE* in, std::string& text) {
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) {
        // The room left is found by subtraction, which cannot wrap because text never grows past
        // the limit. With 100 bytes of room, a block of 100 is appended and one of 101 ends the
        // reading.
        if (got > kMaxValueText - text.size()) return EOVERFLOW;
        text.append(block, got);
    }
    return std::ferror(in) ? errno : 0;
}

struct Run {
    bool keyForm = false;
    std::string keyText;  // the key path as given
    std::string name;     // value form only
    // Absent and empty differ: in the value form, set with "" uses the empty text, while set with
    // no argument reads standard input.
    std::optional<std::string> extra;
    registry::Key root;
    // Which root the path named; only export needs it beside the open handle in root.
    registry::Root hive = registry::Root::LocalMachine;
    std::string subkey;
};

// The output of get: standard output, or the file named by the extra argument.
class Output {
  public:
    // When no file is opened, file_ stays null and stream() falls back to standard output.
    int Open(const std::optional<std::string>& file) {
        if (!file) return 0;
        if (NamesStandardStream(*file)) return 0;
        name_ = *file;
        file_ = std::fopen(file->c_str(), "w");
        return file_ ? 0 : ReportError(0, 9, *file);
    }
    FILE* stream() const { return file_ ? file_ : stdout; }
    // A write that failed is a failed run, not a short result.
    int Close() {
        // The flush forces buffered text out, and ferror also catches an earlier write that
        // failed, so callers need not check their own fwrite calls.
        bool failed = std::fflush(stream()) != 0 || std::ferror(stream());
        int code = errno;
        if (file_ && std::fclose(file_) != 0) failed = true;
        // Cleared so that the destructor does not close the file a second time.
        file_ = nullptr;
        return failed ? ReportError(code, 9, name_.empty() ? "-" : name_) : 0;
    }
    // Covers the early returns in GetCommand, which leave without calling Close.
    ~Output() {
        if (file_) std::fclose(file_);
    }

  private:
    FILE* file_ = nullptr;
    std::string name_;
};

int SetCommand(const Run& run) {
    if (run.keyForm) {
        FILE* in = stdin;
        if (run.extra && !NamesStandardStream(*run.extra)) {
            in = std::fopen(run.extra->c_str(), "r");
            if (in == nullptr) return ReportError(0, 10, *run.extra);
        }
        int rc = ReadDump(run.root, run.subkey, in);
        // Standard input belongs to the process; only a file opened above is closed here.
        if (in != stdin) std::fclose(in);
        return rc;
    }
    // The whole text first, so that input that fails leaves no new key behind.
    std::string text;
    // In the value form the extra argument is the value's text itself, not the name of a file.
    if (run.extra) {
        text = *run.extra;
    } else if (int rc = ReadAll(stdin, text); rc != 0) {
        return ReportError(rc, 16, run.name, run.subkey);
    }
    registry::Key key;
    if (int rc = registry::CreateKey(run.root, run.subkey, "", key); rc != 0) {
        return ReportError(rc, 3, run.subkey);
    }
    registry::Value existing;
    // The type of the value being replaced guides how the text is read; 0 stands for a value that
    // could not be queried.
    uint32_t type = registry::QueryValue(key, run.name, existing) == 0 ? existing.type : 0;
    ValueBytes value = ReadValueText(text, type);
    // A value that cannot be stored has never been reported; the run still ends with 0.
    registry::SetValue(key, run.name, value.type, value.data);
    return 0;
}

int DeleteCommand(const Run& run) {
    if (run.keyForm) {
        int rc = registry::DeleteKey(run.root, run.subkey);
        return rc == 0 ? 0 : ReportError(rc, 4, run.subkey);
    }
    // The key is opened, not created, so a key that cannot be opened gives message 5 and a value
    // that cannot be deleted gives message 6.
    registry::Key key;
    if (int rc = registry::OpenKey(run.root, run.subkey, key); rc != 0) {
        return ReportError(rc, 5, run.subkey);
    }
    int rc = registry::DeleteValue(key, run.name);
    return rc == 0 ? 0 : ReportError(rc, 6, run.name, run.subkey);
}

int GetCommand(const Run& run) {
    Output output;
    // Opened before the key, so an output file that cannot be written ends the command before the
    // store is touched.
    if (int rc = output.Open(run.extra); rc != 0) return rc;
    registry::Key key;
    if (int rc = registry::OpenKey(run.root, run.subkey, key); rc != 0) {
        return ReportError(rc, 5, run.subkey);
    }
    FILE* out = output.stream();
    if (run.keyForm) {
        // ReadDump passes over this line as long as the path holds no '[' or '=', because its scan
        // drops words that lead to neither.
        std::string header = ";hivewand " + run.keyText + "\n";
        std::fwrite(header.data(), 1, header.size(), out);
        // One state of the tree throughout, without keeping writers out.
        registry::Transaction snapshot(key, registry::Access::Read);
        // The empty path makes this key the base: its own values come first, with a key line only
        // if it has a class, and keys below are named relative to it. The dump can therefore be
        // read back under a different key.
        if (int rc = DumpKey(key, "", out); rc != 0) return ReportError(rc, 5, run.subkey);
    } else {
        registry::Value value;
        if (int rc = registry::QueryValue(key, run.name, value); rc != 0) {
            return ReportError(rc, 7, run.name, run.subkey);
        }
        std::string text = WriteValueText(value.type, value.data) + "\n";
        std::fwrite(text.data(), 1, text.size(), out);
    }
    return output.Close();
}

// Backup and restore privileges have no counterpart here: enabling them always succeeds.
int SaveOrLoadCommand(const Run& run, Command command) {
    if (!run.extra) return ReportError(0, 11);
    registry::Key key;
    if (int rc = registry::OpenKey(run.root, run.subkey, key); rc != 0) {
        return ReportError(rc, 5, run.subkey);
    }
    if (command == Command::Save) {
        int rc = registry::SaveHive(key, *run.extra);
        return rc == 0 ? 0 : ReportError(rc, 12, run.subkey);
    }
    int rc = registry::LoadHive(key, *run.extra);
    return rc == 0 ? 0 : ReportError(rc, 13, run.subkey);
}

int Dispatch(const Run& run, Command command) {
    switch (command) {
        case Command::Set:
            return SetCommand(run);
        case Command::Delete:
            return DeleteCommand(run);
        case Command::Get:
            return GetCommand(run);
        case Command::Save:
        case Command::Load:
            return SaveOrLoadCommand(run, command);
        case Command::Export:
            // Only the key form can arrive here without a file, as in "export key P"; it then gets
            // the usage text.
            if (!run.extra) break;
            return ExportRegCommand(run.root, run.hive, run.subkey, *run.extra);
        // RunHivewand returns before Dispatch for both of these.
        case Command::Import:
        case Command::Unknown:
            break;
    }
    return ReportUsage();
}

// The usage text after a line that says what was wrong.
int UsageAfter(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return ReportUsage();
}

// Memory that runs out ends the command with its own failure message.
int ReportOutOfMemory(const Run& run, Command command) {
    switch (command) {
        case Command::Set:
            return run.keyForm ? ReportError(ENOMEM, 3, run.subkey)
                               : ReportError(ENOMEM, 16, run.name, run.subkey);
        case Command::Delete:
            return run.keyForm ? ReportError(ENOMEM, 4, run.subkey)
                               : ReportError(ENOMEM, 6, run.name, run.subkey);
        case Command::Get:
            return run.keyForm ? ReportError(ENOMEM, 5, run.subkey)
                               : ReportError(ENOMEM, 7, run.name, run.subkey);
        case Command::Save:
            return ReportError(ENOMEM, 12, run.subkey);
        case Command::Export:
            return ReportError(ENOMEM, 5, run.subkey);
        // This is where load ends up; import reports its own shortage of memory in RunHivewand.
        default:
            return ReportError(ENOMEM, 13, run.subkey);
    }
}

// The far end of a remote key path: another machine's hivewand runs this over SSH. It reads
// requests from standard input alone; standard output carries nothing but the responses.
int ServeLocalStore() {
    int rc = registry::ServeRegistry(*registry::LocalStore(), STDIN_FILENO, STDOUT_FILENO);
    if (rc == 0) return 0;
    std::fprintf(stderr, "hivewand %s: %s\n", kServeRegistry, SystemMessageText(rc).c_str());
    return 1;
}

}  // namespace

int RunHivewand(int argc, char** argv) {
    UseCatalogue(HivewandCatalogue(), MessageStyle{.loadBuffer = 4096});
    std::vector<std::string> args(argv + 1, argv + argc);
    // Must come before the option test below, which would reject the word for its leading '-'.
    if (args.size() == 1 && args[0] == kServeRegistry) return ServeLocalStore();
    if (LongOption asked = FindLongOption(argc, argv, true); asked != LongOption::None) {
        std::string text;
        if (asked == LongOption::Help) {
            text = UsageText();
        } else {
            LoadMessage(kVersion, text);
            text += "\n";
        }
        std::fwrite(text.data(), 1, text.size(), stdout);
        return StandardOutputWritten() ? 0 : ReportError(errno, 9, "-");
    }
    if (!args.empty() && (args[0].starts_with('/') || args[0].starts_with('-'))) {
        // Only the second character counts, and only in lower case: both -v and /v report the
        // version.
        if (args[0].size() > 1 && args[0][1] == 'v') return ReportError(0, kVersion);
        return UsageAfter("Unknown option '" + args[0] + "'.");
    }
    // A mistyped command word is named before anything is opened.
    if (!args.empty() && ParseCommand(args[0]) == Command::Unknown) {
        return UsageAfter("Unknown command '" + args[0] + "'.");
    }
    // Import gets the whole argument list and runs before the count test, since it takes no key
    // path here.
    if (!args.empty() && ParseCommand(args[0]) == Command::Import) {
        try {
            return ImportRegCommand(args);
        } catch (const std::bad_alloc&) {
            // The last argument is the command word itself when nothing follows it; args is not
            // empty at this point.
            return ReportError(ENOMEM, 10, args.back());
        }
    }
    if (args.size() < 3) return ReportUsage();

    Run run;
    // "get key P F" gives keyText P and extra F; "get P N F" gives keyText P, name N and extra F.
    run.keyForm = strcasecmp(args[1].c_str(), "key") == 0;
    run.keyText = run.keyForm ? args[2] : args[1];
    if (!run.keyForm) run.name = args[2];
    if (args.size() > 3) run.extra = args[3];
    // The file of save, load and export is the third argument in the value form.
    if (!run.keyForm) {
        Command command = ParseCommand(args[0]);
        if (command == Command::Save || command == Command::Load || command == Command::Export) {
            // In "save P F" the word F also stays in name, which these three commands do not read.
            run.extra = args[2];
        }
    }

    KeyPath path = ParseKeyPath(run.keyText);
    run.subkey = path.subkey;
    run.hive = path.root;
    if (path.remote) {
        std::string detail;
        // The remote root lands in the same field as a local one, so the commands run alike on
        // both.
        if (registry::ConnectRegistry(path.machine, path.root, run.root, &detail) != 0) {
            int rc = ReportError(0, 8, path.machine);
            std::fwrite(detail.data(), 1, detail.size(), stderr);
            return rc;
        }
    } else if (int rc = registry::OpenRoot(path.root, run.root); rc != 0) {
        return ReportError(rc, 5, run.subkey);
    }

    Command command = ParseCommand(args[0]);
    try {
        return Dispatch(run, command);
    } catch (const std::bad_alloc&) {
        return ReportOutOfMemory(run, command);
    }
}
