#include "platform/registry/regfile/reg_parser.h"

#include <strings.h>

#include <cerrno>
#include <optional>

#include "platform/registry/backend.h"
#include "platform/registry/hive/hive_text.h"
#include "platform/registry/regfile/reg_roots.h"

namespace registry::regfile {
namespace {

constexpr std::string_view kVersion5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kVersion4 = "REGEDIT4";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(std::string_view text, size_t at) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at;
}

// Nothing but blanks, or a comment, from `at` on.
bool EndsHere(std::string_view text, size_t at) {
    at = SkipBlanks(text, at);
    return at == text.size() || text[at] == ';';
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() &&
           strncasecmp(text.data() + at, prefix.data(), prefix.size()) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One to eight hex digits from `at`, up to the first other character; the position after
// them.
std::optional<size_t> HexNumber(std::string_view text, size_t at, uint32_t& number) {
    size_t start = at;
    number = 0;
    while (at < text.size() && HexDigit(text[at]) >= 0) {
        number = number << 4 | static_cast<uint32_t>(HexDigit(text[at]));
        ++at;
    }
    if (at == start || at - start > 8) return std::nullopt;
    return at;
}

// A quoted text from the quote at `at`: \\ and \" stand for \ and ", any other backslash for
// itself. The position after the closing quote.
std::optional<size_t> Quoted(std::string_view text, size_t at, std::string& out) {
    out.clear();
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') return at + 1;
        if (c == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"')) {
            c = text[++at];
        }
        out += c;
    }
    return std::nullopt;
}

class Parser {
  public:
    Parser(RegInput& input, RegHandler& handler, RegProblem& problem)
        : input_(input), handler_(handler), problem_(problem) {}

    bool Run() {
        std::string line;
        if (!input_.Next(line)) return input_.error() != 0 ? ReadFailed() : NoHeader(1);
        line.erase(line.find_last_not_of(" \t") + 1);
        if (line == kVersion5) {
            unicode_ = true;
        } else if (line != kVersion4) {
            return NoHeader(input_.lineNumber());
        }
        while (input_.Next(line)) {
            if (!Line(line)) return false;
        }
        if (input_.error() != 0) return ReadFailed();
        if (pending_) {
            return Wrong(pendingLine_,
                         "the hex value that begins here is cut short by the end "
                         "of the file");
        }
        return true;
    }

  private:
    bool Line(std::string_view text) {
        if (pending_) return MoreHex(text, 0);
        size_t at = SkipBlanks(text, 0);
        if (at == text.size() || text[at] == ';') return true;
        if (text[at] == '[') return KeyLine(text, at);
        if (text[at] == '"' || text[at] == '@') return ValueLine(text, at);
        return Wrong(input_.lineNumber(), "a line that is no key, value or comment");
    }

    bool KeyLine(std::string_view text, size_t at) {
        size_t close = text.rfind(']');
        if (close == std::string_view::npos || close < at) {
            return Wrong(input_.lineNumber(), "the key line has no closing ']'");
        }
        if (!EndsHere(text, close + 1)) {
            return Wrong(input_.lineNumber(), "text after the key line's closing ']'");
        }
        std::string_view name = text.substr(at + 1, close - at - 1);
        RegKey key;
        key.remove = name.starts_with('-');
        if (key.remove) name.remove_prefix(1);
        key.name = name;
        size_t slash = name.find('\\');
        std::string_view rootName = name.substr(0, slash);
        std::optional<Root> root = RootFromRegName(rootName);
        if (!root) {
            return Wrong(input_.lineNumber(), "unknown root key '" + std::string(rootName) + "'");
        }
        key.root = *root;
        if (slash != std::string_view::npos) key.subkey = name.substr(slash + 1);
        if (key.remove && SplitKeyPath(key.subkey).empty()) {
            return Wrong(input_.lineNumber(), "a root key cannot be deleted");
        }
        inKey_ = true;
        deleted_ = key.remove;
        return handler_.Key(key, input_.lineNumber(), problem_);
    }

