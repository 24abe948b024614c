#include "tabrex/cat_section_reader.h"

#include <algorithm>
#include <vector>

#include "tabrex/formats/hooks.h"
#include "tabrex/settings.h"

namespace {

// Finds the delimiter in a byte stream fed one byte at a time. A failed partial match falls
// back to the longest prefix that still fits, so no occurrence is missed however the data
// before it overlaps the delimiter's own beginning.
class DelimiterMatcher {
  public:
    void Use(const std::string& delimiter) {
        if (delimiter == delimiter_) return;
        delimiter_ = delimiter;
        fallback_.assign(delimiter_.size(), 0);
        for (size_t i = 1, k = 0; i < delimiter_.size(); ++i) {
            while (k > 0 && delimiter_[i] != delimiter_[k]) k = fallback_[k - 1];
            if (delimiter_[i] == delimiter_[k]) ++k;
            fallback_[i] = k;
        }
    }
    // The matched length after `c`, from `matched` before it.
    size_t Advance(size_t matched, char c) const {
        while (matched > 0 && c != delimiter_[matched]) matched = fallback_[matched - 1];
        return c == delimiter_[matched] ? matched + 1 : 0;
    }
    size_t size() const { return delimiter_.size(); }
    // A delimiter that begins with a line feed counts the line feed as read at each line start.
    size_t AtLineStart(size_t matched) const {
        return matched == 0 && !delimiter_.empty() && delimiter_[0] == '\n' ? 1 : matched;
    }

  private:
    std::string delimiter_;
    std::vector<size_t> fallback_;
};

struct SectionState {
    DelimiterMatcher matcher;
    size_t matched = 0;  // delimiter bytes matched at the end of the last read
    bool atEnd = false;
};

SectionState& Section() {
    static SectionState state;
    return state;
}

// Reads bytes up to the delimiter, the row delimiter (when `stopAtRow`) or the end of the
// stream, into `text` unless it is null. Returns true when the delimiter ended it; `text` then
// holds what came before.
bool ReadUntilDelimiter(FILE* in, bool stopAtRow, char rowDelim, std::string* text) {
    SectionState& state = Section();
    state.matcher.Use(Settings().sectionDelim);
    size_t matched = state.matcher.AtLineStart(state.matched);
    state.matched = 0;
    int c;
    while ((c = getc_unlocked(in)) != EOF) {
        const char byte = static_cast<char>(c);
        if (text != nullptr) *text += byte;
        matched = state.matcher.Advance(matched, byte);
        if (matched == state.matcher.size()) {
            // Part of the delimiter may have been read by the previous call.
            if (text != nullptr) text->resize(text->size() - std::min(text->size(), matched));
            state.atEnd = true;
            return true;
        }
        if (stopAtRow && byte == rowDelim) {
            // A delimiter that goes on across the line end is matched on by the next call.
            state.matched = matched;
            return false;
        }
    }
    return false;
}

}  // namespace

void BeginSection() {
    Section().matched = 0;
    Section().atEnd = false;
}

bool AtSectionEnd() {
    return Section().atEnd;
}

bool ReadSectionLine(FILE* in, char rowDelim, std::string& line) {
    if (Section().atEnd) return false;
    if (Settings().sectionDelim.empty()) return ReadLineDefault(in, rowDelim, line);
    if (feof(in) || ferror(in)) return false;
    line.clear();
    if (ReadUntilDelimiter(in, true, rowDelim, &line)) return !line.empty();
    if (ferror(in)) return false;
    const size_t size = line.size();
    const bool delimited = size > 0 && line.back() == rowDelim && !feof(in);
    if (size >= 2 && line[size - 1] == '\n' && line[size - 2] == '\r') line.erase(size - 2, 1);
    if (delimited) line.pop_back();
    return true;
}

bool ReadSectionText(FILE* in, std::string& text) {
    SectionState& state = Section();
    if (state.atEnd) {
        state.atEnd = false;
        return false;
    }
    if (Settings().sectionDelim.empty()) return ReadAllDefault(in, text);
    if (feof(in) || ferror(in)) return false;
    text.clear();
    ReadUntilDelimiter(in, false, '\0', &text);
    return !ferror(in);
}

void SkipSection(FILE* in) {
    SectionState& state = Section();
    if (state.atEnd) {
        state.atEnd = false;
        return;
    }
    if (Settings().sectionDelim.empty()) {
        while (getc_unlocked(in) != EOF) {
        }
        return;
    }
    ReadUntilDelimiter(in, false, '\0', nullptr);
    state.atEnd = false;
}
