#include "platform/registry/regfile/reg_writer.h"

#include <cerrno>
#include <vector>

#include "platform/registry/hive/hive_text.h"

namespace registry::regfile {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";
constexpr size_t kWrapAfter = 76;

void AppendHexNumber(std::u16string& out, uint32_t number, int minDigits) {
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = kHexDigits[number & 0xf];
        number >>= 4;
    } while (number != 0 || count < minDigits);
    while (count > 0) out += digits[--count];
}

void AppendQuoted(std::u16string& out, std::string_view text) {
    out += u'"';
    for (char16_t unit : hive::TextToUnits(text)) {
        if (unit == u'\\' || unit == u'"') out += u'\\';
        out += unit;
    }
    out += u'"';
}

void AppendHex(std::u16string& out, std::string_view bytes) {
    size_t column = out.size() - (out.rfind(u'\n') + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xf];
        column += 2;
        if (i + 1 == bytes.size()) break;
        out += u',';
        if (++column > kWrapAfter) {
            out += u"\\\r\n  ";
            column = 2;
        }
    }
}

char16_t UnitAt(std::string_view utf16, size_t index) {
    return static_cast<char16_t>(static_cast<unsigned char>(utf16[2 * index]) |
                                 static_cast<unsigned char>(utf16[2 * index + 1]) << 8);
}

// String data that reads back exactly from a quoted text: UTF-16 with surrogates in pairs, one
// terminating null at its very end, and no line break (a .reg line cannot hold one).
bool IsCleanString(std::string_view utf16) {
    if (utf16.size() < 2 || utf16.size() % 2 != 0) return false;
    size_t units = utf16.size() / 2;
    auto unit = [&](size_t i) { return UnitAt(utf16, i); };
    if (unit(units - 1) != 0) return false;
    for (size_t i = 0; i + 1 < units; ++i) {
        char16_t u = unit(i);
        if (u == 0 || u == u'\r' || u == u'\n') return false;
        if (u >= 0xdc00 && u <= 0xdfff) return false;
        if (u >= 0xd800 && u <= 0xdbff) {
            if (i + 2 >= units || unit(i + 1) < 0xdc00 || unit(i + 1) > 0xdfff) return false;
            ++i;
        }
    }
    return true;
}

bool IsStringType(uint32_t type) {
    return type == kString || type == kExpandString || type == kMultiString;
}

class Exporter {
  public:
    Exporter(FILE* out, ExportFailure& failure) : out_(out), failure_(failure) {}

    int Run(const Key& key, std::string_view name) {
        Put(u"\xfeffWindows Registry Editor Version 5.00\r\n\r\n");
        return Tree(key, std::string(name));
    }

  private:
    int Tree(const Key& key, const std::string& name) {
        if (int rc = KeyLines(key, name); rc != 0) return rc;
        std::vector<Subkey> subkeys;
        if (int rc = ListSubkeys(key, subkeys); rc != 0) return Fail(rc, key.path());
        for (const Subkey& subkey : subkeys) {
            Key child;
            if (int open = OpenKey(key, subkey.name, child); open != 0) {
                return Fail(open, key.path() + "\\" + subkey.name);
            }
            if (int below = Tree(child, name + "\\" + subkey.name); below != 0) return below;
        }
        return 0;
    }

    // The key's line, its values and the blank line after them.
    int KeyLines(const Key& key, const std::string& name) {
        std::vector<Value> values;
        if (int rc = ListValues(key, values); rc != 0) return Fail(rc, key.path());
        std::u16string text = u"[" + hive::TextToUnits(name) + u"]\r\n";
        for (const Value& value : values) text += ValueLines(value) + u"\r\n";
        text += u"\r\n";
        return Put(text);
    }

    int Put(std::u16string_view text) {
        std::string bytes = hive::UnitsToUtf16(text);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out_) == bytes.size()) return 0;
        return Fail(errno != 0 ? errno : EIO, "");
    }

    int Fail(int code, std::string key) {
        failure_.code = code;
        failure_.key = std::move(key);
        return code;
    }

    FILE* out_;
    ExportFailure& failure_;
};

}  // namespace

std::u16string ValueLines(const Value& value) {
    std::u16string line;
    if (value.name.empty()) {
        line = u"@";
    } else {
        AppendQuoted(line, value.name);
    }
    line += u'=';
    std::string bytes = value.data;
    if (IsStringType(value.type)) bytes = hive::StringDataToUtf16(value.data);
    if (value.type == kString && IsCleanString(bytes)) {
        line += u'"';
        for (size_t i = 0; i + 1 < bytes.size() / 2; ++i) {
            char16_t unit = UnitAt(bytes, i);
            if (unit == u'\\' || unit == u'"') line += u'\\';
            line += unit;
        }
        line += u'"';
        return line;
    }
    if (value.type == kDword && bytes.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(bytes[i]);
        line += u"dword:";
        AppendHexNumber(line, number, 8);
        return line;
    }
    if (value.type == kBinary) {
        line += u"hex:";
    } else {
        line += u"hex(";
        AppendHexNumber(line, value.type, 1);
        line += u"):";
    }
    AppendHex(line, bytes);
    return line;
}

int ExportRegFile(const Key& key, std::string_view name, FILE* out, ExportFailure& failure) {
    return Exporter(out, failure).Run(key, name);
}

}  // namespace registry::regfile
