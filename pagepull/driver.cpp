#include "pagepull/driver.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/crc_exception.h"
#include "common/long_options.h"
#include "common/options.h"
#include "common/outcome_record.h"
#include "common/standard_stream.h"
#include "common/top_level.h"
#include "pagepull/help_page.h"
#include "pagepull/http/credentials_dialog.h"
#include "pagepull/http/fetch.h"
#include "pagepull/http/machine_settings.h"
#include "pagepull/http/settings.h"
#include "pagepull/http/url.h"
#include "pagepull/option_keywords.h"
#include "platform/registry/registry.h"
#include "resources/pagepull_catalogue.h"

namespace {

constexpr int kUnknownOption = 19;

constexpr char kOutcomeKeyPath[] = "Software\\Brimwell";
constexpr char kFormMimeType[] = "application/x-www-form-urlencoded";

void PrintText(int number, FILE* stream = stderr) {
    std::string text;
    LoadMessage(number, text);
    std::fprintf(stream, "%s\n", text.c_str());
}

std::string Replaced(std::string text, char from, char to) {
    for (char& c : text) {
        if (c == from) c = to;
    }
    return text;
}

std::optional<std::string> Optional(const char* value) {
    // Keeps an option without a value (null) apart from one set to empty text.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The password leaves the argument strings at once, so the process list never shows it.
std::string TakePassword() {
    const char* value = GetOption("p*assword", "", "");
    std::string password = value;
    // The copy above has to be made first. An empty value may be the "" default, a literal that
    // must not be written to.
    if (*value != '\0') std::memset(const_cast<char*>(value), ' ', password.size());
    return password;
}

// Reads the options in their fixed order into Settings() and `request`; false when the run is
// to end with the version line.
bool ReadOptions(FetchRequest& request, bool& quiet) {
    PagepullSettings& settings = Settings();
    if (GetBoolOption("v*ersion", 0) == 1) return false;
    if (const char* post = GetOption("post", nullptr, nullptr)) {
        request.postSource = *post != '\0' && !NamesStandardStream(post) ? post : "$STDIN";
    }
    if (const char* timeout = GetOption("t*imeout", nullptr, nullptr)) {
        float seconds = std::strtof(timeout, nullptr);
        settings.timeout = seconds >= 1 ? seconds : 1;
    }
    request.user = GetOption("u*sername", "", "");
    request.password = TakePassword();
    settings.mimeType = Optional(GetOption("mim*e-type", nullptr, nullptr));
    settings.userAgent = Optional(GetOption("age*nt", nullptr, nullptr));
    if (!settings.userAgent) {
        settings.userAgent = Optional(GetOption("user-age*nt", "Pagepull/2.1", nullptr));
    }
    settings.referer = Optional(GetOption("ref*erer", nullptr, nullptr));
    settings.accept = Optional(GetOption("acc*ept", "*/*", nullptr));
    settings.language = Optional(GetOption("lang*uage", "en", nullptr));
    if (const char* proxy = GetOption("pr*oxy", nullptr, "-")) {
        if (std::strcmp(proxy, "-") == 0) {
            settings.proxyUse = 0;
            settings.httpProxy.clear();
        } else {
            settings.httpProxy = proxy;
            settings.httpsProxy = proxy;
            settings.proxyUse = 1;
        }
    }
    // Spelled as the tool has always spelled it: scripts use /fol, /foll and /folll.
    // "fol*llow" as it has always been spelt, and "fo*llow" as it is typed.
    int follow = GetBoolOption("fol*llow", -1);
    settings.follow = (follow == -1 ? GetBoolOption("fo*llow", 1) : follow) == 1;
    quiet = GetBoolOption("q*uiet", 0) == 1;
    request.sendLength = GetBoolOption("l*ength", 1) == 1;
    if (const char* protocols = GetOption("sec*ure", nullptr, nullptr)) {
        settings.secureProtocols = protocols;
    }
    settings.verbose = GetBoolOption("verb*ose", 0) == 1;
    if (!request.postSource.empty() && !settings.mimeType) settings.mimeType = kFormMimeType;
    return true;
}

int RefuseOption(const char* option) {
    WriteMessage(stderr, *MakeError(kUnknownOption, option));
    RecordOutcomeOrSay(kOutcomeKeyPath, kUnknownOption, LastError());
    return kUnknownOption;
}

// Fetches, asking for credentials after each 401 unless quiet; returns Fetch's result.
int FetchWithCredentials(FetchRequest request, bool quiet, const std::string& defaultUser,
                         const registry::Key& settingsKey) {
    // Done once, ahead of the loop, so that a retry works with what the dialog returned.
    TakeUrlCredentials(request);
    for (;;) {
        try {
            return Fetch(request);
        } catch (CRCException* error) {
            // Only error 31 leads to the prompt. Any other error, quiet mode or a cancelled dialog
            // passes the same exception on to RunPagepull, which prints it.
            if (error->number != 31 || quiet) throw;
            // The stored name is offered only when there is none yet; after a refused attempt the
            // dialog shows the name used last.
            if (request.user.empty()) request.user = defaultUser;
            if (CredentialsDialog(settingsKey, request.user, request.password) != kDialogOk) throw;
            request.credentialsFor = LastTarget();
        }
    }
}

}  // namespace

int RunPagepull(int argc, char** argv) {
    UseCatalogue(PagepullCatalogue());
    if (LongOption asked = FindLongOption(argc, argv, true); asked != LongOption::None) {
        if (asked == LongOption::Version) {
            PrintText(53, stdout);
        } else {
            std::fputs(PagepullHelpPage().c_str(), stdout);
        }
        if (!StandardOutputWritten()) {
            WriteMessage(stderr, *MakeError(42, "-"));
            return 42;
        }
        return 0;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit (ulimit -f) fails the write with a message instead of killing the run.
    std::signal(SIGXFSZ, SIG_IGN);
    PagepullSettings& settings = Settings();
    settings = PagepullSettings{};

    registry::Key root;
    registry::Key settingsKey;
    if (registry::OpenRoot(registry::Root::LocalMachine, root) == 0 &&
        registry::CreateKey(root, kSettingsKeyPath, "", settingsKey) != 0) {
        // A store this user cannot write can still be read.
        registry::OpenKey(root, kSettingsKeyPath, settingsKey);
    }
    const std::string defaultUser = ReadMachineSettings(settingsKey);

    SetArgs(&argc, argv);
    FetchRequest request;
    bool quiet = false;
    if (const char* unknown = FindUnknownOption(kPagepullKeywords)) return RefuseOption(unknown);
    if (!ReadOptions(request, quiet)) {
        PrintText(53);
        return 53;
    }
    // A mistyped or repeated option is refused before anything is fetched, and never becomes
    // the output.
    for (int i = 1; i < argc; ++i) {
        if (IsOptionArgument(i)) return RefuseOption(argv[i]);
    }
    if (argc != 2 && argc != 3) {
        PrintText(21);
        return 21;
    }
    settings.proxyUse =
        settings.proxyUse != 0 && (!settings.httpProxy.empty() || !settings.httpsProxy.empty());
    request.timeout = settings.timeout;
    request.progress = !quiet && isatty(STDERR_FILENO) == 1;
    request.outputPath =
        argc == 3 && !NamesStandardStream(argv[2]) ? Replaced(argv[2], '\\', '/') : "$STDOUT";
    request.url = Replaced(argv[1], '\\', '/');
    // Like /password, a password in the URL leaves the process list at once.
    BlankUrlPassword(argv[1]);

    int result = 0;
    try {
        result = FetchWithCredentials(request, quiet, defaultUser, settingsKey);
    } catch (CRCException* error) {
        WriteMessage(stderr, *error);
        result = error->number;
    } catch (...) {
        std::fputs(kUnknownErrorMessage, stderr);
        MakeError(kUnknownErrorNumber);
        result = kUnknownErrorNumber;
    }
    std::fflush(stdout);
    RecordOutcomeOrSay(kOutcomeKeyPath, result, LastError());
    return PagepullExitCode(result);
}
