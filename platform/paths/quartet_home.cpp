/*
 * Works out the folders for state and temporary files from the environment and the effective user,
 * and creates them on demand. QuartetHome only computes a path; the other two build on it and
 * report errno codes.
 */
#include "platform/paths/quartet_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsSet(const char* value) {
    return value != nullptr && value[0] != '\0';
}

int MakeDirectories(const std::string& path, mode_t mode) {
    // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then the whole path once
    // no slash is left.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    struct stat info;
    // EEXIST also comes back for a plain file, so the final path must prove to be a directory.
    if (stat(path.c_str(), &info) != 0) return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

}  // namespace

std::string QuartetHome() {
    if (const char* home = std::getenv("QUARTET_HOME"); IsSet(home)) return home;
    if (geteuid() == 0) return "/var/lib/quartet";
    if (const char* data = std::getenv("XDG_DATA_HOME"); IsSet(data)) {
        return std::string(data) + "/quartet";
    }
    const char* home = std::getenv("HOME");
    return std::string(IsSet(home) ? home : ".") + "/.local/share/quartet";
}

int EnsureQuartetHome() {
    bool shared = std::getenv("QUARTET_HOME") == nullptr && geteuid() == 0;
    return MakeDirectories(QuartetHome(), shared ? 0755 : 0700);
}

int TemporaryFolder(std::string& folder) {
    if (const char* tmp = std::getenv("TMPDIR"); IsSet(tmp)) {
        // Taken as it stands, neither created nor checked.
        folder = tmp;
        return 0;
    }
    folder = QuartetHome() + "/tmp";
    int error = EnsureQuartetHome();
    if (error == 0 && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) error = errno;
    return error;
}
