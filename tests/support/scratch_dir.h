#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

// A temporary folder of a test's own, removed with everything in it when the test ends.
class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/quartet_test.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};
