/*
 * Turns a POST source into a file whose remaining size is known before the request head is
 * written. A regular file, including one redirected to standard input, is used in place; anything
 * else is first copied to a spool. Only files opened here are put in `owned`, so standard input is
 * not closed with the body.
 */
#include "pagepull/http/post_body.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/crc_exception.h"
#include "platform/paths/quartet_home.h"

namespace {

// Short writes continue with the remainder and interrupted ones are repeated. On false, errno is
// still that of the failed write, for the caller's message.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// Copies `input` to an unlinked file in the temporary folder, so the size sent is the size
// read; nothing is left behind however the run ends.
File Spool(FILE* input, const std::string& source, long& size) {
    std::string folder;
    int error = TemporaryFolder(folder);
    std::string path = folder + "/pagepull-post-XXXXXX";
    int fd = error == 0 ? mkstemp(path.data()) : -1;
    if (fd < 0) throw MakeError(45, source, folder, std::strerror(error != 0 ? error : errno));
    unlink(path.c_str());
    File spool(fdopen(fd, "w+b"));
    if (!spool) {
        // Saved first, since close() may change errno.
        error = errno;
        close(fd);
        throw MakeError(45, source, folder, std::strerror(error));
    }
    char block[1 << 16];
    size = 0;
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, input)) > 0) {
        // Comparing with the room left avoids a sum that could overflow. Exactly
        // kMaxSpooledPostBytes is accepted; one byte more raises 44.
        if (static_cast<long>(got) > kMaxSpooledPostBytes - size) {
            throw MakeError(44, source, kMaxSpooledPostBytes);
        }
        if (!WriteAll(fd, block, got)) throw MakeError(45, source, folder, std::strerror(errno));
        size += static_cast<long>(got);
    }
    if (std::ferror(input)) throw MakeError(43, source);
    return spool;
}

}  // namespace

PostBody OpenPostBody(const std::string& source) {
    PostBody body;
    if (source.empty()) return body;
    body.name = source;
    FILE* input = stdin;
    if (strcasecmp(source.c_str(), "$STDIN") != 0) {
        body.owned.reset(std::fopen(source.c_str(), "rb"));
        if (!body.owned) throw MakeError(43, source);
        input = body.owned.get();
    }
    struct stat info {};
    if (fstat(fileno(input), &info) != 0 || S_ISDIR(info.st_mode)) throw MakeError(43, source);
    // Standard input may already be partly read: a 1000-byte file at position 200 gives start 200
    // and size 800. A position of -1 sends the source to the spool.
    long position = S_ISREG(info.st_mode) ? std::ftell(input) : -1;
    if (position >= 0) {
        body.file = input;
        body.start = position;
        body.size = static_cast<long>(info.st_size) - position;
        if (body.size < 0) body.size = 0;
        return body;
    }
    // The source is read to its end before this assignment closes it. Writing left the offset at
    // the end of the spool, hence the rewind before anyone reads.
    body.owned = Spool(input, source, body.size);
    body.file = body.owned.get();
    body.Rewind();
    return body;
}
