#include "platform/dbengine/jet_database.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dbengine/backends.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_file.h"
#include "platform/dbengine/jet_messages.h"
#include "platform/dbengine/jet_recordset.h"

namespace dbengine {
namespace jet {
namespace {

// Kept here because JetError has no such number.
constexpr int32_t kErrNotSupported = 3251;

std::string_view Unbracketed(std::string_view name) {
    // Takes off one pair only: "[My Table]" becomes "My Table", while a lone "[" stays as it is.
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
        name = name.substr(1, name.size() - 2);
    }
    return name;
}

MdbCatalogEntry* FindEntry(MdbHandle* mdb, std::string_view name, int objectType) {
    name = Unbracketed(name);
    for (unsigned i = 0; mdb->catalog && i < mdb->catalog->len; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        // The lengths are compared first because strncasecmp looks at name.size() characters only;
        // without that, "Order" would match "Orders". The entry returned belongs to `mdb`'s
        // catalog.
        if (entry->object_type == objectType && std::strlen(entry->object_name) == name.size() &&
            strncasecmp(entry->object_name, name.data(), name.size()) == 0) {
            return entry;
        }
    }
    return nullptr;
}

// The library reads each catalog row's property record and takes the lengths inside it as they
// stand: the records are read here first, as the library reads them, and checked.
void CheckCatalogProperties(MdbHandle* mdb) {
    LibraryMessages messages;
    constexpr unsigned long kCatalogPage = 2;
    MdbCatalogEntry entry{};
    entry.mdb = mdb;
    entry.object_type = MDB_TABLE;
    entry.table_pg = kCatalogPage;
    std::snprintf(entry.object_name, sizeof entry.object_name, "MSysObjects");
    std::vector<char> bound(mdb->bind_size + 1);
    int boundLength = 0;
    MdbTableDef* table = nullptr;
    const char* fault = nullptr;
    long row = 0;
    // Unbounded in memory: the values are read, not parsed, and each is as long as its pages.
    const bool finished = messages.Run([&] {
        table = mdb_read_table(&entry);
        if (!table || !mdb_read_columns(table)) return;
        char column[] = "LvProp";
        const int number = mdb_bind_column_by_name(table, column, bound.data(), &boundLength);
        if (number <= 0) return;
        auto* properties = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, number - 1));
        mdb_rewind_table(table);
        while (!fault && mdb_fetch_row(table)) {
            ++row;
            if (boundLength <= 0) continue;
            size_t size = 0;
            void* bytes = mdb_ole_read_full(mdb, properties, &size);
            if (bytes) fault = PropertyRecordFault(static_cast<const unsigned char*>(bytes), size);
            free(bytes);
        }
    });
    if (!finished) messages.FailLooping("its catalog");
    if (table) mdb_free_tabledef(table);
    // What the library said while reading tells more than what it read.
    messages.FailIfAny("its catalog");
    if (fault) {
        Fail(kErrCannotOpenDatabase, "The database is damaged: row " + std::to_string(row) +
                                         " of its catalog (" + fault + ").");
    }
}

// Reads the catalog (of `objectType` objects); a loop or a complaint fails.
void ReadCatalog(MdbHandle* mdb, int objectType, LibraryMessages& messages) {
    bool read = false;
    if (!messages.RunBounded([&] { read = mdb_read_catalog(mdb, objectType) != nullptr; })) {
        messages.FailLooping("its catalog");
    }
    if (!read) {
        const std::string why = messages.Take();
        Fail(kErrCannotOpenDatabase,
             "The database's catalog cannot be read" + (why.empty() ? "" : " (" + why + ")") + ".");
    }
    // A complaint fails the call even when the library returned a catalog.
    messages.FailIfAny("its catalog");
}

// A handle of its own for one recordset, with the catalog of tables read.
Handle CloneWithCatalog(MdbHandle* mdb) {
    LibraryMessages messages;
    Handle clone(mdb_clone_handle(mdb));
    if (!clone) Fail(kErrCannotOpenDatabase, "The database cannot be read twice at once.");
    ReadCatalog(clone.get(), MDB_TABLE, messages);
    return clone;
}

// The table's definition with its columns (and indexes), read under `messages`; null when the
// library gives none.
MdbTableDef* ReadTable(MdbCatalogEntry* entry, bool indexes, LibraryMessages& messages) {
    MdbTableDef* table = nullptr;
    const bool finished = messages.RunBounded([&] {
        table = mdb_read_table(entry);
        // mdb_read_indices gives no useful result; what it read is in the table.
        if (table && mdb_read_columns(table) && indexes) mdb_read_indices(table);
    });
    if (!finished) {
        // Once the library counts as poisoned, the table is left allocated instead of being handed
        // back to it.
        if (table && !LibraryMessages::Poisoned()) mdb_free_tabledef(table);
        messages.FailLooping("the definition of '" + std::string(entry->object_name) + "'");
    }
    return table;
}

