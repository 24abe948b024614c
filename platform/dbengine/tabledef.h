#pragma once

#include <string>
#include <vector>

// A table's definition as far as callers need it: its indexes, the primary one first.
namespace dbengine {

struct Index {
    std::string name;
    bool primary = false;
    bool unique = false;              // also set for the primary index
    std::vector<std::string> fields;  // in the index's order
};

struct TableDef {
    std::string name;  // as the database spells it
    std::vector<Index> indexes;
};

// The index that tells rows apart: the primary key, else the first unique index; null for none.
inline const Index* RowKey(const TableDef& table) {
    const Index* key = nullptr;
    for (const Index& index : table.indexes) {
        if (index.primary) return &index;
        if (index.unique && !key) key = &index;
    }
    return key;
}

}  // namespace dbengine
