#include "tabrex/cat_input.h"

#include <cerrno>
#include <optional>
#include <vector>

#include "common/crc_exception.h"
#include "common/options.h"
#include "common/top_level.h"
#include "platform/dbengine/engine_failure.h"
#include "tabrex/cat_section_reader.h"
#include "tabrex/command_word.h"
#include "tabrex/commands.h"
#include "tabrex/engine_error.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/input.h"
#include "tabrex/random_delimiter.h"
#include "tabrex/settings/settings.h"

namespace {

constexpr size_t kMostHeaderLines = 31;
// CAT bodies inside sections, one inside the other; deeper nesting is refused so that a crafted
// file cannot exhaust the stack.
constexpr int kMostNesting = 8;

// "\n" at the start of a delimiter value stands for a line feed.
std::string DelimiterValue(const char* value) {
    if (value[0] == '\\' && value[1] == 'n') return std::string("\n") + (value + 2);
    return value;
}

// Counts the lines after the line count and checks them against it; leaves the stream where it
// was.
void CheckLineCount(FILE* in, const char* value) {
    const long declared = std::strtol(value, nullptr, 10);
    const long start = std::ftell(in);
    if (start < 0) throw MakeError(87);
    long lineEnds = 0;
    int c;
    int last = EOF;
    while ((c = getc_unlocked(in)) != EOF) {
        if (c == '\n') ++lineEnds;
        last = c;
    }
    // The end of the stream ends one more line, an empty one right after a line end.
    const long found = lineEnds + 1;
    const bool lastEmpty = last == '\n' || last == EOF;
    if (found != declared && !(lastEmpty && found - 1 == declared)) {
        throw MakeError(85, found, declared);
    }
    if (std::fseek(in, start, SEEK_SET) != 0) throw MakeError(86);
}

// Headers are written with carriage return and line feed whatever row delimiter the bodies
// use (a ROWDELIM=\; section is followed by headers in lines all the same), so header and
// command lines end at line feeds; at carriage returns only when the rows do.
char HeaderRowDelim() {
    return Settings().rowDelim == '\r' ? '\r' : '\n';
}

void StripLineEnds(std::string& line) {
    const size_t start = line.find_first_not_of("\r\n");
    if (start == std::string::npos) {
        line.clear();
        return;
    }
    line = line.substr(start, line.find_last_not_of("\r\n") + 1 - start);
}

// The next line that is not blank, without the white space around it: a section's command
// line.
std::optional<std::string> NextCommandLine(FILE* in) {
    static constexpr char kSpace[] = " \t\n\v\f\r";
    std::string line;
    while (Hooks().ReadLine(in, HeaderRowDelim(), line)) {
        const size_t start = line.find_first_not_of(kSpace);
        if (start == std::string::npos) continue;
        return line.substr(start, line.find_last_not_of(kSpace) + 1 - start);
    }
    return std::nullopt;
}

// The section's arguments: the program name, then "/" and each header line.
class SectionArgs {
  public:
    ~SectionArgs() {
        // The scanner must not keep pointing into a vector that is gone.
        static char program[] = "tabrex.exe";
        static char* none[] = {program, nullptr};
        static int count;
        count = 1;
        SetArgs(&count, none);
    }
    void Read(FILE* in) {
        storage_.assign(1, "tabrex.exe");
        const TransferSettings& settings = Settings();
        std::string line;
        while (Hooks().ReadLine(in, HeaderRowDelim(), line)) {
            if (storage_.size() == 1 && !line.empty() && line[0] == settings.rowDelim) {
                line.erase(0, 1);
            }
            StripLineEnds(line);
            if (line.empty()) break;
            if (storage_.size() > kMostHeaderLines) throw MakeError(38);
            storage_.push_back("/" + line);
        }
    }
    void Use() {
        pointers_.clear();
        for (std::string& arg : storage_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
        count_ = static_cast<int>(storage_.size());
        SetArgs(&count_, pointers_.data());
    }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
    int count_ = 0;
};

// The readers that were in place when the CAT input began: between sections they read what a
// section's reader read ahead first, and they are put back when the input ends.
class Readers {
  public:
    Readers() : readLine_(Hooks().ReadLine), readAll_(Hooks().ReadAll) { Restore(); }
    ~Readers() {
        Hooks().ReadLine = readLine_;
        Hooks().ReadAll = readAll_;
    }
    void Restore() {
        Hooks().ReadLine = readLine_ == ReadLineDefault ? ReadLineAhead : readLine_;
        Hooks().ReadAll = readAll_;
    }

