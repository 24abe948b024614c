/*
 * Exercises the registry calls against a SQLite store in a scratch folder and checks their return
 * codes, stored bytes, listing order and what a later process would find. A Key from CreateKey or
 * OpenKey is the entry to the value and listing calls, which answer 0 or an error number and fill
 * a caller's variable. Tests that care about what reached the file read it back through a second
 * store opened on the same path. Two tests fork, because races between writers and lost file
 * permissions have to be seen from separate processes.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry/sqlite_store.h"
#include "tests/support/scratch_dir.h"

namespace registry {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// and no store file. Members are destroyed in reverse order of declaration: machine_ lets go of
// its store before dir_ removes the folder, so keep dir_ first.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // OpenRoot is given no file name, yet the test of the roots expects it to reach the same
        // file as Machine(). This variable is what ties the two together, so it has to be set
        // before a test opens a root.
        setenv("QUARTET_HOME", dir_.path().c_str(), 1);
        file_ = dir_ / "registry.db";
        machine_ = Machine();
    }

    // A fresh handle on the store file, as a new process would have.
    Key Machine() { return Key(OpenSqliteStore(file_), "HKEY_LOCAL_MACHINE"); }

    // CreateKey makes missing parents and opens a key that is already there, so tests also use
    // this helper to fetch an existing key such as "Software".
    Key Create(const Key& parent, std::string_view path, std::string_view className = "") {
        Key key;
        // ASSERT macros return without a value and cannot be used in a function that returns one.
        // A failure here is recorded, and the test goes on with whatever key holds.
        EXPECT_EQ(CreateKey(parent, path, className, key), 0) << path;
        return key;
    }

    // Names come back in the order ListSubkeys gives them, unsorted, so a comparison with a fixed
    // list checks the order too.
    std::vector<std::string> SubkeyNames(const Key& key) {
        std::vector<Subkey> subkeys;
        EXPECT_EQ(ListSubkeys(key, subkeys), 0);
        std::vector<std::string> names;
        for (const Subkey& s : subkeys) names.push_back(s.name);
        return names;
    }

    std::vector<std::string> ValueNames(const Key& key) {
        std::vector<Value> values;
        EXPECT_EQ(ListValues(key, values), 0);
        std::vector<std::string> names;
        for (const Value& v : values) names.push_back(v.name);
        return names;
    }

    ScratchDir dir_;
    std::string file_;
    Key machine_;
};

TEST_F(RegistryTest, ValuesKeepTypeAndExactBytes) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    // Data is built with an explicit length where it holds zero bytes. A plain literal would stop
    // at the first one: "default\0" is 8 bytes here, not 7, and "a\0b\0\0" is 5.
    struct Case {
        std::string name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {"", kString, std::string("default\0", 8)},
        {"empty string", kString, ""},
        {"empty binary", kBinary, ""},
        {"every byte", kBinary, everyByte},
        {"dword", kDword, std::string("\xff\xff\xff\xff", 4)},
        {"multi", kMultiString, std::string("a\0b\0\0", 5)},
        {"odd type", 0x12345678, "x"},
        {"one megabyte", kBinary, std::string(1 << 20, '\xa5') + everyByte},
    };
    Key key = Create(machine_, "Software\\Types");
    // ASSERT stops at the first value that cannot be stored, as the checks below need all eight.
    for (const Case& c : cases) ASSERT_EQ(SetValue(key, c.name, c.type, c.data), 0) << c.name;

    Key again;
    // Reading goes through a newly opened store, so the values must have reached the file and not
    // just the first handle.
    ASSERT_EQ(OpenKey(Machine(), "Software\\Types", again), 0);
    for (const Case& c : cases) {
        Value value;
        ASSERT_EQ(QueryValue(again, c.name, value), 0) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.data) << c.name;
    }
    std::vector<Value> listed;
    ASSERT_EQ(ListValues(again, listed), 0);
    ASSERT_EQ(listed.size(), std::size(cases));
    // Values are listed in creation order, so the last one is the big one: 1048576 bytes and then
    // the 256 different ones, 1048832 in all.
    EXPECT_EQ(listed.back().data, cases[std::size(cases) - 1].data);
    KeyInfo info;
    ASSERT_EQ(QueryKeyInfo(again, info), 0);
    EXPECT_EQ(info.values, std::size(cases));
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
    Key key = Create(machine_, "Software\\MixedCase");
    // Starts as true so that the false expected below can only have been written by CreateKey.
    bool created = true;
    Key same;
    ASSERT_EQ(CreateKey(machine_, "SOFTWARE\\mixedcase", "", same, &created), 0);
    EXPECT_FALSE(created);
    // "Classes" was never created by this test: a new store already holds it. The second CreateKey
    // added no key, so "MixedCase" appears once, in its first spelling.
    EXPECT_EQ(SubkeyNames(Create(machine_, "Software")),
              std::vector<std::string>({"Classes", "MixedCase"}));

    ASSERT_EQ(SetValue(key, "Name", kString, "1"), 0);
    // Writing under another spelling and through the other handle updates the same value: the data
    // becomes "2" while the name stays "Name".
    ASSERT_EQ(SetValue(same, "NAME", kString, "2"), 0);
    Value value;
    ASSERT_EQ(QueryValue(key, "name", value), 0);
    EXPECT_EQ(value.name, "Name");
    EXPECT_EQ(value.data, "2");
    EXPECT_EQ(ValueNames(key), std::vector<std::string>({"Name"}));
    EXPECT_EQ(DeleteValue(key, "nAmE"), 0);
    EXPECT_EQ(QueryValue(key, "Name", value), ENOENT);
    // Deleting is not repeatable in silence: a value that is already gone gives ENOENT.
    EXPECT_EQ(DeleteValue(key, "Name"), ENOENT);
}

TEST_F(RegistryTest, SubkeysInNameOrderValuesInCreationOrder) {
    Key key = Create(machine_, "Software\\Order");
    for (const char* name : {"b", "C", "a", "B2", "A1"}) Create(key, name);
    // Order ignores case. Sorting by bytes would put the capitals first and give A1, B2, C, a, b.
    EXPECT_EQ(SubkeyNames(key), std::vector<std::string>({"a", "A1", "b", "B2", "C"}));

    for (const char* name : {"z", "a", "M"}) ASSERT_EQ(SetValue(key, name, kDword, "1234"), 0);
    ASSERT_EQ(SetValue(key, "A", kString, "x"), 0);  // an update keeps its place
    EXPECT_EQ(ValueNames(key), std::vector<std::string>({"z", "a", "M"}));
    // Deleting gives up the place in the list. "Z" is then a new value and goes to the end,
    // whereas setting "A" above kept the place of "a".
    ASSERT_EQ(DeleteValue(key, "z"), 0);
    ASSERT_EQ(SetValue(key, "Z", kString, "x"), 0);
    EXPECT_EQ(ValueNames(key), std::vector<std::string>({"a", "M", "Z"}));
}

TEST_F(RegistryTest, ClassesAreKeptAndOnlySetOnNewKeys) {
    Key key = Create(machine_, "Software\\Classy\\Leaf", "leaf class");
    // The key exists by now, so this call just opens it and its class argument has no effect.
    Create(machine_, "Software\\Classy\\Leaf", "ignored");
    KeyInfo info;
    ASSERT_EQ(QueryKeyInfo(key, info), 0);
    EXPECT_EQ(info.className, "leaf class");
    Key parent;
    ASSERT_EQ(OpenKey(machine_, "Software\\Classy", parent), 0);
    std::vector<Subkey> subkeys;
    ASSERT_EQ(ListSubkeys(parent, subkeys), 0);
    ASSERT_EQ(subkeys.size(), 1u);
    EXPECT_EQ(subkeys[0].className, "leaf class");
    // A class is counted bytes, not a C string: the 9 bytes include a zero after "new" that must
    // survive the round trip.
    ASSERT_EQ(SetKeyClass(key, std::string("new\0class", 9)), 0);
    ASSERT_EQ(QueryKeyInfo(key, info), 0);
    EXPECT_EQ(info.className, std::string("new\0class", 9));
    ASSERT_EQ(QueryKeyInfo(parent, info), 0);
    EXPECT_EQ(info.subkeys, 1u);
}

TEST_F(RegistryTest, DeleteKeyRules) {
    Key leaf = Create(machine_, "Software\\Del\\Leaf");
    ASSERT_EQ(SetValue(leaf, "v", kString, "x"), 0);
    // Subkeys block a deletion, values do not: "Del" is refused because of "Leaf", while "Leaf" is
    // deleted further down although it still holds "v".
    EXPECT_EQ(DeleteKey(machine_, "Software\\Del"), ENOTEMPTY);
    EXPECT_EQ(DeleteKey(machine_, "Software\\Del\\Missing"), ENOENT);
    // Built-in keys cannot be deleted, and neither can the key that the empty path stands for, the
    // handle's own. Both give EACCES, not ENOENT.
    EXPECT_EQ(DeleteKey(machine_, "Software\\Classes"), EACCES);
    EXPECT_EQ(DeleteKey(machine_, ""), EACCES);
    EXPECT_EQ(DeleteKey(machine_, "software\\del\\leaf"), 0);
    // The handle stays, the key is gone.
    Value value;
    EXPECT_EQ(QueryValue(leaf, "v", value), ENOENT);
    // Writing through a handle whose key is gone must fail, not bring the key back.
    EXPECT_EQ(SetValue(leaf, "v", kString, "x"), ENOENT);
    Key again = Create(machine_, "Software\\Del\\Leaf");
    // A key made again under the same path starts empty, which shows that the old values went with
    // the old key.
    EXPECT_EQ(ValueNames(again), std::vector<std::string>());
    EXPECT_EQ(DeleteKey(machine_, "Software\\Del\\Leaf"), 0);
    EXPECT_EQ(DeleteKey(machine_, "Software\\Del"), 0);
}

TEST_F(RegistryTest, TreesAreAtMost512Deep) {
    std::string path = "Software";
    // The machine key counts as level 1 and "Software" as level 2 would be one too many for the
    // loop's own count, so follow the path: "Software" plus 510 times "\k" is 511 names, which
    // with the machine key makes 512. One more name is then refused.
    for (int depth = 2; depth < 512; ++depth) path += "\\k";
    Key deepest;
    EXPECT_EQ(CreateKey(machine_, path, "", deepest), 0);
    EXPECT_EQ(CreateKey(deepest, "one more", "", deepest), ENAMETOOLONG);
}

TEST_F(RegistryTest, ReadsWithoutStoreFile) {
    Key key;
    EXPECT_EQ(OpenKey(machine_, "Software\\Classes", key), 0);
    EXPECT_EQ(OpenKey(machine_, "Software\\Missing", key), ENOENT);
    // With no file on disk the reads are answered with the built-in keys, and missing names still
    // give ENOENT.
    EXPECT_EQ(SubkeyNames(machine_), std::vector<std::string>({"Software", "System"}));
    Value value;
    EXPECT_EQ(QueryValue(machine_, "x", value), ENOENT);
    EXPECT_EQ(ValueNames(machine_), std::vector<std::string>());
    KeyInfo info;
    EXPECT_EQ(QueryKeyInfo(machine_, info), 0);
    EXPECT_EQ(info.subkeys, 2u);
    // Reading must not create the store as a side effect. This check has to come before the first
    // write below.
    EXPECT_FALSE(fs::exists(file_));

    // The store made by the first write has the same keys.
    Create(machine_, "Software\\New");
    EXPECT_EQ(SubkeyNames(Machine()), std::vector<std::string>({"Software", "System"}));
    EXPECT_EQ(SubkeyNames(Create(machine_, "Software")),
              std::vector<std::string>({"Classes", "New"}));
}

TEST_F(RegistryTest, RootsAndRemoteMachines) {
    Key root;
    ASSERT_EQ(OpenRoot(Root::ClassesRoot, root), 0);
    EXPECT_EQ(root.path(), "HKEY_LOCAL_MACHINE\\Software\\Classes");
    Key ext = Create(root, ".txt");
    Key viaMachine;
    // The key made under the classes root is found below the machine key in a separate store, so
    // both names lead to one place. The changed case shows that the lookup ignores it here too.
    EXPECT_EQ(OpenKey(Machine(), "Software\\Classes\\.TXT", viaMachine), 0);
    ASSERT_EQ(OpenRoot(Root::CurrentConfig, root), 0);
    // An empty path opens the key itself.
    EXPECT_EQ(OpenKey(root, "", viaMachine), 0);
    for (Root top : {Root::Users, Root::CurrentUser}) {
        ASSERT_EQ(OpenRoot(top, root), 0);
        Create(root, "Software\\X");
    }
}

TEST_F(RegistryTest, TransactionsAreAllOrNothing) {
    Key key = Create(machine_, "Software\\Batch");
    {
        // The calls in this block never mention batch: constructing it on key is what puts them in
        // the transaction, through key and through sub as well.
        Transaction batch(key);
        ASSERT_EQ(batch.status(), 0);
        ASSERT_EQ(SetValue(key, "kept", kString, "1"), 0);
        Key sub = Create(key, "Sub\\Deeper");
        ASSERT_EQ(SetValue(sub, "v", kString, "1"), 0);
        // A failed call changes nothing and the transaction goes on.
        EXPECT_EQ(DeleteKey(key, "Sub"), ENOTEMPTY);
        ASSERT_EQ(DeleteKey(key, "Sub\\Deeper"), 0);
        // Changes are visible inside the transaction before the commit: the key deleted one line
        // up is already gone for its old handle.
        EXPECT_EQ(SetValue(sub, "v", kString, "1"), ENOENT);
        ASSERT_EQ(batch.Commit(), 0);
    }
    EXPECT_EQ(ValueNames(key), std::vector<std::string>({"kept"}));
    EXPECT_EQ(SubkeyNames(key), std::vector<std::string>({"Sub"}));
    {
        // This block ends without Commit, so the destructor undoes both changes. The checks that
        // follow expect the state left by the first block.
        Transaction batch(key);
        ASSERT_EQ(SetValue(key, "dropped", kString, "1"), 0);
        Create(key, "Dropped");
    }
    Key fresh;
    ASSERT_EQ(OpenKey(Machine(), "Software\\Batch", fresh), 0);
    EXPECT_EQ(ValueNames(fresh), std::vector<std::string>({"kept"}));
    EXPECT_EQ(SubkeyNames(fresh), std::vector<std::string>({"Sub"}));
}

// Runs `body` in a child process and returns its exit status.
template <class Body>
int InChild(Body body) {
    pid_t pid = fork();
    // _exit skips destructors and exit handlers. With a normal return or exit the child could
    // remove the scratch folder and print test output that belong to the parent.
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal is reported the way shells do it: signal 11 gives 139, well away
    // from the small codes that bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Twenty processes each write 25 values under names of their own, so exactly 500 must be there at
// the end. One missing means that a writer's change was overwritten or dropped.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 20;
    constexpr int kEach = 25;
    // The writers also race to create the store itself.
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            Key key;
            // The child opens its own store after the fork, since a SQLite connection must not be
            // carried into a child process. The error number serves as exit status and shows up in
            // the parent's message.
            if (int rc = CreateKey(Machine(), "Software\\Shared", "", key); rc != 0) _exit(rc);
            for (int i = 0; i < kEach; ++i) {
                std::string name = "w" + std::to_string(w) + "_" + std::to_string(i);
                if (SetValue(key, name, kString, name) != 0) _exit(2);
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    Key key;
    ASSERT_EQ(OpenKey(Machine(), "Software\\Shared", key), 0);
    std::vector<Value> values;
    ASSERT_EQ(ListValues(key, values), 0);
    EXPECT_EQ(values.size(), size_t{kWriters * kEach});
    // Name and data were written equal, so this also catches data stored under another writer's
    // name.
    for (const Value& v : values) EXPECT_EQ(v.name, v.data);
}

TEST_F(RegistryTest, StoreThatCannotBeWrittenIsStillRead) {
    Key key = Create(machine_, "Software\\Locked");
    ASSERT_EQ(SetValue(key, "v", kString, "kept"), 0);
    // Both handles are dropped before the modes change and the child starts, so the child works
    // with the store it opens itself.
    machine_ = Key();
    key = Key();
    // Nobody may read the folder and the file, but not write them (root ignores the modes).
    chmod(dir_.path().c_str(), 0555);
    chmod(file_.c_str(), 0444);
    int status = InChild([&] {
        // Root passes the mode checks, so a child running as root gives up its ids first. The
        // group goes before the user: after setuid the process no longer has the right to change
        // its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 10;
        Key reader;
        if (OpenKey(Machine(), "Software\\Locked", reader) != 0) return 11;
        Value value;
        if (QueryValue(reader, "v", value) != 0 || value.data != "kept") return 12;
        // Each step returns its own number, because a failed expectation inside the child would
        // not reach the parent. The refused write must give EACCES and, as checked below, leave
        // "kept" readable.
        if (SetValue(reader, "v", kString, "lost") != EACCES) return 13;
        Key created;
        if (CreateKey(reader, "New", "", created) != EACCES) return 14;
        if (QueryValue(reader, "v", value) != 0 || value.data != "kept") return 15;
        return 0;
    });
    // Removing a file needs write access to its folder, so this must be restored before ScratchDir
    // cleans up.
    chmod(dir_.path().c_str(), 0700);
    EXPECT_EQ(status, 0);
}

TEST_F(RegistryTest, DamagedStoreGivesErrorCodes) {
    // The temporary stream closes at the end of this statement, so all 8192 bytes are on disk
    // before the first call. They do not start with a SQLite header.
    std::ofstream(file_) << std::string(8192, 'x');
    Key key;
    int rc = OpenKey(machine_, "Software", key);
    EXPECT_NE(rc, 0);
    // Damage must not look like a missing key, or a caller could take the store for an empty one.
    EXPECT_NE(rc, ENOENT);
    EXPECT_NE(CreateKey(machine_, "Software\\X", "", key), 0);
    Value value;
    EXPECT_NE(QueryValue(machine_, "v", value), 0);
}

}  // namespace
}  // namespace registry
