#include "platform/dbengine/jet_messages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/mdb.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define QUARTET_SANITIZED 1
#endif
#endif

namespace dbengine::jet {
namespace {

// Far more than the library says about any file it can read, and far more memory than it
// takes to read the definitions of any.
constexpr rlim_t kMessageLimit = 256 * 1024;
constexpr rlim_t kMemoryLimit = 512 * 1024 * 1024;

sigjmp_buf jump;
volatile sig_atomic_t armed = 0;
bool poisoned = false;

// The last defence; the report is fixed before any fault can read it.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::string faultReport;
int faultExit = 1;
int faultOutput = -1;
volatile sig_atomic_t scopes = 0;
struct sigaction savedFault[std::size(kFaultSignals)];
alignas(16) char faultStack[64 * 1024];
// What the process becomes after the report, and what it is given back first.
std::vector<std::string> faultProgram;
std::vector<char*> faultArguments;
int faultStdout = -1;
int faultStderr = -1;
struct rlimit faultFileLimit {};
struct rlimit faultDataLimit {};

// Only system calls: the library's and the allocator's state are unknown here. A fault
// outside the library goes to the handler there was before: a fault of the processor happens
// again on the same instruction once this returns, one sent by a process is sent again.
void OnFault(int signal, siginfo_t* info, void*) {
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        if (kFaultSignals[i] != signal) continue;
        if (scopes == 0) {
            sigaction(signal, &savedFault[i], nullptr);
            if (info->si_code <= 0) raise(signal);
            return;
        }
    }
    const char* text = faultReport.data();
    for (size_t left = faultReport.size(); left > 0;) {
        const ssize_t wrote = write(faultOutput, text, left);
        if (wrote <= 0) break;
        text += wrote;
        left -= static_cast<size_t>(wrote);
    }
    if (!faultArguments.empty()) {
        setrlimit(RLIMIT_FSIZE, &faultFileLimit);
        setrlimit(RLIMIT_DATA, &faultDataLimit);
        if (faultStdout >= 0) dup2(faultStdout, STDOUT_FILENO);
        if (faultStderr >= 0) dup2(faultStderr, STDERR_FILENO);
        execve(faultArguments[0], faultArguments.data(), environ);
    }
    _exit(faultExit);
}

int CopyOf(int fd, int previous) {
    if (previous >= 0) close(previous);
    return fcntl(fd, F_DUPFD_CLOEXEC, 3);
}

// The buffer has reached the size limit, or the library's allocator gave up on the memory
// limit and aborts: the library is looping. Outside Run the write just fails.
void OnLimit(int signal) {
    if (armed) siglongjmp(jump, signal);
}

// The process's data size now, from the kernel's account; 0 when unknown.
rlim_t DataSize() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    unsigned long kib = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmData: %lu kB", &kib) == 1) break;
    }
    std::fclose(status);
    return static_cast<rlim_t>(kib) * 1024;
}

struct sigaction Handler() {
    struct sigaction action {};
    action.sa_handler = OnLimit;
    action.sa_flags = SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return action;
}

}  // namespace

sigjmp_buf* LibraryMessages::Jump() {
    return &jump;
}

void LibraryMessages::CutShort(int signal) {
    // Cut short in a write (too many messages), the library's and glib's state is whole; in
    // an abort after a failed allocation, glib's slice allocator may still hold its lock,
    // unless it is told to take every block from malloc.
    const char* slices = std::getenv("G_SLICE");
    if (signal == SIGABRT && !(slices && std::strstr(slices, "always-malloc"))) poisoned = true;
}

bool LibraryMessages::Poisoned() {
    return poisoned;
}

void LibraryMessages::EndRunOnFault(std::string report, int exitCode, int output,
                                    std::vector<std::string> then) {
    // Copies of the descriptors: the library's messages are redirected meanwhile.
    faultOutput = CopyOf(output, faultOutput);
    faultReport = std::move(report);
    faultExit = exitCode;
    faultProgram = std::move(then);
    faultArguments.clear();
    for (std::string& argument : faultProgram) faultArguments.push_back(argument.data());
    if (!faultArguments.empty()) faultArguments.push_back(nullptr);
    faultStdout = CopyOf(STDOUT_FILENO, faultStdout);
    faultStderr = CopyOf(STDERR_FILENO, faultStderr);
    getrlimit(RLIMIT_FSIZE, &faultFileLimit);
    getrlimit(RLIMIT_DATA, &faultDataLimit);
    // A fault from running out of stack needs a stack to report on.
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = faultStack;
        stack.ss_size = sizeof faultStack;
        sigaltstack(&stack, nullptr);
    }
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kFaultSignals); ++i) {
        struct sigaction before {};
        sigaction(kFaultSignals[i], &action, &before);
        if (before.sa_sigaction != OnFault) savedFault[i] = before;
    }
}

void LibraryMessages::KeepSanitizerReports() {
#ifdef QUARTET_SANITIZED
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (copy >= 0) __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(copy)));
#endif
}

void LibraryMessages::Armed(bool on) {
    armed = on ? 1 : 0;
}

