#pragma once

#include <sqlite3.h>

#include <string>

// An SQLite file as sqlite3's own API sees it, beside the engine.
namespace sqlite_file {

// Runs SQL; "" when it ran, else SQLite's message.
inline std::string Run(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    std::string error;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK ||
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = std::string("sqlite3: ") + sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return error;
}

// The rows as a second connection sees them, what is stored and committed: "a,b;c,NULL;".
inline std::string Rows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    std::string out;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* text, int n, char** values, char**) {
            auto& s = *static_cast<std::string*>(text);
            for (int i = 0; i < n; ++i) {
                s += std::string(i ? "," : "") + (values[i] ? values[i] : "NULL");
            }
            s += ";";
            return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
}

}  // namespace sqlite_file
