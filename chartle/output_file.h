#pragma once

#include <cstdio>
#include <string>

// The chart's output. A named regular file is written to a temporary file beside it and
// renamed into place by Commit, so that a failed run never creates or empties it. Standard
// output, and outputs that are no regular file (a device, a pipe), are written directly.
class OutputFile {
  public:
    // Raises error 2 when the output cannot be opened. A null path means standard output.
    explicit OutputFile(const char* path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    FILE* get() const { return file_; }

    // Closes the stream and puts the picture in place; raises error 2 when that fails.
    void Commit();

  private:
    const char* path_;
    FILE* file_ = nullptr;
    std::string target_;     // the file the rename replaces: the path, or what its link names
    std::string temporary_;  // empty when written directly
};
