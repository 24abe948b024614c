/*
 * Checks reading a real Jet file through the engine, the checks of a file's bytes, and the
 * handling of output and faults while the Jet library works. The DbJet fixture unpacks a database,
 * writes it to a scratch folder and opens it, and its tests either read through that connection or
 * damage the unpacked bytes in memory. The property record tests build their records by hand and
 * need no file. The LibraryMessages tests capture standard output and error, and those that end
 * the process run it in a child through EXPECT_EXIT.
 */
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_file.h"
#include "platform/dbengine/jet_messages.h"
#include "tests/support/scratch_dir.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#endif
#endif

namespace dbengine {
namespace {

// The Jet test files live beside the project, compressed; absent, the tests skip.
std::string JetFolder() {
    // The environment variable wins over the source folder.
    if (const char* shared = std::getenv("QUARTET_SHARED"))
        return std::string(shared) + "/data/jet";
    const char* source = std::getenv("QUARTET_SOURCE_DIR");
    // Without QUARTET_SOURCE_DIR the path is relative to the current directory.
    return std::string(source ? source : ".") + "/../shared/data/jet";
}

// Decodes a whole xz file in memory. A file that is absent, empty or not decodable gives an empty
// string, which SetUp turns into a skip.
std::string Unpacked(const std::string& packed) {
    std::ifstream in(packed, std::ios::binary);
    std::string input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The decoder writes into a buffer of fixed size, so a file that unpacks to more than 20 times
    // its packed length fails to decode and also gives an empty string.
    std::string output(input.size() * 20, '\0');
    // The largest value puts no limit on the decoder's memory.
    uint64_t limit = UINT64_MAX;
    size_t inPos = 0, outPos = 0;
    if (input.empty() ||
        lzma_stream_buffer_decode(&limit, 0, nullptr, reinterpret_cast<uint8_t*>(input.data()),
                                  &inPos, input.size(), reinterpret_cast<uint8_t*>(output.data()),
                                  &outPos, output.size()) != LZMA_OK) {
        return "";
    }
    // Cuts off the unused zeros. The page checks look at the file's length, so the tail must not
    // stay.
    output.resize(outPos);
    return output;
}

// Gives each test its own copy of the database, opened, with the same bytes kept in nwind_ for
// tests that damage them.
class DbJet : public ::testing::Test {
  protected:
    void SetUp() override {
        nwind_ = Unpacked(JetFolder() + "/nwind.mdb.xz");
        // The skip returns from SetUp and keeps the test body from running, so no test meets a
        // null database_.
        if (nwind_.empty()) GTEST_SKIP() << "Jet test files not found in " << JetFolder();
        path_ = dir_ / "nwind.mdb";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before OpenDatabase reads it.
        std::ofstream(path_, std::ios::binary) << nwind_;
        database_ = engine_.GetWorkspace().OpenDatabase(path_);
    }

