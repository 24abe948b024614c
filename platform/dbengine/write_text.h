#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The statements a recordset compiles to store an added or edited row, with a "?" marker for
// each value, in column order. `quote` quotes a column name the backend's way.
namespace dbengine {

using NameQuoter = std::function<std::string(std::string_view)>;

// INSERT INTO table(a,b) VALUES (?,?) for the changed columns, with `rows` lists of markers;
// DEFAULT VALUES when none is.
std::string InsertText(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<bool>& changed, const NameQuoter& quote, size_t rows = 1);

// UPDATE table SET a=?,b=? WHERE condition, setting the changed columns.
std::string UpdateText(const std::string& table, const std::vector<std::string>& columns,
                       const std::vector<bool>& changed, const std::string& condition,
                       const NameQuoter& quote);

// k1=? AND k2=? for the key columns given by index.
std::string KeyCondition(const std::vector<std::string>& columns, const std::vector<int32_t>& keys,
                         const NameQuoter& quote);

}  // namespace dbengine
