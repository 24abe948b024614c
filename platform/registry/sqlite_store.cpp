#include "platform/registry/sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>

#include "platform/paths/quartet_home.h"

namespace registry {
namespace {

constexpr int kBusyTimeoutMs = 30000;

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " class BLOB NOT NULL DEFAULT x'',"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));";

// The tops of the store are keys with parent 0; ClassesRoot and CurrentConfig are paths below
// HKEY_LOCAL_MACHINE (registry.cpp spells them out).
constexpr int64_t kTop = 0;

int ErrnoOf(int sqliteCode) {
    switch (sqliteCode & 0xff) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return 0;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return EACCES;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EBUSY;
        case SQLITE_NOMEM:
            return ENOMEM;
        case SQLITE_FULL:
            return ENOSPC;
        case SQLITE_CANTOPEN:
            return ENOENT;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return EILSEQ;
        case SQLITE_TOOBIG:
            return E2BIG;
        default:
            return EIO;
    }
}

// One prepared statement, reset when it goes out of scope.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int status() const { return rc_; }
    void Bind(int i, int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
    void BindText(int i, std::string_view v) {
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    void BindBlob(int i, std::string_view v) {
        // A zero-length blob must still be a blob, not null.
        sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()),
                          SQLITE_TRANSIENT);
    }
    int Step() { return rc_ = sqlite3_step(stmt_); }
    int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string Bytes(int i) {
        const void* p = sqlite3_column_blob(stmt_, i);
        int n = sqlite3_column_bytes(stmt_, i);
        return p ? std::string(static_cast<const char*>(p), n) : std::string();
    }

  private:
    sqlite3_stmt* stmt_ = nullptr;
    int rc_ = SQLITE_OK;
};

class SqliteStore : public Backend {
  public:
    explicit SqliteStore(std::string file) : file_(std::move(file)) {}
    ~SqliteStore() override { sqlite3_close(db_); }

    int KeyExists(const Path& path) override {
        return Read(path, 0, [&] { return Find(path).has_value() ? 0 : ENOENT; });
    }

    int CreateKey(const Path& path, std::string_view className, bool* created) override {
        return Write([&] {
            int64_t id = kTop;
            bool made = false;
            for (size_t i = 0; i < path.size(); ++i) {
                std::optional<int64_t> child = Child(id, path[i]);
                if (child) {
                    id = *child;
                    made = false;
                    continue;
                }
                if (i == 0) return ENOENT;  // the tops exist from the start; no others
                Statement insert(db_, "INSERT INTO keys(parent, name, class) VALUES(?,?,?)");
                insert.Bind(1, id);
                insert.BindText(2, path[i]);
                insert.BindBlob(3, className);
                if (insert.Step() != SQLITE_DONE) return ErrnoOf(insert.status());
                id = sqlite3_last_insert_rowid(db_);
                made = true;
            }
            if (created) *created = made;
            return 0;
        });
    }

    int DeleteKey(const Path& path) override {
        return Write([&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            if (path.size() <= 1) return EACCES;
            Statement children(db_, "SELECT 1 FROM keys WHERE parent=? LIMIT 1");
            children.Bind(1, *id);
            if (children.Step() == SQLITE_ROW) return ENOTEMPTY;
            Statement vals(db_, "DELETE FROM vals WHERE key=?");
            vals.Bind(1, *id);
            if (vals.Step() != SQLITE_DONE) return ErrnoOf(vals.status());
            Statement key(db_, "DELETE FROM keys WHERE id=?");
            key.Bind(1, *id);
            return key.Step() == SQLITE_DONE ? 0 : ErrnoOf(key.status());
        });
    }