    // Members are destroyed in reverse order: database_ goes first, then engine_, and the folder
    // last.
    ScratchDir dir_;
    std::string nwind_;
    std::string path_;
    Engine engine_;
    std::unique_ptr<Database> database_;
};

// Tables are found whatever the case of the name and with or without brackets, and the definition
// gives the name as the file spells it.
TEST_F(DbJet, TableDefinitionsGiveTheirKeysPrimaryFirst) {
    TableDef orders = database_->GetTableDef("orders");
    EXPECT_EQ(orders.name, "Orders");
    // Stops the test here when there are no indexes, since the next lines read the first one.
    ASSERT_FALSE(orders.indexes.empty());
    EXPECT_TRUE(orders.indexes[0].primary);
    EXPECT_EQ(orders.indexes[0].fields, std::vector<std::string>{"OrderID"});
    for (const Index& index : orders.indexes) {
        if (index.name == "CustomerID") {
            EXPECT_FALSE(index.unique);
            EXPECT_EQ(index.fields, std::vector<std::string>{"CustomerID"});
        }
    }
    EXPECT_TRUE(database_->GetTableDef("[Shippers]").indexes.at(0).primary);
    EXPECT_THROW(database_->GetTableDef("Invoices"), EngineFailure);  // a stored query
}

// The types are compared in column order, so a missing, extra or moved field fails as well as a
// wrong type.
TEST_F(DbJet, FieldsCarryTheEngineTypes) {
    auto rows = database_->OpenRecordset("Products", kOpenSnapshot, kForwardOnly + kReadOnly);
    std::vector<int16_t> types;
    for (const Field& field : rows->Fields()) types.push_back(field.type);
    EXPECT_EQ(types, (std::vector<int16_t>{kTypeLong, kTypeText, kTypeLong, kTypeLong, kTypeText,
                                           kTypeCurrency, kTypeInteger, kTypeInteger, kTypeInteger,
                                           kTypeBoolean}));
    // A recordset just opened stands on its first row, so values can be read without a move.
    EXPECT_EQ(rows->AbsolutePosition(), 0);
    EXPECT_EQ(VariantText(rows->GetFieldValue(5)), "18");
    EXPECT_EQ(rows->GetFieldValue(9).type, VariantType::kBool);
}

// Reading b to its end while a is open must not move a, which still gives its first row
// afterwards.
TEST_F(DbJet, TwoRecordsetsReadApart) {
    auto a = database_->OpenRecordset("Shippers", kOpenSnapshot, kForwardOnly + kReadOnly);
    auto b = database_->OpenRecordset("Orders", kOpenSnapshot, kForwardOnly + kReadOnly);
    RowBlock block;
    // GetRows returns the number of rows fetched, and the 0 at the end stops the loop. With full
    // blocks, 830 rows come as eight of 100 and one of 30.
    int32_t orders = 0;
    while (int32_t got = b->GetRows(100, block)) orders += got;
    EXPECT_EQ(orders, 830);
    EXPECT_EQ(VariantText(a->GetFieldValue(1)), "Speedy Express");
}

// The refusal comes at different moments: a dynaset is refused when it is opened, while a snapshot
// opens and refuses AddNew and Edit.
TEST_F(DbJet, EverythingThatWritesIsRefused) {
    const int32_t readOnly = FailureCode(kErrReadOnly);
    // Gives the code of the failure thrown, or 0 when the call goes through, so a write that
    // succeeds fails the comparison.
    auto code = [](auto&& call) {
        try {
            call();
        } catch (const EngineFailure& failure) {
            return failure.code();
        }
        return 0;
    };
    EXPECT_EQ(code([&] { database_->Execute("delete * from Shippers"); }), readOnly);
    EXPECT_EQ(code([&] { database_->OpenRecordset("Shippers", kOpenDynaset, kSeeChanges); }),
              readOnly);
    EXPECT_EQ(code([&] { database_->CreateQueryDef("q", "select * from Shippers"); }), readOnly);
    auto rows = database_->OpenRecordset("Shippers", kOpenSnapshot, kForwardOnly + kReadOnly);
    EXPECT_EQ(code([&] { rows->AddNew(); }), readOnly);
    EXPECT_EQ(code([&] { rows->Edit(); }), readOnly);
}

// Each case makes one change to a copy of the real file and expects the exact message for it. The
// offsets and page numbers belong to this nwind.mdb, so another copy of the database would need
// them worked out again.
TEST_F(DbJet, PageChecksPassTheRealFileAndCatchDamage) {
    const auto fault = [](const std::string& file) {
        return jet::PageStructureFault(reinterpret_cast<const unsigned char*>(file.data()),
                                       file.size());
    };
    // An empty string means that no fault was found.
    EXPECT_EQ(fault(nwind_), "");
    constexpr size_t kPage = 2048;  // a Jet 3 file
    // Finds the first page after the catalog's definition on page 2 whose first byte marks it as a
    // data page.
    size_t data = 3;
    while (nwind_[data * kPage] != 0x01) ++data;
    const std::string page = std::to_string(data);
    // A page number in the three bytes of a row pointer.
    const auto pointer = [](size_t number) {
        // The lowest byte goes first: page 754 is 0x2f2 and gives f2 02 00.
        return std::string{char(number), char(number >> 8), char(number >> 16)};
    };
    // One damage to the file and the message it must bring.
    struct Case {
        const char* what;
        size_t at;          // where the bytes go, or the length to keep when `bytes` is empty
        std::string bytes;  // little-endian where they are numbers
        std::string fault;
    };
    // The page numbers can be read from the bytes. For the definition cases, 02 00 00 00 makes
    // page 2 continue on itself, and ff ff 00 00 names page 65535, past the end. A row pointer has
    // the row first and then the page, so 00 62 02 00 is row 0 of page 0x262 = 610, which makes
    // the long value's row lead back to itself. A row number of c8 is 200, more than the page has.
    const Case cases[] = {
        {"truncated", kPage * 100 + 7, "", "the file is not a whole number of pages"},
        {"catalog only", kPage * 2, "", "the file ends before its catalog"},
        {"unknown version", 0x14, "\x40", "unknown version 64"},
        {"catalog page kind", kPage * 2, "\x01",
         "page 2: the catalog's table definition is missing"},
        {"definition in a circle", kPage * 2 + 4, std::string("\x02\0\0\0", 4),
         "page 2: a table definition runs in a circle"},
        {"definition past the end", kPage * 2 + 4, std::string("\xff\xff\0\0", 4),
         "page 2: a table definition continues past the end"},
        {"definition onto data", kPage * 2 + 4, std::string(1, char(data)) + std::string(3, '\0'),
         "page 2: a table definition continues on a page of another kind"},
        {"row outside its page", data * kPage + 10, std::string("\x01\0", 2),
         "page " + page + ": a row begins outside the page"},
        {"too many rows", data * kPage + 8, "\xff\x7f",
         "page " + page + ": more rows than the page holds"},
        // The catalog's map of used pages is row 0 of the first data page, a bitmap from
        // page 0 on; its first index begins at page 9.
        {"map row missing", kPage * 2 + 0x23, std::string(1, '\xc8') + pointer(data),
         "page 2: a usage map's row is missing"},
        {"map past the end", kPage * 2 + 0x23, std::string("\0\xff\xff\0", 4),
         "page 2: a usage map lies outside the file"},
        {"map on a definition", kPage * 2 + 0x23, std::string("\0\x02\0\0", 4),
         "page 2: a usage map lies on a page of another kind"},
        {"map of no kind", data * kPage + kPage - 133, "\x07",
         "page 2: a usage map of an unknown kind"},
        {"map cut short", data * kPage + 10, std::string("\xfe\x07", 2),
         "page 2: a usage map's row is too short"},
        {"map pages elsewhere", data * kPage + kPage - 133, std::string("\x01\x02\0\0\0", 5),
         "page 2: a usage map page is of another kind"},
        {"columns past the end", kPage * 2 + 0x19, "\xff\x00",
         "page 2: a table definition ends inside its columns or indexes"},
        {"too many columns", kPage * 2 + 0x19, "\x01\x01",
         "page 2: more columns than a table may have"},
        {"index past the end", kPage * 2 + 536, std::string("\xff\xff\0\0", 4),
         "page 2: an index lies outside the file"},
        {"index on data", kPage * 2 + 536, pointer(data) + std::string(1, '\0'),
         "page 2: an index begins on a page of another kind"},
        // Rows of the catalog on page 18: row 14 moved to row 10 of page 548; row 3's memo
        // lies in row 28 of page 754, row 22's in a chain of rows from row 0 of page 610.
        {"moved to no row", kPage * 18 + 1197, "\xc8",
         "page 18, row 14: it moved to a row that is not one of its table's"},
        {"long value past its row", kPage * 18 + 1806 + 39 + 1, "\x7f",
         "page 18, row 3: a long value's length is not that of its rows"},
        {"long value on a table's page", kPage * 754 + 4, std::string("\x02\0\0\0", 4),
         "page 18, row 3: a long value lies outside the file or on a page of another kind"},
        {"long value in a circle", kPage * 610 + 12, std::string("\0\x62\x02\0", 4),
         "page 18, row 22: a long value's rows run in a circle or are another's"},
        {"row of more columns", kPage * 18 + 1806, "\x7f",
         "page 18, row 3: it has more columns than its table"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damages do not add up.
        std::string damaged = nwind_;
        if (c.bytes.empty()) {
            damaged.resize(c.at);
        } else {
            // As many bytes go in as come out, so everything behind them keeps its offset.
            damaged.replace(c.at, c.bytes.size(), c.bytes);
        }
        EXPECT_EQ(fault(damaged), c.fault) << c.what;
    }
}

// Builds the long row by hand, checks that the page checks accept it, then reads it back through
// the engine.
TEST_F(DbJet, ARowLongerThan256BytesIsReadThroughItsJumpTable) {
    // Shippers' third row (page 583, row 2) made 331 bytes long: its phone number lies past
    // byte 256, which its one-byte offset reaches through the jump table's entry.
    constexpr size_t kPage = 2048, kEnd = 583 * kPage + 1972;
    // The row is 5 + 300 + 20 + 6 = 331 bytes. Its last six hold the offsets from the end
    // backwards: 0x45 is 69 + 256 = 325, the end of the data, 0x31 is 49 + 256 = 305, where the
    // phone number begins, and 0x05 is where the name begins. The explicit length of the first
    // piece keeps its zero bytes.
    const std::string row = std::string("\x03\x03\0\0\0", 5) + std::string(300, 'a') +
                            std::string(20, 'b') + "\x45\x31\x05\x01\x02\x07";
    std::string file = nwind_;
    // The row keeps its end and grows towards the front of the page, so the rows behind it stay
    // where they are.
    file.replace(kEnd - row.size(), row.size(), row);
    // 1972 - 331 = 1641, which is 0x669 and is stored as 69 06.
    const size_t start = 1972 - row.size();
    // The list of row offsets begins at byte 10 of the page with two bytes a row, so row 2 has
    // bytes 14 and 15.
    file[583 * kPage + 14] = char(start);
    file[583 * kPage + 15] = char(start >> 8);
    const auto fault = [](const std::string& bytes) {
        return jet::PageStructureFault(reinterpret_cast<const unsigned char*>(bytes.data()),
                                       bytes.size());
    };
    EXPECT_EQ(fault(file), "");
    // A file of its own, since the fixture has nwind.mdb open.
    const std::string path = dir_ / "long_row.mdb";
    std::ofstream(path, std::ios::binary) << file;
    auto database = engine_.GetWorkspace().OpenDatabase(path);
    auto rows = database->OpenRecordset("Shippers", kOpenSnapshot, kForwardOnly + kReadOnly);
    RowBlock block;
    // Stops here unless all three rows came, because the next lines read the third. In the block
    // the field comes first, then the row.
    ASSERT_EQ(rows->GetRows(3, block), 3);
    EXPECT_EQ(VariantText(block.at(1, 2)), std::string(300, 'a'));
    EXPECT_EQ(VariantText(block.at(2, 2)), std::string(20, 'b'));
    // Its end of data past the jump: 0xff + 256 lies beyond the offsets.
    file[kEnd - 6] = '\xff';
    EXPECT_EQ(fault(file),
              "page 583, row 2: its variable-length values overrun it or are out of order");
}

// The record is 52 bytes long. After the four bytes of its kind, the names block begins at 4 and
// is 0x1a = 26 bytes with its own head, so the object's block begins at 30, and its 0x16 = 22
// bytes end exactly at 52. The property at 42 is 0x0a = 10 bytes long and ends there too.
TEST(JetPropertyRecords, SoundOnesPassAndEveryLengthIsChecked) {
    // A catalog row's record from DateTestDatabase.mdb: the names block with "KeepLocal",
    // then a block for the object itself with one text property.
    const std::string sound = std::string("MR2\0\x1a\0\0\0\x80\0\x12\0", 12) +
                              std::string("K\0e\0e\0p\0L\0o\0c\0a\0l\0", 18) +
                              std::string("\x16\0\0\0\0\0\x06\0\0\0\0\0", 12) +
                              std::string("\x0a\0\x01\x0a\0\0\x02\0T\0", 10);
    struct Case {
        const char* what;
        size_t at;          // where the bytes go, or the length to keep when `bytes` is empty
        std::string bytes;  // little-endian where they are numbers
        const char* fault;  // null for none
    };
    // The sound case writes the M that is already there, so the record stays whole. A cut at 33
    // falls inside the second block's head at 30 to 35, while a cut at 46 leaves the head whole
    // but the block's 22 bytes reach past the end. The property of no name asks for name 1 when
    // the block holds just name 0.
    const Case cases[] = {
        {"sound", 0, "M", nullptr},
        {"unknown kind", 0, "XYZ", "a property record of an unknown kind"},
        {"block past the end", 4, "\xff\xff", "a property block overruns its record"},
        {"block too short", 4, std::string("\x02\0", 2), "a property block overruns its record"},
        {"cut in a block head", 33, "", "a property block is cut short"},
        {"name past its block", 10, "\x40", "a property name overruns its block"},
        {"object name past its block", 36, "\x40", "a property block's object name overruns it"},
        {"property past its block", 42, "\xff", "a property overruns its block"},
        {"value past its property", 48, "\x09", "a property overruns its block"},
        {"property of no name", 46, "\x01", "a property has no name"},
        {"cut in a property", 46, "", "a property block overruns its record"},
    };
    for (const Case& c : cases) {
        std::string record = sound;
        if (c.bytes.empty()) {
            record.resize(c.at);
        } else {
            record.replace(c.at, c.bytes.size(), c.bytes);
        }
        const char* fault = jet::PropertyRecordFault(
            reinterpret_cast<const unsigned char*>(record.data()), record.size());
        // EXPECT_STREQ takes two null pointers as equal, which is how the sound record passes.
        EXPECT_STREQ(fault, c.fault) << c.what;
    }
}

// Names are compared by their text and not just by their number: {0, 1} is refused when both names
// are "A".
TEST(JetPropertyRecords, APropertyNamedTwiceInABlockIsRefused) {
    // Found by fuzzing: the library keys an object's properties by name, and the second of
    // two with one name replaced the first and leaked it.
    const auto little = [](uint32_t value, size_t bytes) {
        std::string out;
        for (size_t i = 0; i < bytes; ++i) out += char(value >> (8 * i));
        return out;
    };
    // Builds a record from a list of names and, for its one object, the numbers of the names its
    // properties use. Block lengths are worked out from the content, so the repeated name is the
    // one thing wrong with the refused records.
    const auto record = [&](const std::vector<std::string>& names,
                            const std::vector<unsigned>& properties) {
        std::string namesBlock;
        for (const std::string& name : names) namesBlock += little(name.size(), 2) + name;
        // An object name of no characters: the length 6 counts its own four bytes and the two of
        // the name's length.
        std::string objectBlock = little(6, 4) + little(0, 2);
        for (unsigned name : properties) {
            // Nine bytes in all: two each for the length, the two flag bytes, the name's number
            // and the value's length, and one for the value.
            objectBlock += little(9, 2) + "\x01\x01" + little(name, 2) + little(1, 2) + "Y";
        }
        // Each block's length counts its head of six bytes, four for the length and two for the
        // kind. The zero after MR2 is added apart because a literal would end at it.
        return "MR2" + std::string(1, '\0') + little(6 + namesBlock.size(), 4) + little(0x80, 2) +
               namesBlock + little(6 + objectBlock.size(), 4) + little(0, 2) + objectBlock;
    };
    const auto fault = [](const std::string& bytes) {
        return jet::PropertyRecordFault(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        bytes.size());
    };
    EXPECT_EQ(fault(record({"A", "B"}, {0, 1})), nullptr);
    EXPECT_STREQ(fault(record({"A", "B"}, {1, 1})), "a property is named twice");
    EXPECT_STREQ(fault(record({"A", "A"}, {0, 1})), "a property is named twice");
}

// Capture starts when the object is made, so output counts even without Run. Take gives the first
// line that is not blank and leaves out the rest.
TEST(JetLibraryMessages, TakesWhatTheLibrarySaysAndCutsLoopsShort) {
    jet::LibraryMessages quiet;
    EXPECT_TRUE(quiet.Run([] {}));
    EXPECT_EQ(quiet.Take(), "");

    jet::LibraryMessages said;
    std::fprintf(stdout, "   \n");  // blank lines tell nothing
    std::fprintf(stderr, "offset 4096 is beyond EOF\nerror: reading page 2 failed.\n");
    EXPECT_EQ(said.Take(), "offset 4096 is beyond EOF");

    jet::LibraryMessages looping;
    // The call never returns by itself, so Run has to break it off, and false tells that it did.
    EXPECT_FALSE(looping.Run([] {
        for (;;) std::fprintf(stderr, "Warning: unsupported data type 0.\n");
    }));
    EXPECT_EQ(looping.Take(), "Warning: unsupported data type 0.");
    // Afterwards files grow as before.
    ScratchDir dir;
    // The temporary stream closes the file here, so its full size is on disk before the next line
    // asks for it.
    std::ofstream(dir / "big") << std::string(1 << 20, 'x');
    EXPECT_EQ(std::filesystem::file_size(dir / "big"), 1u << 20);
}

// A fault of the processor (a read of an address nothing is mapped at) or a signal sent.
void Fault(int signal) {
    // 0 stands for a real bad read, as opposed to a signal sent. The volatile keeps the compiler
    // from dropping a read whose value is not used.
    if (signal == 0) {
        (void)*reinterpret_cast<volatile int*>(uintptr_t{8});
    } else {
        std::raise(signal);
    }
}

// A fault inside Run ends the process with the report and code 200. The same fault outside goes to
// the handler that was there before and ends with 7.
TEST(JetLibraryMessages, AFaultWhileTheLibraryWorksEndsTheRunWithTheReport) {
    const auto run = [](bool inLibrary, int signal) {
        // The handler there was before.
        std::signal(signal == 0 ? SIGSEGV : signal, [](int) { _exit(7); });
        // Set after the test's own handler, so that one is the earlier handler a fault outside the
        // library must reach.
        jet::LibraryMessages::EndRunOnFault("ERROR #200: damaged\n", 200, STDERR_FILENO);
        if (inLibrary) {
            jet::LibraryMessages messages;
            messages.Run([&] { Fault(signal); });
        } else {
            Fault(signal);
        }
        // Reached only if the fault ended nothing. The 0 then matches neither expected code.
        _exit(0);
    };
    for (const int signal : {0, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        // EXPECT_EXIT reads the child's standard error, so a match shows that the report went to
        // the real stream and not into the captured output. The pattern allows nothing before or
        // after it.
        EXPECT_EXIT(run(true, signal), ::testing::ExitedWithCode(200), "^ERROR #200: damaged\n$")
            << signal;
        EXPECT_EXIT(run(false, signal), ::testing::ExitedWithCode(7), "") << signal;
    }
}

TEST(JetLibraryMessages, AFaultedRunBecomesTheProgramThatFinishesIt) {
    // The program it becomes writes where the run wrote before the library's call, under the
    // limits there were then, not those of the call.
    struct rlimit files {};
    getrlimit(RLIMIT_FSIZE, &files);
    // The shell's ulimit -f counts in blocks of 512 bytes, so a limit of 1048576 bytes is expected
    // as 2048.
    const std::string limit =
        files.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(files.rlim_cur / 512);
    const auto run = [] {
        // The last argument is the program and its arguments. The shell prints the file size limit
        // it runs under, then gives the exit code itself.
        jet::LibraryMessages::EndRunOnFault(
            "ERROR #200: damaged\n", 200, STDERR_FILENO,
            {"/bin/sh", "-c", "echo \"finished under $(ulimit -f)\" >&2; exit 200"});
        jet::LibraryMessages messages;
        messages.Run([] { Fault(SIGSEGV); });
        _exit(0);
    };
    // The order matters: the report is written first, and the new program's line follows on the
    // same stream.
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(200),
                "^ERROR #200: damaged\nfinished under " + limit + "\n$");
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// The stack trace is printed inside Run, yet it must show on the real standard error while Take
// returns nothing.
TEST(JetLibraryMessages, SanitizerReportsStayOutOfTheBuffer) {
    const auto run = [] {
        jet::LibraryMessages::KeepSanitizerReports();
        jet::LibraryMessages messages;
        messages.Run([] { __sanitizer_print_stack_trace(); });
        // Printed after Take has been evaluated, and it has to reach the real standard error for
        // the pattern to match.
        std::fprintf(stderr, "buffer: '%s'\n", messages.Take().c_str());
        _exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "#0 .*\nbuffer: ''\n$");
}
#endif
#endif

}  // namespace
}  // namespace dbengine
