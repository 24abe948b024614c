#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/registry/backend.h"
#include "platform/registry/hive/hive.h"
#include "platform/registry/hive/hive_reader.h"

namespace registry {
namespace {

int ReadFile(const std::string& file, std::string& bytes) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    int rc = fstat(fd, &info) == 0 ? 0 : errno;
    if (rc == 0 && !S_ISREG(info.st_mode)) rc = EINVAL;
    if (rc == 0) bytes.resize(static_cast<size_t>(info.st_size));
    for (size_t done = 0; rc == 0 && done < bytes.size();) {
        ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            bytes.resize(done);
        } else if (errno != EINTR) {
            rc = errno;
        }
    }
    close(fd);
    return rc;
}

// Creates each key of the hive below the target as it is read; the values go to the key
// met last.
class StoreVisitor : public hive::HiveVisitor {
  public:
    explicit StoreVisitor(const registry::Key& target) : target_(target) {}

    int Key(const std::vector<std::string>& path, std::string_view className) override {
        std::string relative;
        for (const std::string& name : path) {
            if (!relative.empty()) relative += '\\';
            relative += name;
        }
        bool created = false;
        if (int rc = CreateKey(target_, relative, className, current_, &created); rc != 0) {
            return rc;
        }
        return created ? 0 : SetKeyClass(current_, className);
    }

    int Value(std::string_view name, uint32_t type, std::string_view data) override {
        return SetValue(current_, name, type, data);
    }

  private:
    registry::Key target_;
    registry::Key current_;
};

}  // namespace

int LoadHive(const Key& key, const std::string& file) {
    if (!key.IsOpen()) return EBADF;
    if (key.backend()->KeepsHiveFilesElsewhere()) {
        return key.backend()->LoadHiveFile(SplitKeyPath(key.path()), file);
    }
    std::string bytes;
    if (int rc = ReadFile(file, bytes); rc != 0) return rc;
    Transaction batch(key);
    if (batch.status() != 0) return batch.status();
    StoreVisitor visitor(key);
    if (int rc = hive::ReadHive(bytes, visitor); rc != 0) return rc;
    return batch.Commit();
}

}  // namespace registry
