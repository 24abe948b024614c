#include "tabrex/driver.h"
#include "tabrex/option_keywords.h"

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/crc_exception.h"
#include "common/long_options.h"
#include "common/options.h"
#include "common/outcome_record.h"
#include "common/standard_stream.h"
#include "common/top_level.h"
#include "platform/dbengine/connect_text.h"
#include "platform/dbengine/jet_messages.h"
#include "resources/tabrex_catalogue.h"
#include "tabrex/command_word.h"
#include "tabrex/commands.h"
#include "tabrex/engine_error.h"
#include "tabrex/formats/resolve.h"
#include "tabrex/help.h"
#include "tabrex/random_delimiter.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

constexpr char kOutcomeKey[] = "Software\\Varnholt\\Utility";
// What a run that a fault in the Jet library ended turns into (see OpenDataSource), followed
// by the message it ended with: a new process that records the outcome.
constexpr char kRecordFault[] = "--record-fault-outcome";
constexpr int kFaultExit = 200;

// An absent option gives no transaction, and an option without a value counts as "all". A word
// that matches no keyword raises 14 instead of falling back to some scope.
TransactionScope ScopeOfWord(const char* word) {
    if (word == nullptr) return TransactionScope::kNone;
    if (*word == '\0' || MatchKeyword("a*ll", word) || MatchKeyword("g*lobal", word)) {
        return TransactionScope::kAll;
    }
    if (MatchKeyword("t*able", word)) return TransactionScope::kTable;
    throw MakeError(14, word);
}

// The leading decimal digits of `text`, as atoi reads them.
int32_t LeadingNumber(const char* text) {
    return static_cast<int32_t>(strtol(text, nullptr, 10));
}

void OpenOutputFile(const char* name, const char* mode) {
    TransferSettings& s = Settings();
    if (NamesStandardStream(name)) return;
    FILE* file = fopen(name, mode);
    if (file == nullptr) throw MakeError(42, name, errno);
    s.output = file;
    s.outputName = name;
}

}  // namespace

