#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The fields of one line as a row splitter leaves them. `isNull[i]` marks a field that holds
// no value at all (csv: nothing between the delimiters), as opposed to an empty text ("").
struct RowValues {
    std::vector<std::string> text;
    std::vector<char> isNull;
    // The line ended inside a quoted value: the row goes on in the next line.
    bool openQuote = false;

    size_t size() const { return text.size(); }
    bool Null(size_t i) const { return i < isNull.size() && isNull[i]; }

    void clear() {
        text.clear();
        isNull.clear();
        openQuote = false;
        used_ = 0;
    }
    // Starts a refill that reuses the strings of the previous row, so a row of the usual
    // shape allocates nothing: Next() hands out the next field, Finish() drops the rest.
    void Refill() {
        used_ = 0;
        openQuote = false;
    }
    std::string& Next(bool null) {
        if (used_ == text.size()) {
            text.emplace_back();
            isNull.push_back(null);
        } else {
            text[used_].clear();
            isNull[used_] = null;
        }
        return text[used_++];
    }
    void SetNull(bool null) { isNull[used_ - 1] = null; }
    void Finish() {
        text.resize(used_);
        isNull.resize(used_);
    }
    void Append(std::string value, bool null) {
        text.push_back(std::move(value));
        isNull.push_back(null);
        used_ = text.size();
    }

  private:
    size_t used_ = 0;
};
