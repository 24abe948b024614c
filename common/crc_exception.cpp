#include "common/crc_exception.h"

#include <algorithm>
#include <exception>
#include <vector>

CRCException& LastError() {
    static CRCException error;
    return error;
}

CRCException* MakeErrorWith(int32_t number, std::initializer_list<MessageArg> values) {
    CRCException& error = LastError();
    error.number = number;
    error.reason.clear();
    const std::string prefix = "ERROR #" + std::to_string(number) + ": ";
    try {
        std::string text;
        if (!LoadMessage(number, text)) text = "Unknown Error.";
        const std::string pattern = prefix + text + "\n";
        size_t capacity = pattern.size() + 1024;
        const MessageStyle& style = CurrentMessageStyle();
        if (style.formatLimit > 0) capacity = std::min(capacity, style.formatLimit + 1);
        std::vector<MessageArg> args(values);
        error.message = FormatMessageText(pattern, args, capacity);
    } catch (const std::exception&) {
        error.message = prefix + "Error reporting error.\n";
    }
    return &error;
}