// Files grow only up to the limit while the buffer is in place: only the buffer grows then,
// as the library never writes the files it reads. The signal is not held back while its
// handler runs, since the handler leaves by a jump that restores no signal mask.
void LibraryMessages::Limit() {
    getrlimit(RLIMIT_FSIZE, &savedLimit_);
    struct rlimit limit = savedLimit_;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kMessageLimit) {
        limit.rlim_cur = kMessageLimit;
    }
    const struct sigaction action = Handler();
    sigaction(SIGXFSZ, &action, &savedAction_);
    setrlimit(RLIMIT_FSIZE, &limit);
    limited_ = true;
}

// Past the limit the allocator fails, and glib's allocator aborts on that.
void LibraryMessages::BoundMemory() {
    const rlim_t now = DataSize();
    if (now == 0 || getrlimit(RLIMIT_DATA, &savedData_) != 0) return;
    struct rlimit limit = savedData_;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > now + kMemoryLimit) {
        limit.rlim_cur = now + kMemoryLimit;
    }
    const struct sigaction action = Handler();
    sigaction(SIGABRT, &action, &savedAbort_);
    setrlimit(RLIMIT_DATA, &limit);
    bounded_ = true;
}

void LibraryMessages::UnboundMemory() {
    if (!bounded_) return;
    setrlimit(RLIMIT_DATA, &savedData_);
    sigaction(SIGABRT, &savedAbort_, nullptr);
    bounded_ = false;
}

// Some of the library's complaints go to standard output, where the rows go: both streams
// are emptied first, so that only the library's own writes reach the buffer.
LibraryMessages::LibraryMessages() {
    scopes = scopes + 1;
    inScope_ = true;
    std::fflush(stdout);
    std::fflush(stderr);
    buffer_ = memfd_create("mdb-messages", MFD_CLOEXEC);
    if (buffer_ < 0) return;
    saved_ = dup(STDERR_FILENO);
    savedOutput_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(buffer_, STDERR_FILENO);
    if (savedOutput_ >= 0) dup2(buffer_, STDOUT_FILENO);
    Limit();
}

void LibraryMessages::Restore() {
    if (inScope_) {
        scopes = scopes - 1;
        inScope_ = false;
    }
    UnboundMemory();
    if (limited_) {
        setrlimit(RLIMIT_FSIZE, &savedLimit_);
        sigaction(SIGXFSZ, &savedAction_, nullptr);
        limited_ = false;
    }
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    if (savedOutput_ >= 0) {
        std::fflush(stdout);
        dup2(savedOutput_, STDOUT_FILENO);
        close(savedOutput_);
        savedOutput_ = -1;
    }
}

std::string LibraryMessages::Take() {
    Restore();
    if (buffer_ < 0) return "";
    char chunk[512];
    ssize_t got;
    lseek(buffer_, 0, SEEK_SET);
    // The first complaint tells; the ones it led to add nothing.
    const auto blank = [](const std::string& line) {
        return line.find_first_not_of(" \t") == std::string::npos;
    };
    std::string line;
    while (blank(line) && (got = read(buffer_, chunk, sizeof chunk)) > 0) {
        for (ssize_t i = 0; i < got && (blank(line) || chunk[i] != '\n'); ++i) {
            if (chunk[i] == '\n') {
                line.clear();
            } else {
                line += chunk[i];
            }
        }
    }
    close(buffer_);
    buffer_ = -1;
    return blank(line) ? "" : line;
}

namespace {

// The column types as Access names them, by the number the library gives.
const char* JetTypeName(long type) {
    switch (type) {
        case MDB_BOOL:
            return "Yes/No";
        case MDB_BYTE:
            return "Byte";
        case MDB_INT:
            return "Integer";
        case MDB_LONGINT:
            return "Long Integer";
        case MDB_MONEY:
            return "Currency";
        case MDB_FLOAT:
            return "Single";
        case MDB_DOUBLE:
            return "Double";
        case MDB_DATETIME:
            return "Date/Time";
        case MDB_BINARY:
            return "Binary";
        case MDB_TEXT:
            return "Text";
        case MDB_OLE:
            return "OLE Object";
        case MDB_MEMO:
            return "Memo";
        case MDB_REPID:
            return "Replication ID";
        case MDB_NUMERIC:
            return "Decimal";
        default:
            return nullptr;
    }
}

}  // namespace

void LibraryMessages::FailIfAny(const std::string& what) {
    const std::string text = Take();
    // A sound file: the library cannot compare values of some types with a condition.
    constexpr char kUntestable[] = "mdb_test_sarg on unknown type";
    constexpr char kTypeWord[] = "for type ";
    const size_t type = text.rfind(kTypeWord);
    if (text.find(kUntestable) != std::string::npos && type != std::string::npos) {
        const long number = std::strtol(text.c_str() + type + sizeof kTypeWord - 1, nullptr, 10);
        const char* name = JetTypeName(number);
        Fail(kErrSyntax,
             "Syntax error in the SQL statement, or a form this engine cannot run (the reader "
             "cannot test a condition on a column of type " +
                 (name ? std::string(name) : std::to_string(number)) + ").");
    }
    if (!text.empty()) {
        Fail(kErrCannotOpenDatabase, "The database is damaged: " + what + " (" + text + ").");
    }
}

void LibraryMessages::FailLooping(const std::string& what) {
    const std::string text = Take();
    Fail(kErrCannotOpenDatabase,
         "The database is damaged: " + what + " sends the reader in circles (" + text + ").");
}

}  // namespace dbengine::jet
