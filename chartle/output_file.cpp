#include "chartle/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "common/crc_exception.h"

namespace {

bool IsOtherThanRegularFile(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode);
}

// The mode a plain create would give: the existing file's, or 0666 less the umask.
mode_t ModeFor(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) return info.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// A link is followed: the picture replaces the file it names, and the link stays a link.
std::string RenameTarget(const char* path) {
    struct stat info;
    if (lstat(path, &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

}  // namespace

OutputFile::OutputFile(const char* path) : path_(path) {
    if (path == nullptr) {
        file_ = stdout;
        return;
    }
    if (IsOtherThanRegularFile(path)) {
        file_ = std::fopen(path, "wb");
        if (file_ == nullptr) throw MakeError(2, path);
        return;
    }
    // A file the user may not write stays refused, although the rename could replace it.
    if (access(path, F_OK) == 0 && access(path, W_OK) != 0) throw MakeError(2, path);
    target_ = RenameTarget(path);
    std::string pattern = target_ + ".XXXXXX";
    int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) throw MakeError(2, path);
    temporary_ = pattern;
    file_ = fdopen(descriptor, "wb+");
    if (file_ == nullptr || fchmod(descriptor, ModeFor(path)) != 0) {
        if (file_ == nullptr) close(descriptor);
        unlink(temporary_.c_str());
        throw MakeError(2, path);
    }
}

OutputFile::~OutputFile() {
    if (file_ != nullptr && file_ != stdout) std::fclose(file_);
    if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::Commit() {
    if (file_ == stdout) return;
    FILE* file = file_;
    file_ = nullptr;
    bool written = std::fclose(file) == 0;
    if (!written || (!temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0)) {
        throw MakeError(2, path_);
    }
    temporary_.clear();
}
