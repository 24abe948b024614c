/*
 * Counts the bytes passed to Add and, when shown, redraws one terminal line over itself with a
 * carriage return. The width last drawn tells both the next drawing and the destructor how much to
 * cover.
 */
#include "pagepull/http/progress.h"

#include <time.h>

namespace {

constexpr double kRedrawSeconds = 0.25;

// The monotonic clock keeps the rate right when the system time is changed.
double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// 1536 becomes "1.5 KiB"; plain bytes have no decimals, and sizes past TiB stay in TiB.
std::string Size(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    int unit = 0;
    while (bytes >= 1024 && unit < 4) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

}  // namespace

Progress::Progress(FILE* terminal, bool shown, long expected)
    : terminal_(terminal), shown_(shown), expected_(expected), start_(Now()), lastDrawn_(start_) {}

Progress::~Progress() {
    if (drawnWidth_ == 0) return;
    std::fprintf(terminal_, "\r%*s\r", static_cast<int>(drawnWidth_), "");
    std::fflush(terminal_);
}

void Progress::Add(long bytes) {
    done_ += bytes;
    if (!shown_) return;
    double now = Now();
    // Since lastDrawn_ begins at start_, a quarter second passes before the first drawing, which
    // also keeps Draw from dividing by zero.
    if (now - lastDrawn_ >= kRedrawSeconds) Draw(now);
}

void Progress::Draw(double now) {
    lastDrawn_ = now;
    std::string line = Size(static_cast<double>(done_));
    if (expected_ > 0) {
        line += " of " + Size(static_cast<double>(expected_)) + " (" +
                std::to_string(done_ * 100 / expected_) + "%)";
    }
    line += " at " + Size(static_cast<double>(done_) / (now - start_)) + "/s";
    size_t width = line.size();
    // Blanks cover the tail of a longer earlier line, so drawnWidth_ never shrinks.
    if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
    std::fprintf(terminal_, "\r%s", line.c_str());
    std::fflush(terminal_);
    drawnWidth_ = line.size();
}
