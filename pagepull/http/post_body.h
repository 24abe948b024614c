#pragma once

#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// POST data that cannot be measured (a pipe, a terminal, a device) is spooled to learn its
// size; beyond this much it is refused. A regular file is sent whatever its size.
constexpr long kMaxSpooledPostBytes = 256L << 20;

// The body of a POST with its exact size.
struct PostBody {
    FILE* file = nullptr;  // null for a GET
    File owned;
    long size = 0;
    long start = 0;
    std::string name;

    void Rewind() const { std::fseek(file, start, SEEK_SET); }
};

// Opens `source` (a file name, "$STDIN" in any case, or empty for none). Raises 43 when it
// cannot be read, 44 when spooled data passes the limit, 45 when the spool cannot be written.
PostBody OpenPostBody(const std::string& source);
