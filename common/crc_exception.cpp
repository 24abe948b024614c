/*
 * Builds numbered error messages in one shared object, which each new error overwrites.
 */
#include "common/crc_exception.h"

#include <algorithm>
#include <exception>
#include <vector>

CRCException& LastError() {
    // Lives until the program ends, so whoever catches the pointer must not delete it.
    static CRCException error;
    return error;
}

std::string ErrorText(int32_t number, std::initializer_list<MessageArg> values) {
    const std::string prefix = "ERROR #" + std::to_string(number) + ": ";
    try {
        std::string text;
        if (!LoadMessage(number, text)) text = "Unknown Error.";
        const std::string pattern = prefix + text + "\n";
        size_t capacity = pattern.size() + 1024;
        const MessageStyle& style = CurrentMessageStyle();
        // FormatMessageText keeps one character less than the capacity, hence the + 1: a limit of
        // 255 gives capacity 256.
        if (style.formatLimit > 0) capacity = std::min(capacity, style.formatLimit + 1);
        std::vector<MessageArg> args(values);
        return FormatMessageText(pattern, args, capacity);
    } catch (const std::exception&) {
        return prefix + "Error reporting error.\n";
    }
}

CRCException* MakeErrorWith(int32_t number, std::initializer_list<MessageArg> values) {
    CRCException& error = LastError();
    error.number = number;
    // Clears the reason of an earlier error; MakeErrorBecause sets its own afterwards.
    error.reason.clear();
    error.message = ErrorText(number, values);
    return &error;
}
