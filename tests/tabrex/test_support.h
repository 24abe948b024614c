#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/crc_exception.h"
#include "common/messages.h"
#include "common/options.h"
#include "resources/tabrex_catalogue.h"
#include "tabrex/settings/settings.h"

// Fresh settings, the tool's catalogue and an argument vector for the scanner.
class TabrexArgs {
  public:
    explicit TabrexArgs(std::vector<std::string> args) : storage_(std::move(args)) {
        UseCatalogue(TabrexCatalogue(), MessageStyle{0, 1024});
        Settings() = TransferSettings{};
        storage_.insert(storage_.begin(), "tabrex");
        for (std::string& arg : storage_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(storage_.size());
        SetArgs(&count_, pointers_.data());
    }

    const int& count() const { return count_; }
    char** argv() { return pointers_.data(); }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

// The number and message of what `action` raises; number 0 when it raises nothing.
template <class Action>
CRCException RaisedBy(Action action) {
    try {
        action();
    } catch (CRCException* error) {
        return *error;
    }
    return {};
}

// Collects what a writer puts on a stream.
class MemoryStream {
  public:
    MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
    ~MemoryStream() {
        fclose(file_);
        free(buffer_);
    }
    FILE* file() { return file_; }
    std::string text() {
        fflush(file_);
        return std::string(buffer_, size_);
    }

  private:
    char* buffer_ = nullptr;
    size_t size_ = 0;
    FILE* file_;
};
