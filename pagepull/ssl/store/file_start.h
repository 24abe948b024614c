#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Reads at most capacity bytes from the start of the file at path into out. false when the
// file cannot be opened or read.
inline bool readFileStart(const std::string& path, uint8_t* out, size_t capacity, size_t* length) {
    *length = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (*length < capacity) {
        ssize_t got = ::read(fd, out + *length, capacity - *length);
        if (got < 0) {
            ::close(fd);
            return false;
        }
        if (got == 0) break;
        *length += size_t(got);
    }
    ::close(fd);
    return true;
}
