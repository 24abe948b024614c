#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/registry/backend.h"
#include "platform/registry/hive/hive.h"
#include "platform/registry/hive/hive_format.h"
#include "platform/registry/hive/hive_reader.h"

namespace registry {
namespace {

// Fills `out` from the file; EBADMSG when it ends first.
int ReadExactly(int fd, char* out, size_t size) {
    for (size_t done = 0; done < size;) {
        ssize_t n = read(fd, out + done, size - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0) {
            return EBADMSG;
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// The base block and the bins of a hive file, read bin by bin: a header that claims more
// than the file holds is refused before it costs memory, and what follows the bins is never
// read.
int ReadHiveFile(int fd, std::string& bytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    bytes.resize(hive::kBaseBlockSize);
    if (int rc = ReadExactly(fd, bytes.data(), bytes.size()); rc != 0) return rc;
    uint64_t binsSize = hive::BinsSize(bytes);
    if (binsSize == 0 || binsSize > static_cast<uint64_t>(info.st_size) - bytes.size()) {
        return EBADMSG;
    }
    char header[hive::kBinHeaderSize];
    for (uint32_t at = 0; at < binsSize;) {
        if (int rc = ReadExactly(fd, header, sizeof header); rc != 0) return rc;
        uint32_t size = hive::BinSize({header, sizeof header}, at, binsSize - at);
        if (size == 0) return EBADMSG;
        if (at == 0) bytes.reserve(bytes.size() + binsSize);
        bytes.append(header, sizeof header);
        size_t rest = bytes.size();
        bytes.resize(rest + size - sizeof header);
        if (int rc = ReadExactly(fd, bytes.data() + rest, size - sizeof header); rc != 0) {
            return rc;
        }
        at += size;
    }
    return 0;
}

int ReadFile(const std::string& file, std::string& bytes) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int rc = ReadHiveFile(fd, bytes);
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
