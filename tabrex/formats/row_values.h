#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The fields of one line as a row splitter leaves them. `isNull[i]` marks a field that holds
// no value at all (csv: nothing between the delimiters), as opposed to an empty text ("").
struct RowValues {
    std::vector<std::string> text;
    std::vector<char> isNull;

    size_t size() const { return text.size(); }
    bool Null(size_t i) const { return i < isNull.size() && isNull[i]; }

    void clear() {
        text.clear();
        isNull.clear();
    }
    void Append(std::string value, bool null) {
        text.push_back(std::move(value));
        isNull.push_back(null);
    }
};
