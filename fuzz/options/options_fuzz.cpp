// Splits the input at NUL bytes into an argument vector and runs lookups of every kind over it,
// in both keyword-match variants.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/options.h"

// Each variant gets its own null-terminated argv, SetArgs runs before the lookups that depend on
// it, and afterwards the entry at argc must still be null.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> storage{"prog"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            storage.push_back(current);
            current.clear();
        } else {
            current += static_cast<char>(data[i]);
        }
    }
    // The last piece is kept even when empty: no input at all gives "prog" and one empty argument.
    storage.push_back(current);
    for (KeywordMatch match : {KeywordMatch::Strict, KeywordMatch::BlankTolerant}) {
        std::vector<char*> argv;
        // The pointers handed out are writable, so a copy keeps one pass's edits from the next.
        std::vector<std::string> copy = storage;
        for (std::string& arg : copy) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(copy.size());
        SetArgs(&argc, argv.data(), match);
        GetOption("p*assword", "d", "n");
        GetOption("no*rmal", nullptr, nullptr);
        GetBoolOption("q*uiet", 2);
        GetOption("post", "", nullptr);
        FindArg(2);
        TakeArg(1, nullptr);
        if (argv[argc] != nullptr) __builtin_trap();
    }
    return 0;
}
