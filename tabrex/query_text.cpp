/*
 * Text helpers for queries: shortening one for an error message, finding its table name and
 * splitting a list into single queries. They scan characters and do not parse SQL, so comments and
 * nested queries get no special treatment.
 */
#include "tabrex/query_text.h"

#include <algorithm>
#include <cctype>

#include "tabrex/formats/escapes.h"

namespace {

bool IsSpace(char c) {
    // The cast is needed because isspace is undefined for negative char values.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::string ShortenForMessage(std::string query) {
    if (query.size() <= 32) return query;
    // A long query with no white space from position 29 on is kept whole and still gets the dots.
    size_t cut = 29;
    while (cut < query.size() && !IsSpace(query[cut])) ++cut;
    query.resize(cut);
    query += "...";
    return query;
}

std::string TableNameOf(std::string_view query) {
    // Only the first 1024 characters are searched; a " from " beyond them counts as absent.
    std::string copy(query.substr(0, 1024));
    std::transform(copy.begin(), copy.end(), copy.begin(), [](char c) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    });
    const size_t from = copy.find(" from ");
    if (from == std::string::npos) return std::string(query);
    size_t start = from + 6;
    while (start < copy.size() && IsSpace(copy[start])) ++start;
    size_t end;
    if (start < copy.size() && copy[start] == '[') {
        // Searching for the bracket keeps names with spaces whole, as in "[order details]".
        end = copy.find(']', start);
        end = end == std::string::npos ? copy.size() : end + 1;
    } else {
        end = copy.find(' ', start);
        if (end == std::string::npos) end = copy.size();
    }
    while (end > start && IsSpace(copy[end - 1])) --end;
    return copy.substr(start, end - start);
}

std::vector<std::string> SplitQueryList(std::string_view text) {
    std::vector<std::string> queries;
    const auto take = [&](size_t start, size_t end) {
        // Decoding waits until after the split, so the scan still sees the backslash in "\;".
        queries.push_back(DecodeEscapes(text.substr(start, end - start), '\0', '\0', '\\'));
    };
    size_t start = 0;
    // Holds the character that ends the current quoted part, or zero outside one. Thus "'a;b';c"
    // gives two queries.
    char closing = '\0';
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;  // the next character is data
        } else if (closing != '\0') {
            if (c == closing) closing = '\0';
        } else if (c == '\'' || c == '"') {
            closing = c;
        } else if (c == '[') {
            closing = ']';
        } else if (c == ';') {
            take(start, i);
            start = i + 1;
        }
    }
    const std::string_view rest = text.substr(start);
    const bool blank = rest.find_first_not_of(" \t\r\n") == std::string_view::npos;
    // A text without ";" is taken even when blank, so the result has at least one entry.
    if (queries.empty() || !blank) take(start, text.size());
    return queries;
}
