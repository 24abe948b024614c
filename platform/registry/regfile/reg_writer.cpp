#include "platform/registry/regfile/reg_writer.h"

#include <cerrno>
#include <vector>

#include "platform/registry/hive/hive_text.h"

namespace registry::regfile {
namespace {

constexpr char16_t kHexDigits[] = u"0123456789abcdef";
constexpr size_t kWrapAfter = 76;

// UTF-16LE text to a file through a bounded buffer, so that a big value costs no more memory
// than a small one; it knows its column for wrapping hex runs.
class TextOut {
  public:
    explicit TextOut(FILE* out) : out_(out) {}

    void Put(char16_t unit) {
        bytes_ += static_cast<char>(unit & 0xff);
        bytes_ += static_cast<char>(unit >> 8);
        column_ = unit == u'\n' ? 0 : column_ + 1;
        if (bytes_.size() >= kFlushAt) Flush();
    }
    void Put(std::u16string_view units) {
        for (char16_t unit : units) Put(unit);
    }
    size_t column() const { return column_; }

    // 0, or the errno of the first write that failed.
    int Flush() {
        if (error_ == 0 && !bytes_.empty() &&
            std::fwrite(bytes_.data(), 1, bytes_.size(), out_) != bytes_.size()) {
            error_ = errno != 0 ? errno : EIO;
        }
        bytes_.clear();
        return error_;
    }

  private:
    static constexpr size_t kFlushAt = 65536;

    FILE* out_;
    std::string bytes_;
    size_t column_ = 0;
    int error_ = 0;
};

void PutHexNumber(TextOut& out, uint32_t number, int minDigits) {
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = kHexDigits[number & 0xf];
        number >>= 4;
    } while (number != 0 || count < minDigits);
    while (count > 0) out.Put(digits[--count]);
}

void PutEscaped(TextOut& out, char16_t unit) {
    if (unit == u'\\' || unit == u'"') out.Put(u'\\');
    out.Put(unit);
}

void PutHex(TextOut& out, std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        out.Put(kHexDigits[byte >> 4]);
        out.Put(kHexDigits[byte & 0xf]);
        if (i + 1 == bytes.size()) break;
        out.Put(u',');
        if (out.column() > kWrapAfter) out.Put(u"\\\r\n  ");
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
    if (UnitAt(utf16, units - 1) != 0) return false;
    for (size_t i = 0; i + 1 < units; ++i) {
        char16_t unit = UnitAt(utf16, i);
        if (unit == 0 || unit == u'\r' || unit == u'\n') return false;
        if (unit >= 0xdc00 && unit <= 0xdfff) return false;
        if (unit >= 0xd800 && unit <= 0xdbff) {
            char16_t next = i + 2 < units ? UnitAt(utf16, i + 1) : 0;
            if (next < 0xdc00 || next > 0xdfff) return false;
            ++i;
        }
    }
    return true;
}

bool IsStringType(uint32_t type) {
    return type == kString || type == kExpandString || type == kMultiString;
}

void PutValue(TextOut& out, const Value& value) {
    if (value.name.empty()) {
        out.Put(u'@');
    } else {
        out.Put(u'"');
        for (char16_t unit : hive::TextToUnits(value.name)) PutEscaped(out, unit);
        out.Put(u'"');
    }
    out.Put(u'=');
    std::string converted;
    std::string_view bytes = value.data;
    if (IsStringType(value.type)) bytes = converted = hive::StringDataToUtf16(value.data);
    if (value.type == kString && IsCleanString(bytes)) {
        out.Put(u'"');
        for (size_t i = 0; i + 1 < bytes.size() / 2; ++i) PutEscaped(out, UnitAt(bytes, i));
        out.Put(u'"');
    } else if (value.type == kDword && bytes.size() == 4) {
        uint32_t number = 0;
        for (int i = 3; i >= 0; --i) number = number << 8 | static_cast<unsigned char>(bytes[i]);
        out.Put(u"dword:");
        PutHexNumber(out, number, 8);
    } else {
        if (value.type == kBinary) {
            out.Put(u"hex:");
        } else {
            out.Put(u"hex(");
            PutHexNumber(out, value.type, 1);
            out.Put(u"):");
        }
        PutHex(out, bytes);
    }
    out.Put(u"\r\n");
}

class Exporter {
  public:
    Exporter(FILE* out, ExportFailure& failure) : out_(out), failure_(failure) {}

    int Run(const Key& key, std::string_view name) {
        out_.Put(u"\xfeffWindows Registry Editor Version 5.00\r\n\r\n");
        if (int rc = Tree(key, std::string(name)); rc != 0) return rc;
        return Written();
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
        out_.Put(u'[');
        out_.Put(hive::TextToUnits(name));
        out_.Put(u"]\r\n");
        for (const Value& value : values) PutValue(out_, value);
        out_.Put(u"\r\n");
        return Written();
    }

    int Written() {
        int rc = out_.Flush();
        return rc == 0 ? 0 : Fail(rc, "");
    }

    int Fail(int code, std::string key) {
        failure_.code = code;
        failure_.key = std::move(key);
        return code;
    }

    TextOut out_;
    ExportFailure& failure_;
};

}  // namespace

int ExportRegFile(const Key& key, std::string_view name, FILE* out, ExportFailure& failure) {
    return Exporter(out, failure).Run(key, name);
}

}  // namespace registry::regfile
