#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dbengine/database.h"
#include "platform/dbengine/jet_messages.h"
#include "platform/dbengine/mdb.h"

// The Jet backend: a Jet or ACE database file read through the mdbtools library. It only
// reads: every write, and every recordset that could write, fails as the engine fails on a
// read-only database, before the library is asked for anything.
namespace dbengine::jet {

struct HandleCloser {
    void operator()(MdbHandle* mdb) const {
        if (!LibraryMessages::Poisoned()) mdb_close(mdb);
    }
};
using Handle = std::unique_ptr<MdbHandle, HandleCloser>;

// The handle a recordset reads through: the database's own while no other recordset uses it
// (it holds the catalog already), else a clone of its own.
struct Lease {
    Handle own;            // the clone; null when the database's handle is lent
    bool* lent = nullptr;  // set while the database's handle is lent
    MdbHandle* mdb = nullptr;

    Lease() = default;
    Lease(Lease&& other) noexcept
        : own(std::move(other.own)), lent(std::exchange(other.lent, nullptr)), mdb(other.mdb) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() {
        if (lent) *lent = false;
    }
};

// The read-only failure (3027).
[[noreturn]] void FailReadOnly();

class JetDatabase : public Database {
  public:
    JetDatabase(Workspace& workspace, std::string fileName, Handle mdb);

    char IdentifierQuote() const override { return ' '; }
    void Execute(std::string_view sql, int32_t options) override;
    int64_t RecordsAffected() const override { return 0; }
    std::unique_ptr<Recordset> OpenRecordset(std::string_view source, int32_t type,
                                             int32_t options) override;
    TableDef GetTableDef(std::string_view name) override;

  protected:
    bool LoadQuery(std::string_view name, StoredQuery& out) override;
    void SaveQuery(const StoredQuery& query, bool create) override;
    void RemoveQuery(std::string_view name) override;
    std::vector<Parameter> ParametersOf(std::string_view sql) override;
    std::unique_ptr<Recordset> OpenQuery(const QueryDef& query, int32_t type,
                                         int32_t options) override;
    void ExecuteQuery(const QueryDef& query, int32_t options) override;

    // Nothing is written, so a transaction has nothing to keep or undo.
    void BeginTransaction() override {}
    void CommitTransaction() override {}
    void RollbackTransaction() override {}

  private:
    // The catalog entry of a user table or stored query named `name` (brackets allowed,
    // ASCII case ignored); null for none.
    MdbCatalogEntry* Find(std::string_view name, int objectType) const;
    std::unique_ptr<Recordset> OpenSql(const std::string& sql, std::string name);
    Lease Borrow();
    // Whether `name` is a stored query (which the library cannot run).
    bool IsStoredQuery(std::string_view name);

    Handle mdb_;
    bool lent_ = false;
};

}  // namespace dbengine::jet
