#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// One line on standard error while rows move, when it is a terminal, no log file took the
// messages and the rows themselves do not come from or go to a terminal: rows so far, rows per
// second and, for an input file, the share read. Drawn after the first row and then at most
// four times a second; erased when the transfer ends.
class RowProgress {
  public:
    // `rows`: the stream the rows come from or go to; `input` when they come from it, for the
    // share read.
    RowProgress(FILE* rows, bool input);
    ~RowProgress();
    RowProgress(const RowProgress&) = delete;
    RowProgress& operator=(const RowProgress&) = delete;

    // Erases the line before a message; the next row draws it again.
    void Clear();

    void Row() {
        ++rows_;
        if (shown_ && (rows_ == 1 || rows_ % kRowsBetweenLooks == 0)) Look();
    }

  private:
    // Rows between two looks at the clock, so that a row costs next to nothing.
    static constexpr int64_t kRowsBetweenLooks = 64;

    void Look();

    bool shown_;
    FILE* input_;       // null for an output
    int64_t size_ = 0;  // of the input file; 0 when unknown
    int64_t rows_ = 0;
    double start_;
    double lastDrawn_ = 0;
    size_t drawnWidth_ = 0;
};
