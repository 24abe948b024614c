#include "hivewand/reg_commands.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "common/report_error.h"
#include "common/standard_stream.h"
#include "hivewand/key_path.h"
#include "hivewand/usage.h"
#include "platform/registry/backend.h"
#include "platform/registry/regfile/reg_import.h"
#include "platform/registry/regfile/reg_roots.h"
#include "platform/registry/regfile/reg_writer.h"
#include "platform/registry/remote/remote_backend.h"

namespace {

constexpr int kFileProblem = 17;
constexpr int kApplyProblem = 18;

// The line after a message that says what went wrong, as the system's text is printed.
void CauseLine(const std::string& cause) {
    std::string line = "         (" + cause + ")\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

int ReportImportProblem(const std::string& file, const registry::regfile::RegProblem& problem) {
    if (!problem.applying) {
        if (problem.code != 0) return ReportError(problem.code, 10, file);
        int rc = ReportError(0, kFileProblem, file, static_cast<long>(problem.line));
        CauseLine(problem.cause);
        return rc;
    }
    int rc = ReportError(0, kApplyProblem, file);
    std::string cause = problem.cause + ": " + SystemMessageText(problem.code);
    if (problem.line != 0) cause = "line " + std::to_string(problem.line) + ": " + cause;
    CauseLine(cause);
    return rc;
}

// "\\A\\B" for the key at `subkey` below `root`, each name as the store keeps it (the command
// line may spell it in another case), as regedit writes them.
std::string StoredPath(const registry::Key& root, const std::string& subkey) {
    std::string path;
    registry::Key key = root;
    for (std::string_view part : registry::SplitKeyPath(subkey)) {
        std::string name(part);
        std::vector<registry::Subkey> subkeys;
        if (registry::ListSubkeys(key, subkeys) == 0) {
            for (const registry::Subkey& below : subkeys) {
                if (strcasecmp(below.name.c_str(), name.c_str()) == 0) name = below.name;
            }
        }
        registry::Key next;
        registry::OpenKey(key, name, next);
        key = next;
        path += "\\" + name;
    }
    return path;
}

}  // namespace

int ExportRegCommand(const registry::Key& root, registry::Root hive, const std::string& subkey,
                     const std::string& file) {
    registry::Key key;
    if (int rc = registry::OpenKey(root, subkey, key); rc != 0) {
        return ReportError(rc, 5, subkey);
    }
    std::string name = registry::regfile::RegRootName(hive) + StoredPath(root, subkey);
    FILE* out = stdout;
    bool regularFile = false;
    if (!NamesStandardStream(file)) {
        struct stat info;
        regularFile = stat(file.c_str(), &info) != 0 || S_ISREG(info.st_mode);
        out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) return ReportError(errno, 9, file);
    }
    registry::regfile::ExportFailure failure;
    int rc;
    {
        // One state of the tree throughout, without keeping writers out.
        registry::Transaction snapshot(key, registry::Access::Read);
        rc = registry::regfile::ExportRegFile(key, name, out, failure);
    }
    if (rc == 0 && (std::fflush(out) != 0 || std::ferror(out))) {
        rc = failure.code = errno != 0 ? errno : EIO;
    }
    if (out != stdout && std::fclose(out) != 0 && rc == 0) rc = failure.code = errno;
    if (rc == 0) return 0;
    // A file cut short is no export: it goes; a device or a pipe the path names stays.
    if (regularFile) unlink(file.c_str());
    if (!failure.key.empty()) return ReportError(failure.code, 5, failure.key);
    return ReportError(failure.code, 9, file);
}

int ImportRegCommand(const std::vector<std::string>& args) {
    if (args.size() < 2 || args.size() > 3) return ReportUsage();
    const std::string& file = args.back();
    registry::Key store;
    if (args.size() == 3) {
        // Only a machine comes before the file: the file names its own keys.
        KeyPath path = ParseKeyPath(args[1]);
        if (!path.remote || !path.subkey.empty()) return ReportUsage();
        std::string detail;
        if (registry::ConnectRegistry(path.machine, path.root, store, &detail) != 0) {
            int rc = ReportError(0, 8, path.machine);
            std::fwrite(detail.data(), 1, detail.size(), stderr);
            return rc;
        }
    } else if (int rc = registry::OpenRoot(registry::Root::LocalMachine, store); rc != 0) {
        return ReportError(rc, 10, file);
    }
    FILE* in = stdin;
    if (!NamesStandardStream(file)) {
        in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return ReportError(errno, 10, file);
    }
    registry::regfile::RegProblem problem;
    bool applied = registry::regfile::ImportRegFile(store, in, problem);
    if (in != stdin) std::fclose(in);
    return applied ? 0 : ReportImportProblem(file, problem);
}
