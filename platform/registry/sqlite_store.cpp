#include "platform/registry/sqlite_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/paths/quartet_home.h"

namespace registry {
namespace {

// Serves both as SQLite's lock wait and as the limit of the retry loop in UseWal: 30 seconds.
constexpr int kBusyTimeoutMs = 30000;

// Bumped with the schema; 0 is a file whose schema is not written yet.
constexpr int kSchemaVersion = 1;

// NOCASE makes lookups, UNIQUE and ordering ignore ASCII case, so "Abc" and "ABC" under one parent
// are the same key. No foreign key ties vals to keys, so whoever deletes a key must delete its
// values too.
constexpr char kSchema[] =
    "CREATE TABLE keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " class BLOB NOT NULL DEFAULT x'',"
    " UNIQUE(parent, name));"
    // Row ids only grow, so they give the creation order of a key's values.
    "CREATE TABLE vals("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, name));";

// Keys every store has: the tops, and the keys that the other roots stand for.
constexpr const char* kBuiltInKeys[] = {
    "HKEY_LOCAL_MACHINE\\Software\\Classes",
    "HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current",
    "HKEY_USERS",
    "HKEY_CURRENT_USER",
};

// Parent id of the tops.
constexpr int64_t kTop = 0;

// Answer of Open when there is no store file (or no schema in it) yet.
constexpr int kNoStore = -1;

// Folds ASCII letters only, as the NOCASE columns do, so answers given without a store agree with
// those from the tables. Sizes are compared first because "Class" would otherwise match the start
// of "Classes".
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           (a.empty() || sqlite3_strnicmp(a.data(), b.data(), static_cast<int>(a.size())) == 0);
}

// Builds the lookup key for keyIds_. Lowering ASCII only mirrors NOCASE, so paths that reach the
// same row share one entry. The backslash after each name keeps {"ab", "c"} apart from {"a",
// "bc"}.
std::string FoldedPath(const Backend::Path& path) {
    std::string folded;
    for (std::string_view name : path) {
        for (char c : name) folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        folded += '\\';
    }
    return folded;
}

// True for a listed key and for its ancestors, since the path only has to be a prefix of an entry:
// HKEY_LOCAL_MACHINE\software matches, a key below Classes does not. The empty path is a prefix of
// everything and counts as built in.
bool IsBuiltIn(const Backend::Path& path) {
    for (const char* builtIn : kBuiltInKeys) {
        Backend::Path names = SplitKeyPath(builtIn);
        if (path.size() <= names.size() &&
            std::equal(path.begin(), path.end(), names.begin(), SameName)) {
            return true;
        }
    }
    return false;
}

// The built-in subkeys of a built-in key, in name order.
std::vector<Subkey> BuiltInSubkeys(const Backend::Path& path) {
    std::vector<Subkey> out;
    for (const char* builtIn : kBuiltInKeys) {
        Backend::Path names = SplitKeyPath(builtIn);
        // The strict comparison leaves room for one more name, so names[path.size()] exists.
        if (path.size() < names.size() &&
            std::equal(path.begin(), path.end(), names.begin(), SameName)) {
            std::string name(names[path.size()]);
            bool seen = std::any_of(out.begin(), out.end(),
                                    [&](const Subkey& s) { return SameName(s.name, name); });
            // Entries can share a parent: for the empty path HKEY_LOCAL_MACHINE turns up twice but
            // must be listed once.
            if (!seen) out.push_back({name, ""});
        }
    }
    // The same order as ORDER BY name on the NOCASE column, so a listing does not change its order
    // once the store exists.
    std::sort(out.begin(), out.end(), [](const Subkey& a, const Subkey& b) {
        return sqlite3_stricmp(a.name.c_str(), b.name.c_str()) < 0;
    });
    return out;
}

// Percent-encodes the characters that mean something in an SQLite URI.
std::string FileUri(const std::string& file, const char* query) {
    std::string uri = "file:";
    for (char c : file) {
        if (c == '%' || c == '?' || c == '#') {
            static const char kHex[] = "0123456789abcdef";
            uri += '%';
            // High half first, then low: '?' is 0x3f and becomes %3f. The mask also drops the sign
            // bits that the shift brings in when char is signed.
            uri += kHex[(c >> 4) & 15];
            uri += kHex[c & 15];
        } else {
            uri += c;
        }
    }
    return uri + "?" + query;
}

