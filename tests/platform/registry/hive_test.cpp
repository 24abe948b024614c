/*
 * Saves a small registry tree as a hive file, then reads it whole, reads it with damage done to
 * it, and loads it into another key. The fixture builds the tree in an SQLite store, saves it with
 * SaveHive and keeps the file's bytes in file_. Node and ValueNode follow the offsets in those
 * bytes, so that a test can patch one exact field. Damage must end in EBADMSG, and a failed load
 * must leave the target key as it was.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/registry/hive/hive.h"
#include "platform/registry/hive/hive_format.h"
#include "platform/registry/hive/hive_reader.h"
#include "platform/registry/sqlite_store.h"
#include "tests/support/scratch_dir.h"

namespace registry::hive {
namespace {

// Returns 0 from both callbacks so that reading goes on. The totals remain after a failed read and
// show how much was delivered before the refusal.
class Collector : public HiveVisitor {
  public:
    int Key(const std::vector<std::string>&, std::string_view) override {
        ++keys;
        return 0;
    }
    int Value(std::string_view, uint32_t, std::string_view data) override {
        ++values;
        bytes += data.size();
        return 0;
    }
    int keys = 0;
    int values = 0;
    size_t bytes = 0;
};

// A saved hive of Root\A\B with a few values, and where its cells are.
class HiveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QUARTET_HOME", dir_.path().c_str(), 1);
        registry::Key machine(OpenSqliteStore(dir_ / "registry.db"), "HKEY_LOCAL_MACHINE");
        registry::Key key;
        ASSERT_EQ(CreateKey(machine, "Software\\Root\\A\\B", "cls", key), 0);
        // The three sizes are stored in three ways: 3 bytes inside the value node, 100 in a cell
        // of their own, 40000 split into segments. ValueNode(0), (1) and (2) rely on this order.
        ASSERT_EQ(SetValue(key, "small", kBinary, "abc"), 0);
        ASSERT_EQ(SetValue(key, "cell", kBinary, std::string(100, 'x')), 0);
        ASSERT_EQ(SetValue(key, "big", kBinary, std::string(40000, 'y')), 0);
        ASSERT_EQ(OpenKey(machine, "Software\\Root", root_), 0);
        ASSERT_EQ(SaveHive(root_, dir_ / "saved.hiv"), 0);
        std::ifstream in(dir_ / "saved.hiv", std::ios::binary);
        file_.assign(std::istreambuf_iterator<char>(in), {});
    }

    // File position of the data of the key node `depth` levels below the root.
    size_t Node(int depth) {
        // Cell offsets count from the end of the base block, and 4 bytes of cell size precede the
        // data; hence kBaseBlockSize and + 4 throughout.
        uint32_t cell = Get32(file_, kRootCellField);
        for (int i = 0; i < depth; ++i) {
            uint32_t list = Get32(file_, kBaseBlockSize + cell + 4 + kNkSubkeyList);
            // Skips the cell size and the list's own 4-byte header to reach the first entry. That
            // is enough here, as no key has more than one subkey: depth 1 is A, depth 2 is B.
            cell = Get32(file_, kBaseBlockSize + list + 4 + 4);
        }
        return kBaseBlockSize + cell + 4;
    }

    // File position of the data of the n-th value of key B.
    size_t ValueNode(int n) {
        uint32_t list = Get32(file_, Node(2) + kNkValueList);
        // A value list has no header, only 4-byte offsets: entry 2 lies 4 + 2 * 4 = 12 bytes into
        // the cell.
        return kBaseBlockSize + Get32(file_, kBaseBlockSize + list + 4 + n * 4) + 4;
    }

    ScratchDir dir_;
    std::string file_;
    registry::Key root_;
};

TEST_F(HiveFile, SoundHiveReadsWhole) {
    Collector all;
    ASSERT_EQ(ReadHive(file_, all), 0);
    // Root itself, A and B.
    EXPECT_EQ(all.keys, 3);
    EXPECT_EQ(all.values, 3);
    EXPECT_EQ(all.bytes, 3u + 100 + 40000);
}

TEST_F(HiveFile, DamageIsRefusedWithinBounds) {
    struct Case {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"subkey list shared with the parent (a loop)",
         [this] {
             // B gets the root's list, which names A, so a reader that followed it would go A, B,
             // A, B without end.
             Put32(file_, Node(2) + kNkSubkeyCount, 1);
             Put32(file_, Node(2) + kNkSubkeyList, Get32(file_, Node(0) + kNkSubkeyList));
         }},
        {"huge value count", [this] { Put32(file_, Node(2) + kNkValueCount, ~0u); }},
        {"subkey count beyond the list", [this] { Put32(file_, Node(1) + kNkSubkeyCount, 2); }},
        {"name longer than its cell", [this] { Put16(file_, Node(1) + kNkNameLength, 0xffff); }},
        {"class longer than its cell", [this] { Put16(file_, Node(2) + kNkClassLength, 0xfff0); }},
        {"data larger than its cell",
         [this] { Put32(file_, ValueNode(1) + kVkDataSize, 0x7fffffff); }},
        {"inline data over 4 bytes",
         [this] { Put32(file_, ValueNode(0) + kVkDataSize, kDataInline | 5); }},
        {"big data with one segment too few",
         [this] {
             // The value's data field leads to the segment record, whose count follows the cell
             // size and a 2-byte signature. The 40000 bytes need three segments; the count now
             // says two.
             uint32_t db = Get32(file_, ValueNode(2) + kVkData);
             Put16(file_, kBaseBlockSize + db + 4 + 2, 2);
         }},
        {"offset outside the bins", [this] { Put32(file_, Node(0) + kNkSubkeyList, 0x7ffffff8); }},
        {"offset into a bin header", [this] { Put32(file_, Node(0) + kNkSubkeyList, 8); }},
        {"free cell",
         [this] {
             // Steps back to the cell's size field. A cell in use has a negative size, so changing
             // the sign marks it as free.
             size_t cell = Node(1) - 4;
             Put32(file_, cell, -Get32(file_, cell));
         }},
    };
    std::string sound = file_;
    for (const Case& c : cases) {
        // Each case starts from the sound bytes; otherwise Node and ValueNode would follow offsets
        // that an earlier case had broken.
        file_ = sound;
        c.damage();
        Collector partial;
        EXPECT_EQ(ReadHive(file_, partial), EBADMSG) << c.what;
        // A loop or a huge count must not make the reader hand out more data than the file holds.
        EXPECT_LE(partial.bytes, file_.size()) << c.what;
    }
}

TEST_F(HiveFile, FailedLoadChangesNothing) {
    file_[kBaseBlockSize + 100] ^= 0x55;
    // The bytes are both altered and cut short. The temporary stream closes at the end of the
    // statement, so the file is complete before LoadHive reads it.
    std::ofstream(dir_ / "damaged.hiv", std::ios::binary) << file_.substr(0, 6000);
    registry::Key machine(OpenSqliteStore(dir_ / "registry.db"), "HKEY_LOCAL_MACHINE");
    registry::Key target;
    ASSERT_EQ(CreateKey(machine, "Software\\Target", "", target), 0);
    EXPECT_EQ(LoadHive(target, dir_ / "damaged.hiv"), EBADMSG);
    EXPECT_EQ(LoadHive(target, dir_ / "missing.hiv"), ENOENT);
    std::vector<Subkey> subkeys;
    ASSERT_EQ(ListSubkeys(target, subkeys), 0);
    EXPECT_TRUE(subkeys.empty());
    // The same key still accepts a sound hive after two failed loads.
    ASSERT_EQ(LoadHive(target, dir_ / "saved.hiv"), 0);
    KeyInfo info;
    registry::Key b;
    // The contents of the saved root land directly under the target, so the path has no "Root" in
    // it.
    ASSERT_EQ(OpenKey(target, "A\\B", b), 0);
    ASSERT_EQ(QueryKeyInfo(b, info), 0);
    EXPECT_EQ(info.className, "cls");
    EXPECT_EQ(info.values, 3u);
}

}  // namespace
}  // namespace registry::hive