void ConditionColumns(const MdbSargNode* node, std::vector<const MdbColumn*>& out) {
    if (!node) return;
    if (node->col) out.push_back(node->col);
    ConditionColumns(node->left, out);
    ConditionColumns(node->right, out);
}

// The library tests a condition on the values it takes apart from a row, and reads a value
// the row lacks (a row older than its column, or a damaged one) through a null pointer: every
// row must hold each column the condition reads, as the library takes the row apart and
// finds the value by the column's number (past a deleted column, no value has it).
void CheckConditionColumns(MdbTableDef* table, const std::string& name) {
    std::vector<const MdbColumn*> wanted;
    ConditionColumns(table->sarg_tree, wanted);
    if (wanted.empty()) return;
    constexpr int kDeletedRow = 0x8000, kMovedRow = 0x4000, kOffsetMask = 0x1fff;
    MdbHandle* mdb = table->entry->mdb;
    std::vector<MdbField> fields(MDB_MAX_COLS + 1);
    unsigned long page = 0;
    int lackingRow = -1;
    const MdbColumn* lacking = nullptr;
    const auto lacks = [&](int start, size_t size) {
        const int count = mdb_crack_row(table, start, size, fields.data());
        for (const MdbColumn* column : wanted) {
            const auto end = fields.begin() + std::max(count, 0);
            const auto field = std::find_if(fields.begin(), end, [&](const MdbField& field) {
                return field.colnum == column->col_num;
            });
            if (field == end || !field->value) {
                lacking = column;
                return true;
            }
        }
        return false;
    };
    LibraryMessages messages;
    bool found = false;
    const bool finished = messages.Run([&] {
        mdb_rewind_table(table);
        while (!found && mdb_read_next_dpg(table)) {
            page = table->cur_phys_pg;
            const int rows = mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset);
            for (int row = 0; row < rows && !found; ++row) {
                lackingRow = row;
                const int entry =
                    mdb_get_int16(mdb->pg_buf, mdb->fmt->row_count_offset + 2 + 2 * row);
                int start = 0;
                size_t size = 0;
                if (entry & kDeletedRow || mdb_find_row(mdb, row, &start, &size) != 0) continue;
                if (!(entry & kMovedRow)) {
                    found = lacks(start, size);
                    continue;
                }
                // Taken apart where it moved to, as the library reads it.
                const long to = mdb_get_int32(mdb->pg_buf, entry & kOffsetMask);
                if (mdb_read_pg(mdb, static_cast<unsigned long>(to) >> 8) > 0 &&
                    mdb_find_row(mdb, static_cast<int>(to & 0xff), &start, &size) == 0) {
                    found = lacks(start, size);
                }
                mdb_read_pg(mdb, page);
            }
        }
    });
    if (!finished) messages.FailLooping("the rows of '" + name + "'");
    messages.FailIfAny("the rows of '" + name + "'");
    if (found) {
        // A table whose columns changed since the row was written is sound, but the library
        // cannot test it either: it finds nothing, or reads through a null pointer.
        Fail(kErrCannotOpenDatabase,
             "The database is damaged, or its table changed since row " +
                 std::to_string(lackingRow) + " of page " + std::to_string(page) +
                 " was written: the row holds no value the reader can find for the column '" +
                 lacking->name + "' that the condition of '" + name + "' reads.");
    }
}

// Checks the file's pages before the library reads a byte of it. Read, not mapped: a file
// that shrinks meanwhile must give a message, not a bus error.
void CheckPages(const std::string& name) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) {
        if (fd >= 0) close(fd);
        Fail(kErrFileNotFound, "Could not open file '" + name + "'.");
    }
    const std::string fault = PageStructureFault(
        static_cast<size_t>(info.st_size), [fd](size_t offset, size_t length, unsigned char* out) {
            // A short read counts as a failed one, which is how a file that shrinks meanwhile
            // shows up.
            return pread(fd, out, length, static_cast<off_t>(offset)) ==
                   static_cast<ssize_t>(length);
        });
    // Closed before Fail can throw.
    close(fd);
    if (!fault.empty()) {
        Fail(kErrCannotOpenDatabase, "The database '" + name + "' is damaged (" + fault + ").");
    }
}

}  // namespace

void FailReadOnly() {
    Fail(kErrReadOnly, "Cannot update. Database or object is read-only.");
}