// One use of a cached prepared statement; resets it afterwards.
class Query {
  public:
    // Takes a null statement together with the error that prevented it. Binds then do nothing and
    // Step returns that error, so callers check one status, after Step.
    Query(sqlite3_stmt* stmt, int rc) : stmt_(stmt), rc_(rc) {}
    ~Query() {
        if (stmt_ == nullptr) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    // A copy would reset the shared statement a second time, perhaps while another user is
    // stepping it.
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    int status() const { return rc_; }
    void Bind(int i, int64_t v) {
        if (stmt_) sqlite3_bind_int64(stmt_, i, v);
    }
    // The bound bytes must outlive the query, which ends within the call that made it.
    void BindText(int i, std::string_view v) {
        if (stmt_) sqlite3_bind_text(stmt_, i, v.data(), Size(v), SQLITE_STATIC);
    }
    void BindBlob(int i, std::string_view v) {
        // A zero-length blob must still be a blob, not null.
        if (stmt_) sqlite3_bind_blob(stmt_, i, v.empty() ? "" : v.data(), Size(v), SQLITE_STATIC);
    }
    int Step() { return stmt_ ? rc_ = sqlite3_step(stmt_) : rc_; }
    // Int and Bytes do not check for a null statement: call them only after Step has returned
    // SQLITE_ROW.
    int64_t Int(int i) { return sqlite3_column_int64(stmt_, i); }
    std::string Bytes(int i) {
        // The blob pointer is fetched before the size, so that the size describes that same form
        // of the column. SQLite gives a null pointer for a zero-length blob, which becomes an
        // empty string here.
        const void* p = sqlite3_column_blob(stmt_, i);
        int n = sqlite3_column_bytes(stmt_, i);
        return p ? std::string(static_cast<const char*>(p), n) : std::string();
    }

  private:
    // Narrowing a larger size to int could make it negative, and SQLite takes a negative text
    // length as "read up to the terminating zero".
    static int Size(std::string_view v) {
        return v.size() > INT32_MAX ? INT32_MAX : static_cast<int>(v.size());
    }

    sqlite3_stmt* stmt_;
    int rc_;
};

class SqliteStore : public Backend {
  public:
    explicit SqliteStore(std::string file) : file_(std::move(file)) {}
    ~SqliteStore() override {
        // Has to come before Close, which finalizes the cached statements and drops the connection
        // that the rollback needs.
        if (inTransaction_) Run("ROLLBACK");
        Close();
    }

    int KeyExists(const Path& path) override {
        return Read(path, 0, [&] { return Find(path).has_value() ? 0 : ENOENT; });
    }

