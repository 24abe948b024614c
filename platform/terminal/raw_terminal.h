#pragma once

#include <termios.h>

#include <string_view>

// The controlling terminal (/dev/tty) read key by key without echo, whatever standard input
// and output are. The terminal's settings come back when the object goes.
class RawTerminal {
  public:
    static constexpr int kTimedOut = -1;
    static constexpr int kEnd = -2;  // end of input, or the terminal went away

    RawTerminal() = default;
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal();

    // False when the process has no terminal.
    bool Open();
    void Write(std::string_view text);
    // The next byte typed, kTimedOut after `milliseconds` without one, or kEnd.
    int ReadKey(int milliseconds);

  private:
    int fd_ = -1;
    termios saved_{};
};