    int QueryValue(const Path& path, std::string_view name, Value& out) override {
        return Read(path, ENOENT, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement q(db_, "SELECT name, type, data FROM vals WHERE key=? AND name=?");
            q.Bind(1, *id);
            q.BindText(2, name);
            if (q.Step() != SQLITE_ROW)
                return q.status() == SQLITE_DONE ? ENOENT : ErrnoOf(q.status());
            out.name = q.Bytes(0);
            out.type = static_cast<uint32_t>(q.Int(1));
            out.data = q.Bytes(2);
            return 0;
        });
    }

    int SetValue(const Path& path, std::string_view name, uint32_t type,
                 std::string_view data) override {
        return Write([&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            // An existing value keeps its place in the creation order and its name's case.
            Statement update(db_, "UPDATE vals SET type=?, data=? WHERE key=? AND name=?");
            update.Bind(1, type);
            update.BindBlob(2, data);
            update.Bind(3, *id);
            update.BindText(4, name);
            if (update.Step() != SQLITE_DONE) return ErrnoOf(update.status());
            if (sqlite3_changes(db_) > 0) return 0;
            Statement insert(db_, "INSERT INTO vals(key, name, type, data) VALUES(?,?,?,?)");
            insert.Bind(1, *id);
            insert.BindText(2, name);
            insert.Bind(3, type);
            insert.BindBlob(4, data);
            return insert.Step() == SQLITE_DONE ? 0 : ErrnoOf(insert.status());
        });
    }

    int DeleteValue(const Path& path, std::string_view name) override {
        return Write([&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement del(db_, "DELETE FROM vals WHERE key=? AND name=?");
            del.Bind(1, *id);
            del.BindText(2, name);
            if (del.Step() != SQLITE_DONE) return ErrnoOf(del.status());
            return sqlite3_changes(db_) > 0 ? 0 : ENOENT;
        });
    }

    int ListSubkeys(const Path& path, std::vector<Subkey>& out) override {
        out.clear();
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement q(db_, "SELECT name, class FROM keys WHERE parent=? ORDER BY name");
            q.Bind(1, *id);
            while (q.Step() == SQLITE_ROW) out.push_back({q.Bytes(0), q.Bytes(1)});
            return ErrnoOf(q.status());
        });
    }

    int ListValues(const Path& path, std::vector<Value>& out) override {
        out.clear();
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement q(db_, "SELECT name, type, data FROM vals WHERE key=? ORDER BY id");
            q.Bind(1, *id);
            while (q.Step() == SQLITE_ROW) {
                out.push_back({q.Bytes(0), static_cast<uint32_t>(q.Int(1)), q.Bytes(2)});
            }
            return ErrnoOf(q.status());
        });
    }

    int QueryKeyInfo(const Path& path, KeyInfo& out) override {
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement q(db_,
                        "SELECT class, (SELECT count(*) FROM keys WHERE parent=?1),"
                        " (SELECT count(*) FROM vals WHERE key=?1) FROM keys WHERE id=?1");
            q.Bind(1, *id);
            if (q.Step() != SQLITE_ROW) return ErrnoOf(q.status());
            out.className = q.Bytes(0);
            out.subkeys = static_cast<uint32_t>(q.Int(1));
            out.values = static_cast<uint32_t>(q.Int(2));
            return 0;
        });
    }

    int SetKeyClass(const Path& path, std::string_view className) override {
        return Write([&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Statement q(db_, "UPDATE keys SET class=? WHERE id=?");
            q.BindBlob(1, className);
            q.Bind(2, *id);
            return q.Step() == SQLITE_DONE ? 0 : ErrnoOf(q.status());
        });
    }

  private:
    // Opens the database; `forWrite` creates the file and the schema when missing.
    int Open(bool forWrite) {
        if (db_ != nullptr && (!forWrite || writable_)) return 0;
        sqlite3_close(db_);
        db_ = nullptr;
        if (forWrite) {
            if (int rc = EnsureQuartetHome(); rc != 0) return rc;
            int rc = sqlite3_open_v2(file_.c_str(), &db_,
                                     SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
            if (rc == SQLITE_OK) rc = Configure();
            if (rc == SQLITE_OK) rc = Exec(kSchema);
            if (rc == SQLITE_OK) rc = SeedTops();
            if (rc != SQLITE_OK) return Fail(rc);
            writable_ = true;
            return 0;
        }
        if (access(file_.c_str(), F_OK) != 0) return ENOENT;
        int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            writable_ = true;
        } else {
            // A reader who cannot write the store still reads it; immutable covers a WAL store
            // whose side files this user cannot create.
            sqlite3_close(db_);
            db_ = nullptr;
            std::string uri = "file:" + file_ + "?mode=ro";
            rc =
                sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            if (rc == SQLITE_OK) rc = ProbeRead();
            if (rc != SQLITE_OK) {
                sqlite3_close(db_);
                uri += "&immutable=1";
                rc = sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                     nullptr);
            }
        }
        if (rc == SQLITE_OK) rc = Configure();
        return rc == SQLITE_OK ? 0 : Fail(rc);
    }

    int Configure() {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        if (!writable_ && sqlite3_db_readonly(db_, "main") == 1) return SQLITE_OK;
        return Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    }

    int ProbeRead() { return Exec("SELECT count(*) FROM keys"); }

    int SeedTops() {
        return Exec(
            "INSERT OR IGNORE INTO keys(id, parent, name) VALUES"
            " (1, 0, 'HKEY_LOCAL_MACHINE'), (2, 0, 'HKEY_USERS'), (3, 0, 'HKEY_CURRENT_USER')");
    }

    int Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    int Fail(int sqliteCode) {
        sqlite3_close(db_);
        db_ = nullptr;
        writable_ = false;
        return ErrnoOf(sqliteCode);
    }

    // With no store yet only the tops exist, all of them empty: `atTop` is what a read of a
    // top answers then.
    template <class Body>
    int Read(const Path& path, int atTop, Body body) {
        int rc = Open(false);
        if (rc == ENOENT) return path.size() == 1 && IsTopName(path[0]) ? atTop : ENOENT;
        return rc != 0 ? rc : body();
    }

    static bool IsTopName(std::string_view name) {
        for (std::string_view top : {"HKEY_LOCAL_MACHINE", "HKEY_USERS", "HKEY_CURRENT_USER"}) {
            if (name.size() == top.size() &&
                sqlite3_strnicmp(name.data(), top.data(), int(top.size())) == 0)
                return true;
        }
        return false;
    }

    template <class Body>
    int Write(Body body) {
        if (int rc = Open(true); rc != 0) return rc;
        if (int rc = Exec("BEGIN IMMEDIATE"); rc != SQLITE_OK) return ErrnoOf(rc);
        int result = body();
        int rc = Exec(result == 0 ? "COMMIT" : "ROLLBACK");
        if (result == 0 && rc != SQLITE_OK) {
            Exec("ROLLBACK");
            return ErrnoOf(rc);
        }
        return result;
    }

    std::optional<int64_t> Child(int64_t parent, std::string_view name) {
        Statement q(db_, "SELECT id FROM keys WHERE parent=? AND name=?");
        q.Bind(1, parent);
        q.BindText(2, name);
        if (q.Step() != SQLITE_ROW) return std::nullopt;
        return q.Int(0);
    }

    std::optional<int64_t> Find(const Path& path) {
        int64_t id = kTop;
        for (std::string_view name : path) {
            std::optional<int64_t> child = Child(id, name);
            if (!child) return std::nullopt;
            id = *child;
        }
        return id;
    }

    std::string file_;
    sqlite3* db_ = nullptr;
    bool writable_ = false;
};

}  // namespace

std::shared_ptr<Backend> OpenSqliteStore(const std::string& file) {
    return std::make_shared<SqliteStore>(file);
}

std::shared_ptr<Backend> LocalStore() {
    static std::shared_ptr<Backend> store = OpenSqliteStore(QuartetHome() + "/registry.db");
    return store;
}

}  // namespace registry
