#include "pagepull/http/credentials_dialog.h"

#include <cstdlib>

#include "platform/terminal/raw_terminal.h"

namespace {

constexpr int kIdleMilliseconds = 60'000;

int IdleMilliseconds() {
    const char* hook = std::getenv("PAGEPULL_PROMPT_TIMEOUT");
    if (hook == nullptr) return kIdleMilliseconds;
    double seconds = std::atof(hook);
    return seconds > 0 && seconds < 60 ? static_cast<int>(seconds * 1000) : kIdleMilliseconds;
}

// Lets the person edit `text` (shown when `echo`); true on Enter, false on Cancel.
bool EditField(RawTerminal& terminal, std::string& text, bool echo, int idle) {
    if (echo) terminal.Write(text);
    for (;;) {
        int key = terminal.ReadKey(idle);
        switch (key) {
            case RawTerminal::kTimedOut:
            case RawTerminal::kEnd:
            case 0x03:  // Ctrl-C
            case 0x04:  // Ctrl-D
            case 0x1B:  // Escape
                return false;
            case '\r':
            case '\n':
                return true;
            case 0x7F:
            case 0x08:
                if (!text.empty()) {
                    text.pop_back();
                    if (echo) terminal.Write("\b \b");
                }
                break;
            default:
                if (key < 0x20 || text.size() >= kMaxCredentialLength) break;
                text += static_cast<char>(key);
                if (echo) terminal.Write(std::string(1, static_cast<char>(key)));
        }
    }
}

}  // namespace

int CredentialsDialog(const registry::Key& settingsKey, std::string& user, std::string& password) {
    RawTerminal terminal;
    if (!terminal.Open()) return kDialogCancel;
    const int idle = IdleMilliseconds();
    std::string enteredUser = user.substr(0, kMaxCredentialLength);
    std::string enteredPassword;
    terminal.Write("Authentication Request\nUsername: ");
    bool ok = EditField(terminal, enteredUser, true, idle);
    if (ok) {
        terminal.Write("\nPassword: ");
        ok = EditField(terminal, enteredPassword, false, idle);
    }
    terminal.Write("\n");
    if (!ok) return kDialogCancel;
    if (settingsKey.IsOpen()) {
        registry::SetValue(settingsKey, "DefaultUsername", registry::kString, enteredUser);
    }
    user = enteredUser;
    password = enteredPassword;
    return kDialogOk;
}
