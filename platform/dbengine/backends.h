#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dbengine/database.h"

// The kinds of database the workspace opens.
namespace dbengine {

std::unique_ptr<Database> OpenSqliteDatabase(Workspace& workspace, std::string_view fileName,
                                             bool readOnly);

// A new, empty SQLite file; the file must not exist (3204).
std::unique_ptr<Database> CreateSqliteDatabase(Workspace& workspace, std::string_view fileName);

// A Jet or ACE file, read-only.
std::unique_ptr<Database> OpenJetDatabase(Workspace& workspace, std::string_view fileName);

// `connect` is the whole connect string, "ODBC;" included.
std::unique_ptr<Database> OpenOdbcDatabase(Workspace& workspace, std::string_view connect);

// A PostgreSQL server named by a libpq URI; `user` and `password` fill in what it leaves out.
std::unique_ptr<Database> OpenPostgresDatabase(Workspace& workspace, std::string_view uri,
                                               const std::optional<std::string>& user,
                                               const std::optional<std::string>& password);

}  // namespace dbengine