namespace {

// "?", "h*elp" (also as the first word) and "v*ersion": true when a page or the version line
// was shown.
bool ShowHelpOrVersion(const int& argc, char** argv) {
    int help = GetBoolOption("?", 0);
    help = GetBoolOption("h*elp", help);
    const int first = FindArg(1);
    if (first < argc && MatchKeyword("h*elp", argv[first])) {
        TakeArg(1, nullptr);
        help = 1;
    }
    if (help) {
        ShowHelp();
        return true;
    }
    if (GetBoolOption("v*ersion", 0)) {
        ShowVersion();
        return true;
    }
    return false;
}

// Takes the database text; the passwords a URI or a connect string holds are blanked in the
// process's arguments, as that of "pas*sword" is.
void TakeDatabase(const char* database) {
    Settings().database = database;
    for (const dbengine::SecretSpan& span : dbengine::SecretSpans(database)) {
        memset(const_cast<char*>(database) + span.start, ' ', span.size);
    }
}

// From "odbc" to "pas*sword": how the data source is reached and the run's switches.
void ReadConnectionOptions() {
    TransferSettings& s = Settings();
    EngineSession& session = Session();
    session.odbcSyntax = GetBoolOption("odbc", 0);
    if (const char* bulk = GetOption("bu*lk", nullptr, nullptr)) {
        session.batchSize = *bulk == '\0' ? 100 : LeadingNumber(bulk);
        if (session.batchSize == 1) session.batchSize = 0;
        session.odbcSyntax = kOdbcSyntaxOn;
    }
    s.secure = GetBoolOption("v*alidate", 0) != 0;
    s.ignore = GetBoolOption("ig*nore", 0) != 0;
    s.create = GetBoolOption("cr*eate", 0) != 0;
    if (const char* database = GetOption("d*atabase", nullptr, nullptr)) TakeDatabase(database);
    const char* txns = GetOption("tx*ns", nullptr, nullptr);
    s.transactions = ScopeOfWord(GetOption("tr*ansactions", txns, nullptr));
    if (const char* user = GetOption("us*ername", nullptr, nullptr)) s.username = user;
    if (const char* password = GetOption("pas*sword", nullptr, nullptr)) {
        s.password = password;
        // Other users can read a process's arguments.
        memset(const_cast<char*>(password), ' ', s.password->size());
    }
}

// From "m*ultidelim" to "in*putfile": the output's delimiter, the log, and the options that
// name the command.
void ReadCommandOptions() {
    TransferSettings& s = Settings();
    if (const char* delimiter = GetOption("m*ultidelim", nullptr, nullptr)) {
        if (*delimiter == '\0') {
            s.outputDelim = RandomDelimiter(70);
        } else if (delimiter[0] == '\\' && delimiter[1] == 'n') {
            // Only a leading backslash and n become a line feed, and the rest is kept as typed:
            // `\n--` gives a line feed followed by two dashes.
            s.outputDelim = std::string("\n") + (delimiter + 2);
        } else {
            s.outputDelim = delimiter;
        }
    }
    if (const char* logName = GetRequiredOption("log*file")) {
        FILE* log = fopen(logName, "a+");
        if (log == nullptr) throw MakeError(55, logName);
        s.log = log;
    }
    // From here on a later option that names a command replaces the earlier choice: with both
    // "q*uery" and "in*putfile" the command ends as input. An empty query chooses nothing and lets
    // "s*ql" be looked up.
    if (const char* query = GetRequiredOption("q*uery")) {
        s.query = query;
        if (!s.query.empty()) s.command = CommandKind::kOutput;
    }
    if (s.query.empty()) {
        if (const char* sql = GetOption("s*ql", nullptr, nullptr)) {
            s.query = sql;
            if (!s.query.empty()) s.command = CommandKind::kSql;
        }
    }
    const char* append = GetOption("a*ppend", nullptr, nullptr);
    // A non-empty append name wins, and "o*utputfile" is then not looked up; "ab+" keeps the
    // file's content where "wb+" empties it.
    if (append != nullptr && *append != '\0') {
        s.outputMode = "ab+";
        OpenOutputFile(append, s.outputMode.c_str());
        s.command = CommandKind::kOutput;
    } else {
        s.outputMode = "wb+";
        if (const char* name = GetOption("o*utputfile", nullptr, nullptr)) {
            // An empty name leaves the output stream as it is but still selects the output
            // command.
            if (*name != '\0') OpenOutputFile(name, s.outputMode.c_str());
            s.command = CommandKind::kOutput;
        }
    }
    if (const char* input = GetOption("in*putfile", nullptr, nullptr)) {
        s.inputName = input;
        s.command = CommandKind::kInput;
    }
}

// The command word and the database as positional arguments.
void ReadCommandAndDatabase(const int& argc, char** argv) {
    TransferSettings& s = Settings();
    const int word = FindArg(1);
    if (word < argc) {
        const CommandKind named = CommandOfWord(argv[word]);
        if (named != CommandKind::kNone) {
            s.command = named;
            TakeArg(1, nullptr);
        }
    }
    if (!s.database) {
        if (const char* database = TakeArg(1, nullptr)) TakeDatabase(database);
    }
    if (s.command == CommandKind::kNone) throw MakeError(100);
    if (!s.database) throw MakeError(57);
}

}  // namespace

// Positional arguments come last, because they are counted in what the option lookups have left.
// Help and version come first, so they need neither a command nor a database.
Start ReadGlobalOptions(const int& argc, char** argv) {
    if (ShowHelpOrVersion(argc, argv)) return Start::kDone;
    ReadConnectionOptions();
    ReadCommandOptions();
    ReadCommandAndDatabase(argc, argv);
    return Start::kRun;
}

