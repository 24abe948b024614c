#pragma once

#include <setjmp.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

namespace dbengine::jet {

// The mdbtools library tells what went wrong (a page it could not read, a query it could not
// parse) only on standard error (and some of it on standard output), and then carries on or
// gives up quietly. While an object of this class lives, both go to a buffer of ours, so that what
// the library says ends up in a failure instead of on the user's terminal, and a damaged file never
// passes for a short one. On some damaged files the library loops, warning at every turn: Run cuts
// such a call short once the warnings pass what any sound file gives.
class LibraryMessages {
  public:
    LibraryMessages();
    ~LibraryMessages() { Restore(); }
    LibraryMessages(const LibraryMessages&) = delete;
    LibraryMessages& operator=(const LibraryMessages&) = delete;

    // Runs `call`, which only calls into the library (nothing of ours with a destructor may be
    // left behind by a jump out of it); false when it was cut short.
    template <typename Call>
    bool Run(Call&& call) {
        if (const int signal = sigsetjmp(*Jump(), 0); signal != 0) {
            Armed(false);
            CutShort(signal);
            return false;
        }
        Armed(true);
        call();
        Armed(false);
        return true;
    }

    // Run, with the memory the call may take bounded too: on some damaged property records
    // the library loops taking memory at every turn and saying nothing.
    template <typename Call>
    bool RunBounded(Call&& call) {
        BoundMemory();
        const bool finished = Run(call);
        UnboundMemory();
        return finished;
    }

    // The streams back; the first line the library wrote that is not blank ("" for none).
    std::string Take();
    // The streams back; when the library wrote anything, fails as a damaged database
    // (3049) naming `what`.
    void FailIfAny(const std::string& what);
    // Fails as a damaged database on which the library looped.
    [[noreturn]] void FailLooping(const std::string& what);

    // The last defence against a file the page checks let through: once this is called, a
    // fault signal while the library is at work (while an object of this class lives) writes
    // `report` to `output` and ends the process with `exitCode`, instead of killing it. The
    // file is only read, so nothing is lost. When `then` holds a program's path and its
    // arguments, the process becomes that program once the report is written, with the
    // standard streams and limits it had before the library's call: what the run leaves undone
    // (its outcome record) needs a sound process, which a faulted one is not.
    static void EndRunOnFault(std::string report, int exitCode, int output,
                              std::vector<std::string> then = {});

    // In a sanitizer build, a sanitizer's report goes to the standard error there is now, not
    // into the buffer while the library is at work.
    static void KeepSanitizerReports();

    // Whether a call was cut short for the memory it took: glib's allocator may hold a lock
    // then, so nothing of the library is freed any more; the process ends with the failure
    // soon after.
    static bool Poisoned();

  private:
    static sigjmp_buf* Jump();
    static void CutShort(int signal);
    static void Armed(bool on);
    void Limit();
    void BoundMemory();
    void UnboundMemory();
    void Restore();

    int buffer_ = -1;
    int saved_ = -1;        // standard error
    int savedOutput_ = -1;  // standard output
    bool limited_ = false;
    bool inScope_ = false;  // counted among the objects that arm the last defence
    struct rlimit savedLimit_ {};
    struct sigaction savedAction_ {};
    bool bounded_ = false;
    struct rlimit savedData_ {};
    struct sigaction savedAbort_ {};
};

}  // namespace dbengine::jet