  private:
    bool (*readLine_)(FILE*, char, std::string&);
    bool (*readAll_)(FILE*, std::string&);
};

// How many CAT inputs are being read, one inside the other.
int depth = 0;

struct Nesting {
    Nesting() { ++depth; }
    ~Nesting() { --depth; }
};

}  // namespace

namespace {

// The tables the input sections go to, in order: the first of "r*ename", "t*able" and "q*uery"
// with a value. Also the section delimiter of the command line, when none is set yet.
std::vector<std::string> TakeRenames() {
    TransferSettings& settings = Settings();
    std::vector<std::string> renames;
    for (const char* pattern : {"r*ename", "t*able", "q*uery"}) {
        const char* value = GetOption(pattern, nullptr, nullptr);
        if (value && *value) {
            SplitList(renames, value);
            break;
        }
    }
    if (settings.secure && renames.empty()) throw MakeError(81);
    if (settings.sectionDelim.empty()) {
        if (const char* value = GetOption("m*ultidelim", nullptr, nullptr)) {
            settings.sectionDelim = DelimiterValue(value);
        }
    }
    return renames;
}

// Reads a section's header into its arguments and makes the section's readers the hooks.
void BeginSectionArgs(FILE* in, SectionArgs& args) {
    TransferSettings& settings = Settings();
    args.Read(in);
    settings.query.clear();
    settings.format = FormatKind::kUnknown;
    args.Use();
    // Each section's own delimiter ends it, so that CAT files appended to one another read
    // back; without one the delimiter stays.
    const char* value = GetOption("m*ultidelim", nullptr, nullptr);
    if (value != nullptr && *value != '\0') {
        settings.sectionDelim = DelimiterValue(value);
    } else if (settings.sectionDelim.empty()) {
        settings.sectionDelim = settings.outputDelim.empty() ? ";" : settings.outputDelim;
    }
    if (settings.outputDelim.empty()) settings.outputDelim = RandomDelimiter(70);
    BeginSection();
    Hooks().ReadLine = ReadSectionLine;
    Hooks().ReadAll = ReadSectionText;
}

// A secure session prints `refusal` instead of running an output or sql section.
void RunUnlessSecure(void (*command)(), int32_t refusal) {
    const TransferSettings& settings = Settings();
    if (settings.secure) {
        WriteMessage(settings.log, *MakeError(refusal));
    } else {
        command();
    }
}

// Runs a section's command; `inputSections` counts the input sections so far.
void RunSection(CommandKind command, const std::vector<std::string>& renames,
                size_t& inputSections) {
    TransferSettings& settings = Settings();
    switch (command) {
        case CommandKind::kInput:
            if (inputSections < renames.size()) {
                settings.query = renames[inputSections];
            } else if (settings.secure) {
                throw MakeError(82);
            }
            ++inputSections;
            ReadInput();
            break;
        case CommandKind::kOutput:
            RunUnlessSecure(RunOutput, 47);
            break;
        case CommandKind::kSql:
            RunUnlessSecure(RunSql, 62);
            break;
        case CommandKind::kNone:
            break;
    }
}

}  // namespace

void ProcessCatInput(FILE* in, const std::string& firstLine) {
    TransferSettings& settings = Settings();
    // A CAT body inside a section could name its own tables: a secure session takes the tables
    // from the command line only.
    if ((settings.secure && depth > 0) || depth >= kMostNesting) {
        throw MakeError(27, settings.inputName.value_or(""));
    }
    if (depth == 0) BeginCatInput();
    Readers readers;
    Nesting nesting;
    const std::vector<std::string> renames = TakeRenames();

    std::optional<std::string> line = firstLine;
    const char* count = MatchKeyword("line*ct", firstLine.c_str());
    if (!count) count = MatchKeyword("line*count", firstLine.c_str());
    if (count) {
        CheckLineCount(in, count);
        line = NextCommandLine(in);
    }

    SectionArgs args;
    size_t inputSections = 0;
    for (long section = 1; line; ++section) {
        const CommandKind command = CommandOfWord(line->c_str());
        try {
            BeginSectionArgs(in, args);
            RunSection(command, renames, inputSections);
        } catch (...) {
            CRCException* failure = WrapError(CatchFailure().error, 33, section);
            // Past a line beyond the limit the section's end cannot be found.
            if ((settings.transactions == TransactionScope::kAll && !settings.ignore) ||
                Reading().overLimit) {
                throw failure;
            }
            WriteMessage(settings.log, *failure);
        }
        SkipSection(in);
        settings.format = FormatKind::kCat;
        readers.Restore();
        line = NextCommandLine(in);
    }
}