    bool ValueLine(std::string_view text, size_t at) {
        size_t line = input_.lineNumber();
        RegValue value;
        if (text[at] == '@') {
            ++at;
        } else if (std::optional<size_t> end = Quoted(text, at, value.name)) {
            at = *end;
        } else {
            return Wrong(line, "the value name has no closing quote");
        }
        at = SkipBlanks(text, at);
        if (at == text.size() || text[at] != '=') return Wrong(line, "no '=' after the value name");
        at = SkipBlanks(text, at + 1);
        if (!inKey_) return Wrong(line, "a value line before any key line");
        if (at < text.size() && text[at] == '-' && EndsHere(text, at + 1)) {
            value.remove = true;
            return Store(line, value);
        }
        if (at < text.size() && text[at] == '"') {
            std::string data;
            std::optional<size_t> end = Quoted(text, at, data);
            if (!end) return Wrong(line, "the string has no closing quote");
            if (!EndsHere(text, *end)) return Wrong(line, "text after the string's closing quote");
            value.type = kString;
            value.data = std::move(data);
            value.data += '\0';
            return Store(line, value);
        }
        if (StartsWithNoCase(text, at, "dword:")) {
            uint32_t number = 0;
            std::optional<size_t> end = HexNumber(text, at + 6, number);
            if (!end || !EndsHere(text, *end)) {
                return Wrong(line, "a dword needs one to eight hex digits");
            }
            value.type = kDword;
            for (int i = 0; i < 4; ++i) value.data += static_cast<char>(number >> (8 * i));
            return Store(line, value);
        }
        if (StartsWithNoCase(text, at, "hex:")) {
            value.type = kBinary;
            at += 4;
        } else if (StartsWithNoCase(text, at, "hex(")) {
            std::optional<size_t> end = HexNumber(text, at + 4, value.type);
            if (!end || !StartsWithNoCase(text, *end, "):")) {
                return Wrong(line, "a hex(type) needs one to eight hex digits and '):'");
            }
            at = *end + 2;
        } else {
            return Wrong(line, "value data that is no string, dword, hex or '-'");
        }
        pendingValue_ = std::move(value);
        pendingLine_ = line;
        afterComma_ = false;
        pending_ = true;
        return MoreHex(text, at);
    }

    // Hex bytes from `at`: two digits each, commas between, blanks around; a "\" at the end
    // continues the run on the next line.
    bool MoreHex(std::string_view text, size_t at) {
        std::string& data = pendingValue_.data;
        for (;;) {
            at = SkipBlanks(text, at);
            if (at < text.size() && text[at] == '\\' && SkipBlanks(text, at + 1) == text.size()) {
                return true;
            }
            if (at == text.size() || text[at] == ';') {
                if (afterComma_) return HexWrong("the hex run ends with ','");
                break;
            }
            int high = HexDigit(text[at]);
            int low = at + 1 < text.size() ? HexDigit(text[at + 1]) : -1;
            if (high < 0 || low < 0) {
                return HexWrong("'" + std::string(text.substr(at, 2)) +
                                "' is no hex byte (two hex digits each)");
            }
            if (data.size() >= kMaxValueBytes) return HexWrong("the value is larger than 64 MiB");
            data += static_cast<char>(high << 4 | low);
            afterComma_ = false;
            at = SkipBlanks(text, at + 2);
            if (at < text.size() && text[at] == ',') {
                afterComma_ = true;
                ++at;
            } else if (at < text.size() && text[at] != '\\' && text[at] != ';') {
                return HexWrong("'" + std::string(1, text[at]) + "' between hex bytes");
            }
        }
        pending_ = false;
        RegValue value = std::move(pendingValue_);
        pendingValue_ = RegValue();
        if (value.type == kString || value.type == kExpandString || value.type == kMultiString) {
            if (unicode_) {
                value.data = hive::StringDataFromUtf16(value.data);
            } else if (input_.encoding() == Encoding::Windows1252) {
                value.data = TextFromWindows1252(value.data);
            }
        }
        return Store(pendingLine_, value);
    }

    bool HexWrong(const std::string& cause) {
        if (input_.lineNumber() == pendingLine_) return Wrong(pendingLine_, cause);
        return Wrong(input_.lineNumber(),
                     "the hex value from line " + std::to_string(pendingLine_) + ": " + cause);
    }

    bool Store(size_t line, const RegValue& value) {
        return deleted_ || handler_.Value(value, line, problem_);
    }

    bool Wrong(size_t line, std::string cause) {
        problem_ = {line, std::move(cause), 0, false};
        return false;
    }

    bool NoHeader(size_t line) {
        return Wrong(line, "no header: a .reg file begins with \"" + std::string(kVersion5) +
                               "\" or \"" + std::string(kVersion4) + "\"");
    }

    bool ReadFailed() {
        size_t line = input_.lineNumber() + 1;
        switch (input_.error()) {
            case EOVERFLOW:
                return Wrong(line, "a line longer than 256 MiB");
            case EBADMSG:
                return Wrong(line, "the file ends in the middle of a UTF-16 character");
            default:
                problem_ = {line, "", input_.error(), false};
                return false;
        }
    }

    RegInput& input_;
    RegHandler& handler_;
    RegProblem& problem_;
    bool unicode_ = false;
    bool inKey_ = false;
    bool deleted_ = false;
    bool pending_ = false;
    bool afterComma_ = false;
    RegValue pendingValue_;
    size_t pendingLine_ = 0;
};

}  // namespace

bool ReadRegFile(RegInput& input, RegHandler& handler, RegProblem& problem) {
    return Parser(input, handler, problem).Run();
}

}  // namespace registry::regfile