JetDatabase::JetDatabase(Workspace& workspace, std::string fileName, Handle mdb)
    : Database(workspace, std::move(fileName), ""), mdb_(std::move(mdb)) {}

void JetDatabase::Execute(std::string_view, int32_t) {
    FailReadOnly();
}

MdbCatalogEntry* JetDatabase::Find(std::string_view name, int objectType) const {
    return FindEntry(mdb_.get(), name, objectType);
}

Lease JetDatabase::Borrow() {
    Lease lease;
    // The first borrower gets the database's own handle and marks it lent; while the mark stands,
    // others get a clone with a catalog of its own. The lease points into this object in the first
    // case, so it must not be used once the database is gone.
    if (!lent_) {
        lent_ = true;
        lease.lent = &lent_;
        lease.mdb = mdb_.get();
    } else {
        lease.own = CloneWithCatalog(mdb_.get());
        lease.mdb = lease.own.get();
    }
    return lease;
}

bool JetDatabase::IsStoredQuery(std::string_view name) {
    // The catalog of queries is read into a throwaway clone, so that mdb_ keeps the catalog of
    // tables that Find searches.
    Handle clone(mdb_clone_handle(mdb_.get()));
    LibraryMessages messages;
    // With no clone the answer is "no", and OpenRecordset goes on with the failure it already has.
    if (!clone) return false;
    ReadCatalog(clone.get(), MDB_QUERY, messages);
    return FindEntry(clone.get(), name, MDB_QUERY) != nullptr;
}

std::unique_ptr<Recordset> JetDatabase::OpenRecordset(std::string_view source, int32_t type,
                                                      int32_t options) {
    // The default dynaset with options 0 fails here with 3027; a snapshot, or a dynaset with
    // kReadOnly, passes.
    if (!OpensReadOnly(type, options)) FailReadOnly();
    std::string name(source);
    if (Find(source, MDB_TABLE)) {
        Lease lease = Borrow();
        LibraryMessages messages;
        // Looked up again because the lease may hold a clone, and the table must be read through
        // an entry of that same handle.
        MdbCatalogEntry* entry = FindEntry(lease.mdb, source, MDB_TABLE);
        MdbTableDef* table = entry ? ReadTable(entry, false, messages) : nullptr;
        const bool read = table && table->columns;
        const std::string why = messages.Take();
        // A definition that came with a complaint is refused too, and the table is freed before
        // the failure is thrown.
        if (!read || !why.empty()) {
            if (table) mdb_free_tabledef(table);
            Fail(kErrCannotOpenDatabase, "The definition of table '" + name + "' cannot be read" +
                                             (why.empty() ? "" : " (" + why + ")") + ".");
        }
        return std::make_unique<JetRecordset>(std::move(lease), table, std::move(name));
    }
    try {
        // No table has this name, so the text is tried as a statement; it also serves as the
        // recordset's name.
        return OpenSql(name, name);
    } catch (const EngineFailure& failure) {
        // Only a text the library could not take may have been a name.
        if (failure.number() != kErrSyntax && failure.number() != kErrTableNotFound) throw;
        // Asked only now: the catalog of queries costs as much as that of tables.
        if (IsStoredQuery(source)) {
            Fail(kErrNotSupported, "The stored query '" + name +
                                       "' cannot be run: this engine reads tables and SELECT "
                                       "statements of one table only.");
        }
        // One word is a name, not a statement the library could not parse.
        if (name.find_first_of(" \t\r\n") == std::string::npos) {
            Fail(kErrTableNotFound, "The table or query '" + name + "' cannot be found.");
        }
        // The text has blanks and is no stored query, so the failure from OpenSql, with the
        // library's reason, is the useful one.
        throw;
    }
}

std::unique_ptr<Recordset> JetDatabase::OpenSql(const std::string& sql, std::string name) {
    Lease lease = Borrow();
    MdbSQL* query = mdb_sql_init();
    // The query owns a clone and closes it; the database's own handle is only lent.
    query->mdb = lease.own ? lease.own.release() : lease.mdb;
    const auto end = [&] {
        if (lease.lent) query->mdb = nullptr;
        if (!LibraryMessages::Poisoned()) mdb_sql_exit(query);
    };
    LibraryMessages messages;
    bool ran = false;
    if (!messages.Run([&] { ran = mdb_sql_run_query(query, sql.c_str()) != nullptr; })) {
        end();
        messages.FailLooping("the table the query reads");
    }
    ran = ran && query->cur_table && !mdb_sql_has_error(query);
    std::string why = messages.Take();
    if (!ran) {
        if (why.empty()) why = mdb_sql_last_error(query);
        end();
        if (why.find("is not a table") != std::string::npos) {
            Fail(kErrTableNotFound, "The table or query cannot be found (" + why + ").");
        }
        Fail(kErrSyntax,
             "Syntax error in the SQL statement, or a form this engine cannot run (" + why + ").");
    }
    try {
        CheckConditionColumns(query->cur_table, name);
    } catch (...) {
        end();
        throw;
    }
    return std::make_unique<JetRecordset>(std::move(lease), query, std::move(name));
}

