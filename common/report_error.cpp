/*
 * Loads a catalogue text by number, fills in its placeholders and writes it to standard error,
 * with a second line for a system code. Standard exceptions raised while the text is made are
 * replaced by a fixed text, so the caller still gets its number back.
 */
#include "common/report_error.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr size_t kReportBuffer = 4096;

}  // namespace

std::string SystemMessageText(int systemCode) {
    char buffer[512];
    // The GNU strerror_r returns a pointer that may or may not be the buffer.
    std::string text = strerror_r(systemCode, buffer, sizeof buffer);
    // glibc makes up such a text for codes it does not know; returning nothing leaves "()" on the
    // second line.
    if (text.starts_with("Unknown error")) return "";
    std::string joined;
    for (char c : text) {
        if (c != '\n' && c != '\r') joined += c;
    }
    if (joined.starts_with(" ")) joined.erase(0, 1);
    return joined;
}

int ReportErrorWith(int systemCode, int32_t number, std::initializer_list<MessageArg> values) {
    std::string text;
    try {
        std::string pattern;
        // A missing text takes the same path as a failure in formatting.
        if (!LoadMessage(number, pattern)) throw std::exception();
        if (pattern.size() >= kReportBuffer) pattern.resize(kReportBuffer - 1);
        std::vector<MessageArg> args(values);
        text = FormatMessageText(pattern, args, kReportBuffer);
    } catch (const std::exception&) {
        text = "Unknown Error";
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    if (systemCode != 0) {
        std::string line = "         (" + SystemMessageText(systemCode) + ")\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    return number;
}
