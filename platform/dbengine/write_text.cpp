/*
 * Builds SQL text for storing a row, with a marker in place of each value so that the caller binds
 * them separately. Markers follow the order of the columns, and in an UPDATE those of SET come
 * before those of the condition, which UpdateText takes ready made in the form KeyCondition gives.
 */
#include "platform/dbengine/write_text.h"

namespace dbengine {

std::string InsertText(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<bool>& changed, const NameQuoter& quote, size_t rows) {
    std::string names, markers;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i]) continue;
        if (!names.empty()) {
            names += ',';
            markers += ',';
        }
        names += quote(columns[i]);
        markers += '?';
    }
    if (names.empty()) return "INSERT INTO " + table + " DEFAULT VALUES";
    std::string text = "INSERT INTO " + table + "(" + names + ") VALUES (" + markers + ")";
    // The text already holds one list, so rows of 0 and 1 give the same statement and 3 appends
    // two more.
    for (size_t row = 1; row < rows; ++row) text += ",(" + markers + ")";
    return text;
}

std::string UpdateText(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<bool>& changed, const std::string& condition,
                       const NameQuoter& quote) {
    std::string sets;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (!changed[i]) continue;
        if (!sets.empty()) sets += ',';
        sets += quote(columns[i]) + "=?";
    }
    return "UPDATE " + table + " SET " + sets + " WHERE " + condition;
}

std::string KeyCondition(const std::vector<std::string>& columns, const std::vector<int32_t>& keys,
                         const NameQuoter& quote) {
    std::string where;
    // Markers follow the order of keys, not of columns, and each key must be a valid index.
    for (int32_t k : keys) {
        if (!where.empty()) where += " AND ";
        where += quote(columns[k]) + "=?";
    }
    return where;
}

}  // namespace dbengine
