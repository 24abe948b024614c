// Reads the input as a CAT file into a scratch SQLite database with the tables a and b. The
// first byte picks a secure session (import into the renamed table only) or an open one; the
// open one runs inside a transaction that is rolled back, so sql sections change nothing.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sqlite3.h>

#include "common/crc_exception.h"
#include "common/messages.h"
#include "common/options.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"
#include "resources/tabrex_catalogue.h"
#include "tabrex/cat_input.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

FILE* Sink() {
    static FILE* sink = std::fopen("/dev/null", "wb");
    return sink;
}

EngineSession& Database() {
    static bool ready = false;
    EngineSession& session = Session();
    if (ready) return session;
    static std::string path = FuzzScratchDir("cat_input_fuzz") + "/target.db";
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE a (id INTEGER PRIMARY KEY, name TEXT, at DATETIME);"
                 "CREATE TABLE b (k TEXT, v REAL, flag BOOLEAN);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    UseCatalogue(TabrexCatalogue(), MessageStyle{0, 1024});
    session.engine = std::make_unique<dbengine::Engine>();
    session.workspace = &session.engine->GetWorkspace(0);
    session.database = session.workspace->OpenDatabase(path);
    // Closed before the engine's own exit handlers run.
    std::atexit([] { Session().database.reset(); });
    ready = true;
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    EngineSession& session = Database();
    const bool secure = data[0] & 1;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FILE* in = fmemopen(text.data(), text.size(), "rb");
    if (!in) return 0;

    Settings() = TransferSettings{};
    TransferSettings& settings = Settings();
    settings.secure = secure;
    settings.input = in;
    settings.output = Sink();
    settings.log = Sink();
    settings.inputName = "fuzz.cat";
    Hooks().ReadLine = ReadLineDefault;
    Hooks().ReadAll = ReadAllDefault;
    std::string rename = "/rename=a";
    char program[] = "tabrex";
    char* argv[] = {program, rename.data(), nullptr};
    int argc = 2;
    SetArgs(&argc, argv);

    session.workspace->BeginTrans();
    try {
        std::string first;
        if (ReadLineDefault(in, '\n', first)) ProcessCatInput(in, first);
    } catch (CRCException*) {
    } catch (const dbengine::EngineFailure&) {
    }
    try {
        session.workspace->Rollback();
    } catch (const dbengine::EngineFailure&) {
        // A COMMIT in an sql section ended the transaction already.
    }
    std::fclose(in);
    return 0;
}
