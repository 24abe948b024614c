/*
 * Keeps a one-line row counter current on standard error, redrawing it in place with carriage
 * returns. The constructor decides once whether the line may be shown and whether a share read can
 * be given; Look then draws it, held back by a monotonic clock that changes to the system time
 * cannot disturb. The width last drawn ties Look and Clear together, as it says how much has to be
 * blanked.
 */
#include "tabrex/row_progress.h"

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "tabrex/settings/settings.h"

namespace {

constexpr double kRedrawSeconds = 0.25;

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

RowProgress::RowProgress(FILE* rows, bool input)
    : shown_(Settings().log == stderr && isatty(STDERR_FILENO) == 1 && isatty(fileno(rows)) == 0),
      input_(input ? rows : nullptr),
      start_(Now()) {
    struct stat info;
    // A pipe or device has no usable size, so size_ stays 0 and Look leaves the share out.
    if (shown_ && input_ != nullptr && fstat(fileno(input_), &info) == 0 && S_ISREG(info.st_mode)) {
        size_ = info.st_size;
    }
}

RowProgress::~RowProgress() {
    Clear();
}

void RowProgress::Clear() {
    if (drawnWidth_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnWidth_), "");
    std::fflush(stderr);
    drawnWidth_ = 0;
    // With the time zeroed, the interval no longer holds back the next look.
    lastDrawn_ = 0;
}

void RowProgress::Look() {
    const double now = Now();
    if (rows_ != 1 && now - lastDrawn_ < kRedrawSeconds) return;
    lastDrawn_ = now;
    char text[96];
    const double seconds = now - start_;
    int length = std::snprintf(text, sizeof text, "%lld %s, %.0f rows/s",
                               static_cast<long long>(rows_), rows_ == 1 ? "row" : "rows",
                               seconds > 0 ? static_cast<double>(rows_) / seconds : 0.0);
    if (size_ > 0) {
        const long at = std::ftell(input_);
        if (at >= 0) {
            length += std::snprintf(text + length, sizeof text - length, ", %lld%% read",
                                    static_cast<long long>(at * 100 / size_));
        }
    }
    std::string line(text, static_cast<size_t>(length));
    // Blanks cover the tail of a longer line drawn before.
    if (line.size() < drawnWidth_) line.append(drawnWidth_ - line.size(), ' ');
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawnWidth_ = line.size();
}
