/*
 * Keeps one process-wide catalogue and style, looks texts up in them by number and fills in
 * placeholders. UseCatalogue sets both globals and LoadMessage reads them. FormatMessageText
 * touches neither: its caller hands it the pattern, the values and the limit.
 */
#include "common/messages.h"

#include <algorithm>

namespace {

Catalogue g_catalogue;
MessageStyle g_style;

}  // namespace

void UseCatalogue(Catalogue catalogue, MessageStyle style) {
    g_catalogue = catalogue;
    g_style = style;
}

const MessageStyle& CurrentMessageStyle() {
    return g_style;
}

bool LoadMessage(int32_t number, std::string& text) {
    const char* found = FindCatalogueText(g_catalogue, number);
    if (found == nullptr) return false;
    text.assign(found);
    // Leaves room for a terminating null: with loadBuffer 2048, a text of 2048 characters is cut
    // to 2047. A loadBuffer of 0 turns the cut off.
    if (g_style.loadBuffer > 0 && text.size() >= g_style.loadBuffer) {
        text.resize(g_style.loadBuffer - 1);
    }
    return true;
}

std::string MessageArg::Text() const {
    return isNumber_ ? std::to_string(number_) : std::string(text_);
}

std::string FormatMessageText(std::string_view pattern, std::span<const MessageArg> values,
                              size_t capacity) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '%') {
            std::string_view rest = pattern.substr(i + 1);
            size_t length = 0;
            if (rest.starts_with("%")) {
                out += '%';
                length = 1;
            } else if (rest.starts_with("s") || rest.starts_with("d")) {
                length = 1;
            } else if (rest.starts_with("ld")) {
                length = 2;
            }
            if (length > 0) {
                // The letter does not have to fit the value's type. "%s of %d" with the single
                // value 3 gives "3 of ", and surplus values are ignored.
                if (rest[0] != '%' && next < values.size()) out += values[next++].Text();
                i += length;
                continue;
            }
        }
        out += c;
    }
    if (capacity > 0 && out.size() >= capacity) out.resize(capacity - 1);
    return out;
}