TableDef JetDatabase::GetTableDef(std::string_view name) {
    // Asked of the database's own catalog first, so a missing table does not cost a clone.
    if (!Find(name, MDB_TABLE)) Fail(kErrItemNotFound, "Item not found in this collection.");
    Lease lease = Borrow();
    MdbCatalogEntry* entry = FindEntry(lease.mdb, name, MDB_TABLE);
    if (!entry) Fail(kErrItemNotFound, "Item not found in this collection.");
    LibraryMessages messages;
    MdbTableDef* table = ReadTable(entry, true, messages);
    if (!table) {
        messages.FailIfAny("the definition of table '" + std::string(name) + "'");
        Fail(kErrItemNotFound, "Item not found in this collection.");
    }
    TableDef definition{entry->object_name, {}};
    // When the library gave no columns or no indexes, the definition goes back with its index list
    // empty.
    if (table->columns && table->indices) {
        for (unsigned i = 0; i < table->num_idxs; ++i) {
            auto* index = static_cast<MdbIndex*>(g_ptr_array_index(table->indices, i));
            if (index->index_type == 2) continue;  // the foreign side of a relationship
            Index out{index->name, index->index_type == 1, false, {}};
            // A primary index counts as unique even when its flag is not set.
            out.unique = out.primary || (index->flags & MDB_IDX_UNIQUE) != 0;
            for (unsigned k = 0; k < index->num_keys && k < MDB_MAX_IDX_COLS; ++k) {
                const int column = index->key_col_num[k];
                // Column numbers in a key start at 1, so number 1 is element 0 of the array; a
                // number outside the table is left out of the index.
                if (column < 1 || column > static_cast<int>(table->num_cols)) continue;
                out.fields.push_back(
                    static_cast<MdbColumn*>(g_ptr_array_index(table->columns, column - 1))->name);
            }
            definition.indexes.push_back(std::move(out));
        }
    }
    // Freed before FailIfAny, which throws when the library complained.
    mdb_free_tabledef(table);
    messages.FailIfAny("the definition of table '" + std::string(name) + "'");
    // Puts the primary index first and keeps the others in the order they were read.
    std::stable_partition(definition.indexes.begin(), definition.indexes.end(),
                          [](const Index& index) { return index.primary; });
    return definition;
}

bool JetDatabase::LoadQuery(std::string_view, StoredQuery&) {
    // So OpenQueryDef and DeleteQueryDef report 3265 for any name, while CreateQueryDef gets as
    // far as SaveQuery and fails as read-only.
    return false;  // the library cannot give a stored query's SQL
}

void JetDatabase::SaveQuery(const StoredQuery&, bool) {
    FailReadOnly();
}

void JetDatabase::RemoveQuery(std::string_view) {
    FailReadOnly();
}

std::vector<Parameter> JetDatabase::ParametersOf(std::string_view) {
    return {};
}

std::unique_ptr<Recordset> JetDatabase::OpenQuery(const QueryDef& query, int32_t type,
                                                  int32_t options) {
    if (!OpensReadOnly(type, options)) FailReadOnly();
    // The query's text goes straight to OpenSql, without the lookup as a table name that
    // OpenRecordset does first.
    return OpenSql(query.SQL(), query.Name());
}

void JetDatabase::ExecuteQuery(const QueryDef&, int32_t) {
    FailReadOnly();
}

}  // namespace jet

std::unique_ptr<Database> OpenJetDatabase(Workspace& workspace, std::string_view fileName) {
    std::string name(fileName);
    jet::CheckPages(name);
    jet::LibraryMessages messages;
    jet::Handle mdb(mdb_open(name.c_str(), MDB_NOFLAGS));  // opened for reading only
    if (!mdb) {
        const std::string why = messages.Take();
        Fail(kErrCannotOpenDatabase,
             "Cannot open database '" + name + "'" + (why.empty() ? "" : " (" + why + ")") + ".");
    }
    jet::CheckCatalogProperties(mdb.get());
    jet::ReadCatalog(mdb.get(), MDB_TABLE, messages);
    return std::make_unique<jet::JetDatabase>(workspace, std::move(name), std::move(mdb));
}

}  // namespace dbengine
