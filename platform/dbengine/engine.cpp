#include "platform/dbengine/engine.h"

#include <algorithm>

#include "platform/dbengine/backends.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_file.h"

namespace dbengine {
namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsOdbcPrefix(std::string_view prefix) {
    // Setting bit 0x20 folds ASCII capitals, so "ODBC" and "odbc" both match.
    return prefix.size() == 4 && (prefix[0] | 0x20) == 'o' && (prefix[1] | 0x20) == 'd' &&
           (prefix[2] | 0x20) == 'b' && (prefix[3] | 0x20) == 'c';
}

}  // namespace

Workspace::~Workspace() {
    // A database may outlive the workspace; with the pointer cleared, its destructor does not call
    // Detach on a destroyed object.
    for (Database* database : databases_) database->workspace_ = nullptr;
}

std::unique_ptr<Database> Workspace::OpenDatabase(std::string_view name, bool /*exclusive*/,
                                                  bool readOnly, std::string_view connect) {
    connect = Trim(connect);
    std::unique_ptr<Database> database;
    // The connect string's kind is the text before its first ";": ODBC, or one of the old
    // engine's own drivers, which do not exist here. An empty kind opens a database file.
    std::string_view kind = Trim(connect.substr(0, connect.find(';')));
    // "ODBC;DSN=x" has the kind "ODBC" and goes on whole. Any other kind fails before `name` is
    // looked at.
    if (IsOdbcPrefix(kind)) {
        database = OpenOdbcDatabase(*this, connect);
    } else if (!kind.empty()) {
        Fail(kErrInstallableDriverNotFound, "Could not find installable ISAM.");
    } else if (jet::IsJetFile(std::string(name))) {
        database = OpenJetDatabase(*this, name);
    } else {
        database = OpenSqliteDatabase(*this, name, readOnly);
    }
    // A database opened in mid-transaction joins it, so the later commit or rollback reaches it
    // too.
    if (inTransaction_) database->BeginTransaction();
    return database;
}

bool IsServerUri(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::unique_ptr<Database> Workspace::OpenServer(std::string_view uri,
                                                const std::optional<std::string>& user,
                                                const std::optional<std::string>& password) {
    std::unique_ptr<Database> database = OpenPostgresDatabase(*this, uri, user, password);
    if (inTransaction_) database->BeginTransaction();
    return database;
}

std::unique_ptr<Database> Workspace::CreateDatabase(std::string_view name) {
    std::unique_ptr<Database> database = CreateSqliteDatabase(*this, name);
    if (inTransaction_) database->BeginTransaction();
    return database;
}

void Workspace::BeginTrans() {
    if (inTransaction_) {
        Fail(kErrTooManyTransactions, "Could not start transaction; one is already open.");
    }
    for (Database* database : databases_) database->BeginTransaction();
    inTransaction_ = true;
}

void Workspace::CommitTrans() {
    if (!inTransaction_) {
        Fail(kErrNoTransaction, "Commit or rollback without a transaction that was begun.");
    }
    // Cleared before the loop, so InTransaction() is false even when a commit throws.
    inTransaction_ = false;
    for (Database* database : databases_) database->CommitTransaction();
}

void Workspace::Rollback() {
    if (!inTransaction_) {
        Fail(kErrNoTransaction, "Commit or rollback without a transaction that was begun.");
    }
    inTransaction_ = false;
    for (Database* database : databases_) database->RollbackTransaction();
}

void Workspace::Attach(Database* database) {
    databases_.push_back(database);
}

void Workspace::Detach(Database* database) {
    // Called from the database's destructor, so the pointer is only compared, never followed.
    databases_.erase(std::remove(databases_.begin(), databases_.end(), database), databases_.end());
}

Workspace& Engine::GetWorkspace(int index) {
    if (index != 0) Fail(kErrItemNotFound, "Item not found in this collection.");
    return workspace_;
}

}  // namespace dbengine