namespace {

void RunCommand() {
    TransferSettings& s = Settings();
    switch (s.command) {
        case CommandKind::kInput:
            RunInput();
            break;
        case CommandKind::kOutput:
            RunOutput();
            break;
        case CommandKind::kSql:
            RunSql();
            break;
        case CommandKind::kNone:
            break;
    }
}

// Commits the run's transaction, or rolls it back after a failure; a failure here becomes the
// outcome.
void EndTransaction(int& exitCode) {
    EngineSession& session = Session();
    // Only the scope "all" is ended here. The workspace is null when the engine could not be
    // created, and no transaction is open when the run failed before BeginTrans.
    if (Settings().transactions != TransactionScope::kAll || session.workspace == nullptr ||
        !session.workspace->InTransaction()) {
        return;
    }
    try {
        if (exitCode != 0) {
            session.workspace->Rollback();
        } else {
            session.workspace->CommitTrans();
        }
    } catch (const dbengine::EngineFailure& failure) {
        exitCode = failure.code();
        WriteMessage(Settings().log, *EngineError(failure));
    }
}

// Closes the database (committing the writes grouped outside a transaction) and the output
// file; a write that did not reach its file fails the run.
void CloseAll(int& exitCode) {
    TransferSettings& s = Settings();
    EngineSession& session = Session();
    try {
        // Closing can itself write and fail. Such a failure is reported only if the run had none
        // so far, so the first error stays the outcome.
        session.database.reset();
    } catch (const dbengine::EngineFailure& failure) {
        if (exitCode == 0) {
            exitCode = failure.code();
            WriteMessage(s.log, *EngineError(failure));
        }
    }
    // A full disk or a closed pipe must not pass for a finished export.
    const bool failed = fflush(s.output) != 0 || ferror(s.output);
    // Saved before fclose, which may change errno.
    const int error = errno;
    if (s.output != stdout) fclose(s.output);
    s.output = stdout;
    if (failed && exitCode == 0) {
        exitCode = 42;
        WriteMessage(s.log,
                     *MakeError(42, s.outputName.empty() ? "<stdout>" : s.outputName, error));
    }
}

}  // namespace

bool ContainsCaseBlind(std::string_view text, std::string_view part) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Joins prefix, data source name, the text itself and the user's values in that order: `sales`
// with user `bob` and password `p;1` gives `odbc;DSN=sales;UID=bob;PWD={p;1};`. A text that
// contains one of the words looked for below gets no `odbc;` prefix.
std::string ConnectStringFor(const std::string& database,
                             const std::optional<std::string>& username,
                             const std::optional<std::string>& password, bool& odbcTarget) {
    // Keywords are case-blind, values (paths, passwords) are not: the text keeps its case.
    const auto has = [&database](const char* part) { return ContainsCaseBlind(database, part); };
    std::string prefix;
    odbcTarget = false;
    if (has("odbc")) {
        odbcTarget = true;
    } else if (!has("paradox") && !has("btrieve") && !has("foxpro") && !has("excel") &&
               !has("text;")) {
        prefix = "odbc;";
        odbcTarget = true;
    }
    std::string connect = prefix;
    // A connect string that names its driver needs no data source name.
    if (odbcTarget && !has("dsn=") && !has("driver=")) connect += "DSN=";
    connect += database;
    connect += ";";
    // A value holding ";" or braces is braced, so it stays one attribute.
    const auto attribute = [&connect](const char* name, const std::string& value) {
        connect += name;
        if (value.find_first_of(";{}") == std::string::npos) {
            connect += value;
        } else {
            connect += '{';
            for (char c : value) {
                connect += c;
                // A closing brace inside the value is doubled so that it does not end the braces:
                // `a}b` becomes `{a}}b}`.
                if (c == '}') connect += '}';
            }
            connect += '}';
        }
        connect += ';';
    };
    if (username) attribute("UID=", *username);
    if (password) attribute("PWD=", *password);
    return connect;
}

namespace {

// The new SQLite file of "cr*eate", for a name that opens neither as a file nor as a data
// source.
void CreateDatabaseFile(const std::string& name) {
    EngineSession& session = Session();
    try {
        session.database = session.workspace->CreateDatabase(name);
        session.odbcTarget = false;
    } catch (const dbengine::EngineFailure& failure) {
        throw WrapError(EngineError(failure), 56, name);
    }
}

}  // namespace

