#include "fuzz/support/fuzz_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

extern "C" __attribute__((weak)) void FuzzSetUp();

namespace {

std::vector<std::string>& ScratchDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

}  // namespace

// libFuzzer reads its flags after this: unless the command line says otherwise, standard
// output and error are discarded, and libFuzzer and the sanitizers write to a copy of
// standard error taken before (so a report made while the program has redirected its streams
// still shows).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char quiet[] = "-close_fd_mask=3";
    args.assign(*argv, *argv + *argc);
    bool given = false;
    for (char* arg : args) given = given || std::strncmp(arg, "-close_fd_mask=", 15) == 0;
    if (!given) args.push_back(quiet);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
    if (FuzzSetUp) FuzzSetUp();
    return 0;
}

// Leaks that are the libraries' own, named by library: the targets carry them, so that a run
// needs nothing from the environment.
extern "C" const char* __lsan_default_suppressions() {
    // libmdbsql leaks the values of every WHERE clause it parses.
    return "leak:libmdbsql.so\n";
}

std::string FuzzScratchDir(const std::string& name) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + name + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    if (ScratchDirs().empty()) {
        std::atexit([] {
            for (const std::string& dir : ScratchDirs()) std::filesystem::remove_all(dir);
        });
    }
    ScratchDirs().push_back(pattern);
    return pattern;
}
