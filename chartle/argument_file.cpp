#include "chartle/argument_file.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "common/crc_exception.h"
#include "common/options.h"

namespace {

constexpr size_t kBufferSize = 4097;  // the last character is always a terminator
constexpr int kLineLimit = 128;
constexpr int kMaxEntries = 128;
constexpr size_t kLastReadStart = 3968;
// Skipped lines take no room, so without a cap a device such as /dev/zero is read forever.
constexpr int kMaxLinesRead = 65536;

// An argument file's lines and its entries; option values point into the buffer, so both
// live until the end of the run.
struct ArgumentList {
    char buffer[kBufferSize] = {};
    std::vector<char*> entries;
    int count = 0;
};

std::deque<ArgumentList>& Lists() {
    static std::deque<ArgumentList> lists;
    return lists;
}

bool IsAlphanumeric(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

// A drive letter or a relative name begins with a letter or digit; "/" begins a full path.
bool LooksLikeFileName(const char* name) {
    return name != nullptr && (IsAlphanumeric(name[0]) || name[0] == '/');
}

void ReadLines(FILE* file, ArgumentList& list) {
    static char programName[] = "";
    list.entries.push_back(programName);
    size_t at = 2;
    int linesRead = 0;
    while (static_cast<int>(list.entries.size()) - 1 < kMaxEntries && at < kLastReadStart &&
           linesRead++ < kMaxLinesRead &&
           std::fgets(list.buffer + at, kLineLimit, file) != nullptr) {
        char* line = list.buffer + at;
        if (IsAlphanumeric(line[0])) {
            // A bare word is an option: "bar" stands for "/bar".
            --line;
            line[0] = '/';
        } else if (line[0] != '/' && line[0] != '-') {
            continue;  // blank lines, comments and punctuation
        }
        size_t length = std::strlen(line);
        while (length > 0 && std::isspace(static_cast<unsigned char>(line[length - 1]))) {
            --length;
        }
        line[length] = '\0';
        list.entries.push_back(line);
        // Leaves room for a terminator and a "/" before the next line.
        at = static_cast<size_t>(line + length - list.buffer) + 2;
    }
    list.count = static_cast<int>(list.entries.size());
    list.entries.push_back(nullptr);
}

}  // namespace

const char* TakeArgumentFileName() {
    const char* name = GetOption("arg*s", nullptr, nullptr);
    // A first positional argument that is no file name ("-") stays, to be refused as unknown.
    if (name == nullptr && FindArg(1) == 1 && LooksLikeFileName(PeekArg(1))) {
        name = TakeArg(1, nullptr);
    }
    return LooksLikeFileName(name) ? name : nullptr;
}

void RegisterArgumentFile(const char* name) {
    FILE* file = std::fopen(name, "r");
    if (file == nullptr) throw MakeError(17, name);
    ArgumentList& list = Lists().emplace_back();
    ReadLines(file, list);
    std::fclose(file);
    SetArgs(&list.count, list.entries.data(), KeywordMatch::BlankTolerant);
}

void ReleaseArgumentFiles() {
    Lists().clear();
}