    int CreateKey(const Path& path, std::string_view className, bool* created) override {
        if (path.size() > kMaxKeyDepth) return ENAMETOOLONG;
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
                Query insert = Prepare("INSERT INTO keys(parent, name, class) VALUES(?,?,?)");
                insert.Bind(1, id);
                insert.BindText(2, path[i]);
                insert.BindBlob(3, className);
                if (insert.Step() != SQLITE_DONE) return Errno(insert.status());
                id = sqlite3_last_insert_rowid(db_);
                made = true;
                if (inTransaction_)
                    Remember(FoldedPath(Path(path.begin(), path.begin() + i + 1)), id);
            }
            if (created) *created = made;
            return 0;
        });
    }

    int DeleteKey(const Path& path) override {
        return Write([&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            // Also stops the empty path, which Find resolves to kTop.
            if (IsBuiltIn(path)) return EACCES;
            // Only leaf keys can be deleted. The check and the deletes share one write
            // transaction, so no other process can add a subkey in between.
            Query children = Prepare("SELECT 1 FROM keys WHERE parent=? LIMIT 1");
            children.Bind(1, *id);
            if (children.Step() == SQLITE_ROW) return ENOTEMPTY;
            if (children.status() != SQLITE_DONE) return Errno(children.status());
            // SQLite may give the id of a deleted row to a new one, so values left behind could
            // reappear under an unrelated key.
            Query vals = Prepare("DELETE FROM vals WHERE key=?");
            vals.Bind(1, *id);
            if (vals.Step() != SQLITE_DONE) return Errno(vals.status());
            Query key = Prepare("DELETE FROM keys WHERE id=?");
            key.Bind(1, *id);
            if (key.Step() != SQLITE_DONE) return Errno(key.status());
            // The map may still lead this path to the deleted id, which a later key could receive.
            keyIds_.clear();
            return 0;
        });
    }

    int QueryValue(const Path& path, std::string_view name, Value& out) override {
        // A built-in key has no values before the store exists, so the answer is ENOENT whether or
        // not the key is known.
        return Read(path, ENOENT, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Query q = Prepare("SELECT name, type, data FROM vals WHERE key=? AND name=?");
            q.Bind(1, *id);
            q.BindText(2, name);
            if (q.Step() != SQLITE_ROW) {
                return q.status() == SQLITE_DONE ? ENOENT : Errno(q.status());
            }
            // Returns the name in its stored case, which can differ from the case asked for. `out`
            // is written only on success.
            out.name = q.Bytes(0);
            out.type = static_cast<uint32_t>(q.Int(1));
            out.data = q.Bytes(2);
            return 0;
        });
    }

    int SetValue(const Path& path, std::string_view name, uint32_t type,
                 std::string_view data) override {
        return Write(kOneStatement, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            // An existing value keeps its place in the creation order and its name's case.
            Query upsert = Prepare(
                "INSERT INTO vals(key, name, type, data) VALUES(?,?,?,?) ON CONFLICT(key, name)"
                " DO UPDATE SET type=excluded.type, data=excluded.data");
            upsert.Bind(1, *id);
            upsert.BindText(2, name);
            upsert.Bind(3, type);
            upsert.BindBlob(4, data);
            return upsert.Step() == SQLITE_DONE ? 0 : Errno(upsert.status());
        });
    }

    int DeleteValue(const Path& path, std::string_view name) override {
        return Write(kOneStatement, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Query del = Prepare("DELETE FROM vals WHERE key=? AND name=?");
            del.Bind(1, *id);
            del.BindText(2, name);
            if (del.Step() != SQLITE_DONE) return Errno(del.status());
            // Deleting no row is still SQLITE_DONE; the change count tells a removed value from a
            // missing one.
            return sqlite3_changes(db_) > 0 ? 0 : ENOENT;
        });
    }

    int ListSubkeys(const Path& path, std::vector<Subkey>& out) override {
        out.clear();
        // Opened here first because Read can answer a missing store with a code but cannot fill
        // the list. If this succeeds, the Open inside Read returns at once; if it fails otherwise,
        // Read tries again and reports the error.
        if (int rc = Open(false); rc == kNoStore) {
            if (!IsBuiltIn(path)) return ENOENT;
            out = BuiltInSubkeys(path);
            return 0;
        }
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Query q = Prepare("SELECT name, class FROM keys WHERE parent=? ORDER BY name");
            q.Bind(1, *id);
            while (q.Step() == SQLITE_ROW) out.push_back({q.Bytes(0), q.Bytes(1)});
            // The loop ends on SQLITE_DONE, which Errno turns into 0, or on an error. Rows read
            // before an error stay in `out`.
            return Errno(q.status());
        });
    }

    int ListValues(const Path& path, std::vector<Value>& out) override {
        out.clear();
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            // Ordering by row id gives creation order, unlike subkeys, which are listed by name.
            Query q = Prepare("SELECT name, type, data FROM vals WHERE key=? ORDER BY id");
            q.Bind(1, *id);
            while (q.Step() == SQLITE_ROW) {
                out.push_back({q.Bytes(0), static_cast<uint32_t>(q.Int(1)), q.Bytes(2)});
            }
            return Errno(q.status());
        });
    }

    int QueryKeyInfo(const Path& path, KeyInfo& out) override {
        out = KeyInfo();
        if (int rc = Open(false); rc == kNoStore) {
            if (!IsBuiltIn(path)) return ENOENT;
            out.subkeys = static_cast<uint32_t>(BuiltInSubkeys(path).size());
            return 0;
        }
        return Read(path, 0, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            // ?1 is a single parameter used three times, so one Bind fills it. One statement
            // fetches the class and both counts.
            Query q = Prepare(
                "SELECT class, (SELECT count(*) FROM keys WHERE parent=?1),"
                " (SELECT count(*) FROM vals WHERE key=?1) FROM keys WHERE id=?1");
            q.Bind(1, *id);
            if (q.Step() != SQLITE_ROW) return Errno(q.status());
            out.className = q.Bytes(0);
            out.subkeys = static_cast<uint32_t>(q.Int(1));
            out.values = static_cast<uint32_t>(q.Int(2));
            return 0;
        });
    }

    int SetKeyClass(const Path& path, std::string_view className) override {
        return Write(kOneStatement, [&] {
            std::optional<int64_t> id = Find(path);
            if (!id) return ENOENT;
            Query q = Prepare("UPDATE keys SET class=? WHERE id=?");
            q.BindBlob(1, className);
            q.Bind(2, *id);
            return q.Step() == SQLITE_DONE ? 0 : Errno(q.status());
        });
    }

    int Begin(Access access) override {
        // Transactions do not nest.
        if (inTransaction_) return EBUSY;
        if (int rc = Open(access == Access::Write); rc != 0) return rc == kNoStore ? ENOENT : rc;
        // IMMEDIATE takes the write lock at the start, so waiting for another writer happens here
        // and not halfway through the caller's changes.
        int rc = Run(access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN");
        // A read transaction takes its snapshot at its first read.
        if (rc == SQLITE_OK && access == Access::Read) {
            int version = 0;
            rc = UserVersion(version);
            if (rc != SQLITE_OK) Run("ROLLBACK");
        }
        if (rc != SQLITE_OK) return Errno(rc);
        // Set last: while the flag is on, Open refuses to replace the connection and Find trusts
        // its cached ids.
        inTransaction_ = true;
        return 0;
    }

    int Commit() override {
        if (!inTransaction_) return EINVAL;
        // Cleared before the result is known, because the transaction is over for the caller
        // either way. A COMMIT that fails on a lock leaves SQLite's transaction open, hence the
        // ROLLBACK below.
        inTransaction_ = false;
        keyIds_.clear();
        int rc = Run("COMMIT");
        if (rc == SQLITE_OK) return 0;
        Run("ROLLBACK");
        return Errno(rc);
    }

    void Rollback() override {
        if (!inTransaction_) return;
        inTransaction_ = false;
        keyIds_.clear();
        Run("ROLLBACK");
    }

  private:
    // Opens the database; `forWrite` creates the file and the schema when missing. Reads
    // answer kNoStore while there is no store yet.
    int Open(bool forWrite) {
        // A writable connection serves reads too, but a read-only one must be closed and reopened
        // for the first write. That would drop the snapshot of a running transaction, so a write
        // that needs it then gets EBUSY.
        if (db_ != nullptr && (!forWrite || writable_)) return 0;
        if (inTransaction_) return EBUSY;
        Close();
        return forWrite ? OpenForWrite() : OpenForRead();
    }

    int OpenForWrite() {
        // SQLite creates a missing file but not a missing folder, so the home folder comes first.
        if (int rc = EnsureQuartetHome(); rc != 0) return rc;
        int rc = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
        // SQLite quietly falls back to read-only when the file cannot be opened for writing.
        // Turning that into an error makes the caller see EACCES.
        if (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) rc = SQLITE_READONLY;
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db_, kBusyTimeoutMs);
            rc = UseWal();
        }
        if (rc == SQLITE_OK) rc = CreateSchema();
        if (rc != SQLITE_OK) return Fail(rc);
        // Set only once the schema is in place. On the failure path above, Close leaves it false.
        writable_ = true;
        return 0;
    }

    // Switching a new store to WAL fails at once, without the busy wait, while another process
    // holds it: wait here instead.
    int UseWal() {
        // Starting as busy makes the loop run at least once. Each failed try sleeps 5 ms, so there
        // are at most 6000 tries. The mask reduces extended codes to the primary one: 517 & 0xff
        // is 5, SQLITE_BUSY.
        int rc = SQLITE_BUSY;
        for (int waited = 0; waited < kBusyTimeoutMs && (rc & 0xff) == SQLITE_BUSY; waited += 5) {
            rc = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            if ((rc & 0xff) == SQLITE_BUSY) usleep(5000);
        }
        return rc == SQLITE_OK ? Run("PRAGMA synchronous=NORMAL") : rc;
    }

    int CreateSchema() {
        int version = 0;
        int rc = UserVersion(version);
        // An existing store returns here without taking the write lock.
        if (rc != SQLITE_OK || version != 0) return rc;
        // Several processes may create the store at once: one of them writes the schema.
        rc = Run("BEGIN IMMEDIATE");
        // Read again under the lock: another process may have written the schema since the first
        // look, and then the transaction commits empty.
        if (rc == SQLITE_OK) rc = UserVersion(version);
        if (rc == SQLITE_OK && version == 0) {
            // The version is set in the same transaction as the tables and built-in keys, so a
            // nonzero version means all of them are there. sqlite3_exec is used as it runs several
            // statements in one string.
            std::string schema =
                kSchema + ("PRAGMA user_version=" + std::to_string(kSchemaVersion));
            rc = sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr);
            for (const char* builtIn : kBuiltInKeys) {
                if (rc == SQLITE_OK) rc = SeedKey(SplitKeyPath(builtIn));
            }
        }
        if (rc == SQLITE_OK) return Run("COMMIT");
        Run("ROLLBACK");
        return rc;
    }

    int SeedKey(const Path& path) {
        int64_t id = kTop;
        for (std::string_view name : path) {
            // Entries share ancestors: the second one finds HKEY_LOCAL_MACHINE already inserted by
            // the first.
            if (std::optional<int64_t> child = Child(id, name)) {
                id = *child;
                continue;
            }
            Query insert = Prepare("INSERT INTO keys(parent, name) VALUES(?,?)");
            insert.Bind(1, id);
            insert.BindText(2, name);
            if (insert.Step() != SQLITE_DONE) return insert.status();
            id = sqlite3_last_insert_rowid(db_);
        }
        return SQLITE_OK;
    }

    // A reader who cannot write the store still reads it: read-only, and immutable for a WAL
    // store whose side files this user cannot create.
    int OpenForRead() {
        if (access(file_.c_str(), F_OK) != 0) return errno == ENOENT ? kNoStore : errno;
        int rc = SQLITE_CANTOPEN;
        for (const char* query : {"mode=ro", "mode=ro&immutable=1"}) {
            rc = sqlite3_open_v2(FileUri(file_, query).c_str(), &db_,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
            int version = 0;
            if (rc == SQLITE_OK) {
                sqlite3_busy_timeout(db_, kBusyTimeoutMs);
                // Opening alone may not touch the file, so this read is what shows whether the
                // mode works.
                rc = UserVersion(version);
            }
            if (rc == SQLITE_OK) {
                if (version != 0) return 0;
                // With db_ null again, the next call looks afresh and finds a store that another
                // process has finished by then.
                Close();
                return kNoStore;
            }
            // A busy store is not retried as immutable, since that mode ignores locks and could
            // read a file while it changes.
            if ((rc & 0xff) == SQLITE_BUSY) break;
            Close();
        }
        return Fail(rc);
    }

    int UserVersion(int& version) {
        Query q = Prepare("PRAGMA user_version");
        if (q.Step() != SQLITE_ROW) return q.status();
        version = static_cast<int>(q.Int(0));
        // A store with a newer schema is refused and reaches the caller as EILSEQ.
        return version > kSchemaVersion ? SQLITE_NOTADB : SQLITE_OK;
    }

    void Close() {
        // sqlite3_close refuses to close a connection that still has statements, so they are
        // finalized first.
        for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
        statements_.clear();
        keyIds_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        writable_ = false;
    }

    int Fail(int sqliteCode) {
        // Translated before Close, because Errno may ask the open connection for the system's
        // error code.
        int code = Errno(sqliteCode);
        Close();
        return code;
    }

    // The errno code for an SQLite result; the system's own code where SQLite has one.
    int Errno(int sqliteCode) {
        // The low byte is the primary result code; extended codes add detail in the higher bits.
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
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return EILSEQ;
            case SQLITE_TOOBIG:
                return E2BIG;
            case SQLITE_CANTOPEN:
            case SQLITE_IOERR:
                if (db_ != nullptr && sqlite3_system_errno(db_) != 0) {
                    return sqlite3_system_errno(db_);
                }
                return (sqliteCode & 0xff) == SQLITE_CANTOPEN ? EACCES : EIO;
            default:
                return EIO;
        }
    }

    // The cache compares addresses, not text, so pass string literals, which stay in place for the
    // whole run. Two live Query objects for the same literal would share one statement and disturb
    // each other.
    Query Prepare(const char* sql) {
        auto found = statements_.find(sql);
        if (found != statements_.end()) return Query(found->second, SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) return Query(nullptr, rc);
        statements_.emplace(sql, stmt);
        return Query(stmt, SQLITE_OK);
    }

    // Runs a statement without results.
    int Run(const char* sql) {
        Query q = Prepare(sql);
        int rc = q.Step();
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    // Reads see one state of the store. With no store yet only the built-in keys exist, all
    // of them without values: `atBuiltIn` is what a read of one answers then.
    template <class Body>
    int Read(const Path& path, int atBuiltIn, Body body) {
        int rc = Open(false);
        if (rc == kNoStore) return IsBuiltIn(path) ? atBuiltIn : ENOENT;
        if (rc != 0) return rc;
        if (inTransaction_) return body();
        if (rc = Run("BEGIN"); rc != SQLITE_OK) return Errno(rc);
        // Query objects made in the body are gone when it returns, so no statement is still
        // stepping at COMMIT.
        int result = body();
        Run("COMMIT");
        return result;
    }

    // A call that changes the store with one statement at most needs no savepoint of its
    // own: a statement is atomic by itself.
    static constexpr bool kOneStatement = true;

    template <class Body>
    int Write(Body body) {
        return Write(false, body);
    }

    template <class Body>
    int Write(bool oneStatement, Body body) {
        if (int rc = Open(true); rc != 0) return rc;
        if (inTransaction_ && oneStatement) return body();
        if (inTransaction_) {
            // Inside a transaction each call is a savepoint of its own.
            if (int rc = Run("SAVEPOINT call"); rc != SQLITE_OK) return Errno(rc);
            int result = body();
            if (result != 0) {
                // ROLLBACK TO undoes the changes but keeps the savepoint, so RELEASE has to follow
                // in both cases. Earlier calls of the transaction stay intact.
                Run("ROLLBACK TO call");
                keyIds_.clear();
            }
            Run("RELEASE call");
            return result;
        }
        if (int rc = Run("BEGIN IMMEDIATE"); rc != SQLITE_OK) return Errno(rc);
        int result = body();
        int rc = Run(result == 0 ? "COMMIT" : "ROLLBACK");
        if (result == 0 && rc != SQLITE_OK) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            Run("ROLLBACK");
            return Errno(rc);
        }
        return result;
    }

    std::optional<int64_t> Child(int64_t parent, std::string_view name) {
        // UNIQUE(parent, name) means there is at most one row to find.
        Query q = Prepare("SELECT id FROM keys WHERE parent=? AND name=?");
        q.Bind(1, parent);
        q.BindText(2, name);
        if (q.Step() != SQLITE_ROW) return std::nullopt;
        return q.Int(0);
    }

    // Inside a transaction nobody else changes the store, so the ids found are kept.
    std::optional<int64_t> Find(const Path& path) {
        std::string folded;
        if (inTransaction_) {
            folded = FoldedPath(path);
            if (auto found = keyIds_.find(folded); found != keyIds_.end()) return found->second;
        }
        int64_t id = kTop;
        for (std::string_view name : path) {
            std::optional<int64_t> child = Child(id, name);
            if (!child) return std::nullopt;
            id = *child;
        }
        if (inTransaction_) Remember(std::move(folded), id);
        return id;
    }

    // The ids kept are a cache: bounded, so that a transaction over a big tree (an import, a
    // hive load, an export) keeps its memory flat.
    void Remember(std::string folded, int64_t id) {
        if (keyIds_.size() >= kKnownKeys) keyIds_.clear();
        keyIds_[std::move(folded)] = id;
    }
    static constexpr size_t kKnownKeys = 4096;

    std::string file_;
    sqlite3* db_ = nullptr;
    bool writable_ = false;
    bool inTransaction_ = false;
    // Owns the prepared statements of the current connection; Close finalizes them.
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    // Filled only during a transaction, and emptied when it ends, when a key is deleted and when a
    // savepoint is undone.
    std::unordered_map<std::string, int64_t> keyIds_;
};

}  // namespace

std::shared_ptr<Backend> OpenSqliteStore(const std::string& file) {
    // Touches no file yet; the first call that needs the database opens it.
    return std::make_shared<SqliteStore>(file);
}

std::shared_ptr<Backend> LocalStore() {
    // A function-local static is initialized once, even when several threads arrive together.
    static std::shared_ptr<Backend> store = OpenSqliteStore(QuartetHome() + "/registry.db");
    return store;
}

}  // namespace registry
