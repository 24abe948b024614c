#include "tabrex/cat_section_reader.h"

#include <algorithm>
#include <vector>

#include "tabrex/formats/hooks.h"
#include "tabrex/settings/settings.h"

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
    size_t AtLineStart() const { return !delimiter_.empty() && delimiter_[0] == '\n' ? 1 : 0; }

  private:
    std::string delimiter_;
    std::vector<size_t> fallback_;
};

struct SectionState {
    DelimiterMatcher matcher;
    bool atEnd = false;
    // Bytes read beyond a line end to see whether a delimiter went on across it; they come
    // before the rest of the stream for every reader of the CAT input.
    std::string ahead;
    size_t aheadPos = 0;
};

SectionState& Section() {
    static SectionState state;
    return state;
}

int NextByte(FILE* in) {
    SectionState& state = Section();
    if (state.aheadPos < state.ahead.size()) {
        return static_cast<unsigned char>(state.ahead[state.aheadPos++]);
    }
    return getc_unlocked(in);
}

bool HasAhead() {
    return Section().aheadPos < Section().ahead.size();
}

// `bytes` are read again before what is still ahead.
void PutBack(std::string_view bytes) {
    SectionState& state = Section();
    state.ahead = std::string(bytes) + state.ahead.substr(state.aheadPos);
    state.aheadPos = 0;
}

// Reads up to the delimiter or the end of the stream into `text` unless it is null. Returns
// true when the delimiter ended it; `text` then holds what came before.
bool ReadUntilDelimiter(FILE* in, std::string* text) {
    SectionState& state = Section();
    state.matcher.Use(Settings().sectionDelim);
    size_t matched = state.matcher.AtLineStart();
    int c;
    while ((c = NextByte(in)) != EOF) {
        const char byte = static_cast<char>(c);
        if (text != nullptr) {
            *text += byte;
            CheckTextSize(text->size());
        }
        matched = state.matcher.Advance(matched, byte);
        if (matched == state.matcher.size()) {
            if (text != nullptr) text->resize(text->size() - std::min(text->size(), matched));
            state.atEnd = true;
            return true;
        }
    }
    return false;
}

}  // namespace

void BeginSection() {
    Section().atEnd = false;
}

void BeginCatInput() {
    SectionState& state = Section();
    state.atEnd = false;
    state.ahead.clear();
    state.aheadPos = 0;
}

bool AtSectionEnd() {
    return Section().atEnd;
}

bool ReadLineAhead(FILE* in, char rowDelim, std::string& line) {
    if (!HasAhead()) return ReadLineDefault(in, rowDelim, line);
    line.clear();
    int c;
    while ((c = NextByte(in)) != EOF) {
        line += static_cast<char>(c);
        CheckLineSize(line.size() - 1);
        if (c == static_cast<unsigned char>(rowDelim)) {
            EndLine(line, true);
            return true;
        }
    }
    EndLine(line, false);
    return !ferror(in);
}

bool ReadSectionLine(FILE* in, char rowDelim, std::string& line) {
    SectionState& state = Section();
    if (state.atEnd) return false;
    if (Settings().sectionDelim.empty()) return ReadLineAhead(in, rowDelim, line);
    if (!HasAhead() && (feof(in) || ferror(in))) return false;
    state.matcher.Use(Settings().sectionDelim);
    line.clear();
    // `matched` may count a line feed before the line; the live match then starts at -1.
    size_t matched = state.matcher.AtLineStart();
    size_t rowEnd = std::string::npos;
    const auto endsLine = [&](size_t at) {
        PutBack(std::string_view(line).substr(at + 1));
        line.resize(at + 1);
        EndLine(line, true);
        return true;
    };
    int c;
    while ((c = NextByte(in)) != EOF) {
        const char byte = static_cast<char>(c);
        line += byte;
        matched = state.matcher.Advance(matched, byte);
        const size_t read = line.size();
        if (matched == state.matcher.size()) {
            const size_t start = read - std::min(read, matched);
            if (rowEnd != std::string::npos && rowEnd < start) return endsLine(rowEnd);
            state.atEnd = true;
            if (rowEnd == start) {
                // The delimiter begins with the line's own end.
                line.resize(start + 1);
                EndLine(line, true);
                return !line.empty();
            }
            line.resize(start);
            if (line.empty()) return false;
            // Cut by the delimiter: a line without an end of its own.
            Reading().lineEnd.clear();
            ++Reading().linesRead;
            return true;
        }
        if (rowEnd == std::string::npos && byte == rowDelim) rowEnd = read - 1;
        // Bytes after the line end, or that may still be the delimiter, are not the line's.
        CheckLineSize(rowEnd != std::string::npos ? rowEnd : read - std::min(read, matched));
        // A line end stands once no delimiter that began at or before it can still go on.
        if (rowEnd != std::string::npos &&
            (matched == 0 || (matched <= read && read - matched > rowEnd))) {
            return endsLine(rowEnd);
        }
    }
    if (rowEnd != std::string::npos) return endsLine(rowEnd);
    EndLine(line, false);
    return !ferror(in);
}

bool ReadSectionText(FILE* in, std::string& text) {
    SectionState& state = Section();
    if (state.atEnd) {
        state.atEnd = false;
        return false;
    }
    if (!HasAhead() && (feof(in) || ferror(in))) return false;
    text.clear();
    if (Settings().sectionDelim.empty()) {
        int c;
        while ((c = NextByte(in)) != EOF) {
            text += static_cast<char>(c);
            CheckTextSize(text.size());
        }
    } else {
        ReadUntilDelimiter(in, &text);
    }
    return !ferror(in);
}

void SkipSection(FILE* in) {
    SectionState& state = Section();
    if (state.atEnd) {
        state.atEnd = false;
        return;
    }
    if (Settings().sectionDelim.empty()) {
        while (NextByte(in) != EOF) {
        }
        return;
    }
    ReadUntilDelimiter(in, nullptr);
    state.atEnd = false;
}
