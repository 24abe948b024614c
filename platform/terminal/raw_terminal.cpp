/*
 * Switches the terminal to raw input in Open, passes bytes through Write and ReadKey, and restores
 * the saved settings on destruction.
 */
#include "platform/terminal/raw_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

RawTerminal::~RawTerminal() {
    if (fd_ < 0) return;
    // TCSAFLUSH also drops unread keys, so they do not reach the next program.
    tcsetattr(fd_, TCSAFLUSH, &saved_);
    ::close(fd_);
}

bool RawTerminal::Open() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return false;
    if (tcgetattr(fd_, &saved_) != 0) {
        ::close(fd_);
        // Keeps the destructor from restoring settings that were never read.
        fd_ = -1;
        return false;
    }
    termios raw = saved_;
    // Keys arrive one by one and unechoed; Ctrl-C arrives as a key instead of a signal.
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    // Without ICRNL, Enter arrives as 13 instead of 10; without IXON, Ctrl-S and Ctrl-Q arrive as
    // keys.
    raw.c_iflag &= ~(IXON | ICRNL | INLCR);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd_, TCSAFLUSH, &raw);
    return true;
}

void RawTerminal::Write(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(fd_, text.data(), text.size());
        // A signal only repeats the write; short writes continue with the rest.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<size_t>(written));
    }
}

int RawTerminal::ReadKey(int milliseconds) {
    pollfd entry{fd_, POLLIN, 0};
    for (;;) {
        int ready = poll(&entry, 1, milliseconds);
        if (ready == 0) return kTimedOut;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kEnd;
        }
        unsigned char key = 0;
        ssize_t got = ::read(fd_, &key, 1);
        if (got == 1) return key;
        if (got < 0 && errno == EINTR) continue;
        return kEnd;
    }
}