void OpenDataSource() {
    TransferSettings& s = Settings();
    EngineSession& session = Session();
    if (s.transactions == TransactionScope::kAll) session.workspace->BeginTrans();
    if (dbengine::IsServerUri(*s.database)) {
        // A server reached straight through libpq behaves as a data source does.
        session.odbcTarget = true;
        try {
            session.database = session.workspace->OpenServer(*s.database, s.username, s.password);
        } catch (const dbengine::EngineFailure& failure) {
            throw WrapError(EngineError(failure), 56, dbengine::WithoutSecrets(*s.database));
        }
        return;
    }
    // A damaged Jet file the page checks let through may still make the library fault: the
    // run ends with the damaged-database message then, not a signal, and its outcome is
    // recorded by the program run anew.
    fflush(s.log);
    const std::string damaged = "The database '" + dbengine::WithoutSecrets(*s.database) +
                                "' is damaged: the reader faulted on it.";
    const std::string report = ErrorText(
        200,
        {MessageArg(static_cast<long>(dbengine::FailureCode(dbengine::kErrCannotOpenDatabase))),
         MessageArg(damaged)});
    dbengine::jet::LibraryMessages::KeepSanitizerReports();
    dbengine::jet::LibraryMessages::EndRunOnFault(report, kFaultExit, fileno(s.log),
                                                  {"/proc/self/exe", kRecordFault, report});
    try {
        session.database = session.workspace->OpenDatabase(*s.database, false, false, "");
        session.odbcTarget = false;
        return;
    } catch (const dbengine::EngineFailure& first) {
        const std::string name = *s.database;
        const std::string& text = *s.database;
        bool odbcTarget = false;
        const std::string connect = ConnectStringFor(text, s.username, s.password, odbcTarget);
        session.odbcTarget = odbcTarget;
        try {
            session.database = session.workspace->OpenDatabase("", false, false, connect);
            return;
        } catch (const dbengine::EngineFailure& second) {
            const bool connectText =
                text.find(';') != std::string::npos || ContainsCaseBlind(text, "odbc");
            if (s.create && !connectText && first.number() == dbengine::kErrFileNotFound) {
                CreateDatabaseFile(name);
                return;
            }
            CRCException* error = EngineError(connectText ? second : first);
            throw WrapError(error, 56, dbengine::WithoutSecrets(text));
        }
    }
}

int TabrexMain(int argc, char** argv) {
    // A reader that goes away must end the run with message 42 and its outcome record, not
    // kill it half-way.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && std::strcmp(argv[1], kRecordFault) == 0) {
        LastError().number = kFaultExit;
        LastError().message = argv[2];
        RecordOutcomeOrSay(kOutcomeKey, kFaultExit, LastError());
        return kFaultExit;
    }
    UseCatalogue(TabrexCatalogue(), MessageStyle{0, 1024});
    fflush(stdout);
    int exitCode = 0;
    TransferSettings& s = Settings();
    EngineSession& session = Session();
    try {
        session.engine = std::make_unique<dbengine::Engine>();
        session.workspace = &session.engine->GetWorkspace(0);
        SetArgs(&argc, argv);
        if (LongOption asked = FindLongOption(argc, argv, true); asked != LongOption::None) {
            asked == LongOption::Help ? ShowGeneratedHelp() : ShowVersion();
            if (!StandardOutputWritten()) throw MakeError(42, "<stdout>", errno);
            return 0;
        }
        if (const char* unknown = FindUnknownOption(kTabrexKeywords)) throw MakeError(19, unknown);
        if (ReadGlobalOptions(argc, argv) == Start::kRun) {
            OpenDataSource();
            RunCommand();
            if (s.command == CommandKind::kInput && !s.ignore) exitCode = LastError().number;
        }
    } catch (...) {
        const CaughtFailure failure = CatchFailure();
        exitCode = failure.exitCode;
        WriteMessage(s.log, *failure.error);
    }
    EndTransaction(exitCode);
    CloseAll(exitCode);
    RecordOutcomeOrSay(kOutcomeKey, exitCode, LastError());
    fflush(s.log);
    if (s.log != stderr) fclose(s.log);
    s.log = stderr;
    return exitCode;
}
