#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/database.h"

namespace dbengine {

// The default workspace: opens databases and holds the one explicit transaction level, which
// covers every database it opened, also those opened after BeginTrans.
class Workspace {
  public:
    Workspace() = default;
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // A database file when `connect` is empty: SQLite (opened read-write, never created), or
    // Jet or ACE (by its header; read-only);
    // otherwise the connect string: "ODBC;..." goes to unixODBC, any other kind fails as an
    // installable driver not found (3170). Not a file: 3024; not a database: 3343.
    std::unique_ptr<Database> OpenDatabase(std::string_view name, bool exclusive = false,
                                           bool readOnly = false, std::string_view connect = "");

    // A PostgreSQL server named by a libpq connection URI (IsServerUri); `user` and `password`
    // fill in what the URI leaves out, and libpq's environment settings apply. Fails with 3151.
    std::unique_ptr<Database> OpenServer(std::string_view uri,
                                         const std::optional<std::string>& user = std::nullopt,
                                         const std::optional<std::string>& password = std::nullopt);

    // A new, empty SQLite database file; a file of that name fails with 3204.
    std::unique_ptr<Database> CreateDatabase(std::string_view name);

    // One level: a second BeginTrans fails (3003), Commit or Rollback without one fails (3034).
    void BeginTrans();
    void CommitTrans();
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // For databases: they register while open.
    void Attach(Database* database);
    void Detach(Database* database);

  private:
    bool inTransaction_ = false;
    std::vector<Database*> databases_;
};

// Whether `text` is a libpq connection URI: it begins with postgresql:// or postgres://.
bool IsServerUri(std::string_view text);

// The database engine. `version` is what Version reports (kEngineVersion; other values are for
// tests of callers that treat older engines differently).
class Engine {
  public:
    explicit Engine(std::string version = kEngineVersion) : version_(std::move(version)) {}

    const std::string& Version() const { return version_; }
    // Workspace 0 is the default one; others throw item not found (3265).
    Workspace& GetWorkspace(int index = 0);

  private:
    std::string version_;
    Workspace workspace_;
};

}  // namespace dbengine
