#pragma once

// Running OpenSSL's command-line tool as a peer, in a scratch directory of the test's own,
// plus the few DER pieces the tests build and read.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/pagepull/ssl/hex.h"
#include "tests/support/scratch_dir.h"

// Runs a shell command in dir and returns its exit status; its output is shown on failure.
inline int RunIn(const ScratchDir& dir, const std::string& command) {
    std::string full = "cd '" + dir.path() + "' && (" + command + ") >output.txt 2>&1";
    int status = std::system(full.c_str());
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) {
        std::system(("cat '" + dir.path() + "/output.txt' >&2").c_str());
    }
    return code;
}

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// DER element with a definite length.
inline Bytes Der(uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    size_t n = content.size();
    if (n < 0x80) {
        out.push_back(uint8_t(n));
    } else {
        Bytes length;
        for (; n > 0; n >>= 8) length.insert(length.begin(), uint8_t(n));
        out.push_back(uint8_t(0x80 | length.size()));
        out.insert(out.end(), length.begin(), length.end());
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

// INTEGER from unsigned big-endian bytes.
inline Bytes DerInteger(Bytes value) {
    while (value.size() > 1 && value[0] == 0) value.erase(value.begin());
    if (value.empty() || value[0] & 0x80) value.insert(value.begin(), 0);
    return Der(0x02, value);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Splits the content of a constructed element into its members' (tag, content) pairs.
struct DerItem {
    uint8_t tag;
    Bytes content;
    Bytes whole;  // header included
};

inline std::vector<DerItem> DerMembers(const Bytes& der) {
    std::vector<DerItem> items;
    size_t i = 0;
    while (i + 2 <= der.size()) {
        size_t start = i;
        uint8_t tag = der[i++];
        size_t length = der[i++];
        if (length & 0x80) {
            int count = length & 0x7F;
            length = 0;
            while (count-- > 0 && i < der.size()) length = (length << 8) | der[i++];
        }
        if (i + length > der.size()) break;
        items.push_back({tag, Bytes(der.begin() + i, der.begin() + i + length),
                         Bytes(der.begin() + start, der.begin() + i + length)});
        i += length;
    }
    return items;
}

inline Bytes StripLeadingZeros(Bytes value) {
    while (!value.empty() && value[0] == 0) value.erase(value.begin());
    return value;
}
