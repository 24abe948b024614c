#pragma once

#include <cstdio>
#include <string>

// A one-line display of a download on a terminal: bytes so far, the share of the length when it
// is known, and the rate; redrawn at most four times a second and erased when it ends.
class Progress {
  public:
    // `expected` is the body's length, -1 when unknown. Draws nothing unless `shown`.
    Progress(FILE* terminal, bool shown, long expected);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Add(long bytes);

  private:
    void Draw(double now);

    FILE* terminal_;
    bool shown_;
    long expected_;
    long done_ = 0;
    double start_;
    double lastDrawn_;
    size_t drawnWidth_ = 0;
};
