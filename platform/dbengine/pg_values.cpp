/*
 * Converts between PostgreSQL's text forms and the engine's Variant values. On the way in,
 * SplitCopyLine cuts a COPY line into unescaped fields and null flags, FieldTypeOf maps a type OID
 * to a field type, and ReadValue uses both the OID and that field type to turn text into a
 * variant. On the way out, ParameterText gives a value's plain text and AppendCopyField passes it
 * through AppendCopyText, whose escapes SplitCopyLine can read back. A number, amount or date that
 * does not parse stays text instead of failing. No state is kept between calls, and results go
 * into buffers the caller owns.
 */
#include "platform/dbengine/pg_values.h"

#include <charconv>
#include <cstdlib>

#include "platform/dbengine/constants.h"

namespace dbengine::pg {
namespace {

// Built-in type OIDs, fixed in every server.
enum : TypeOid {
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kJson = 114,
    kXml = 142,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kInterval = 1186,
    kTimeTz = 1266,
    kNumeric = 1700,
    kUuid = 2950,
    kJsonb = 3802,
};

// Names longer than this are memo fields, as a driver describing the column would say.
constexpr int kLongestText = 255;

// Takes either case and gives 0 to 15, or -1 for another character; SplitCopyLine relies on the -1
// to see where the digits of a \x escape end.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// bytea's output forms: hex (\x...) or, from old servers, escapes (\ooo and \\).
void ReadBytes(std::string_view text, std::string& out) {
    out.clear();
    // The first two characters are enough to tell the forms apart: in the escape form a literal
    // backslash is doubled, so such text cannot begin with \x.
    if (text.size() >= 2 && text[0] == '\\' && text[1] == 'x') {
        out.reserve((text.size() - 2) / 2);
        // Two digits make one byte: 4a gives 4 * 16 + 10 = 74. The bound on i + 1 keeps the second
        // read inside the text, so a lone last digit is left out.
        for (size_t i = 2; i + 1 < text.size(); i += 2) {
            out += static_cast<char>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        }
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash in the last position has nothing after it to escape and is copied as it
        // stands.
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == '\\') {
            out += '\\';
            // Steps over the second backslash, which would otherwise be taken as the start of
            // another escape.
            ++i;
        } else if (i + 3 < text.size()) {
            // Three octal digits: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A. The test on i + 3
            // makes sure the third digit is inside the text.
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 +
                                     (text[i + 3] - '0'));
            i += 3;
        }
    }
}

// An int2 column gives kInt16 for each of its values, while the wider types are sized by the
// value: 7 from an int8 column is kInt32, and 3000000000 is kInt64. Callers must therefore not
// expect one variant type per column.
void IntegerValue(int64_t value, TypeOid oid, Variant& out) {
    out.integer = value;
    if (oid == kInt2) {
        out.type = VariantType::kInt16;
    } else if (value >= INT32_MIN && value <= INT32_MAX) {
        out.type = VariantType::kInt32;
    } else {
        out.type = VariantType::kInt64;
    }
}

}  // namespace

int16_t FieldTypeOf(TypeOid oid, int modifier) {
    switch (oid) {
        case kBool:
            return kTypeBoolean;
        case kInt2:
            return kTypeInteger;
        case kInt4:
            return kTypeLong;
        case kInt8:
        // An oid is an unsigned 32-bit number, so its upper half would not fit a signed 32-bit
        // field.
        case kOid:
            return kTypeBigInt;
        case kFloat4:
            return kTypeSingle;
        case kFloat8:
            return kTypeDouble;
        case kNumeric:
            return kTypeDecimal;
        case kMoney:
            return kTypeCurrency;
        // Times of day and timestamps are date fields too, which is what makes ReadValue try
        // ParseDate on their text.
        case kDate:
        case kTime:
        case kTimestamp:
        case kTimestampTz:
            return kTypeDate;
        case kBytea:
            return kTypeLongBinary;
        case kUuid:
            return kTypeGuid;
        case kText:
        case kJson:
        case kJsonb:
        case kXml:
            return kTypeMemo;
        // varchar(255) has the modifier 259, and 259 - 4 = 255 is still a text field; varchar(256)
        // becomes a memo. Without a declared length the modifier is -1, which gives -5 and so a
        // text field as well.
        case kVarchar:
        case kBpchar:
            // The declared length counts 4 bytes of header.
            return modifier - 4 > kLongestText ? kTypeMemo : kTypeText;
        // Types with no case of their own, such as interval, timetz and name, are handled as plain
        // text.
        default:
            return kTypeText;
    }
}

// The views point at string literals, so they stay valid however long the caller keeps them.
std::string_view BuiltinTypeName(TypeOid oid) {
    switch (oid) {
        case kBool:
            return "bool";
        case kBytea:
            return "bytea";
        case kChar:
            return "char";
        case kName:
            return "name";
        case kInt8:
            return "int8";
        case kInt2:
            return "int2";
        case kInt4:
            return "int4";
        case kText:
            return "text";
        case kOid:
            return "oid";
        case kJson:
            return "json";
        case kXml:
            return "xml";
        case kFloat4:
            return "float4";
        case kFloat8:
            return "float8";
        case kMoney:
            return "money";
        case kBpchar:
            return "bpchar";
        case kVarchar:
            return "varchar";
        case kDate:
            return "date";
        case kTime:
            return "time";
        case kTimestamp:
            return "timestamp";
        case kTimestampTz:
            return "timestamptz";
        case kInterval:
            return "interval";
        case kTimeTz:
            return "timetz";
        case kNumeric:
            return "numeric";
        case kUuid:
            return "uuid";
        case kJsonb:
            return "jsonb";
        default:
            return "";
    }
}

// A case that can parse its text fills `out` and returns; a break sends the text to the end of the
// function, which stores it as text or as a date. Except for booleans, only the members the new
// value needs are written, so a reused variant can still hold older content in the others and must
// be read by its `type`.
void ReadValue(std::string_view text, TypeOid oid, int16_t fieldType, Variant& out) {
    switch (oid) {
        case kBool:
            out = Variant::Bool(!text.empty() && text[0] == 't');
            return;
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: {
            int64_t value = 0;
            // from_chars takes no leading blanks or plus sign, and the check on `end` refuses
            // leftovers: 12 becomes an integer, 12a stays text.
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc() && end == text.data() + text.size()) {
                IntegerValue(value, oid, out);
                return;
            }
            break;
        }
        case kFloat4:
        case kFloat8: {
            // strtod needs a terminating NUL, which a string_view does not promise. It also reads
            // NaN and Infinity, so these arrive as doubles.
            const std::string copy(text);
            char* end = nullptr;
            const double value = std::strtod(copy.c_str(), &end);
            if (end != copy.c_str() && *end == '\0') {
                out.type = VariantType::kDouble;
                out.number = value;
                return;
            }
            break;
        }
        case kBytea:
            // The raw bytes travel in a text variant; ParameterText needs the column's OID to know
            // that they must go back as hex.
            out.type = VariantType::kText;
            ReadBytes(text, out.text);
            return;
        case kUuid:
            // In the form a driver gives for a GUID.
            out.type = VariantType::kText;
            out.text.assign(text);
            for (char& c : out.text) {
                // In ASCII the small letters lie 32 above the capitals, so only a to f change, and
                // digits and hyphens pass through.
                if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 32);
            }
            return;
        case kMoney: {
            // The amount without the locale's symbols, as a number.
            std::string digits;
            for (char c : text) {
                // Drops currency signs and grouping commas: $1,234.50 leaves 1234.50.
                if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
            }
            char* end = nullptr;
            const double value = std::strtod(digits.c_str(), &end);
            if (!digits.empty() && *end == '\0') {
                out.type = VariantType::kDouble;
                // Parentheses are another way to write a negative amount: ($5.00) leaves 5.00 and
                // is stored as -5. A minus sign was already kept among the digits.
                out.number = text.find('(') != std::string_view::npos ? -value : value;
                return;
            }
            break;
        }
        case kTimestampTz: {
            // The time as the session's zone gives it, without the zone.
            const size_t sign = text.find_last_of("+-");
            // The hyphens of a date must not pass for a zone's sign. In 2024-01-02 the last one is
            // at index 7, below 8, so nothing is cut; in 2024-01-02 10:20:30+02 the plus is at 19
            // with only digits after it, so +02 goes.
            if (sign != std::string_view::npos && sign >= 8 &&
                text.find_first_not_of("0123456789:", sign + 1) == std::string_view::npos) {
                text = text.substr(0, sign);
            }
            break;
        }
        default:
            break;
    }
    out.type = VariantType::kText;
    out.text.assign(text);
    double date = 0;
    // ParseDate works on the text already stored, so when it refuses, `out` is complete as a text
    // value and nothing needs undoing.
    if (fieldType == kTypeDate && ParseDate(out.text, date)) {
        out.type = VariantType::kDate;
        out.number = date;
    }
}

// Both arrays must have room for `fields` entries. Each pass of the outer loop reads one field up
// to its tab, so an empty line is one empty field and a tab at the end is followed by one more.
// When the result is false, the entries before the mismatch have already been overwritten.
bool SplitCopyLine(std::string_view line, size_t fields, std::string* values, bool* nulls) {
    size_t field = 0;
    size_t pos = 0;
    for (;;) {
        if (field >= fields) return false;
        std::string& value = values[field];
        value.clear();
        nulls[field] = false;
        const size_t start = pos;
        while (pos < line.size() && line[pos] != '\t') {
            const size_t plain = pos;
            while (pos < line.size() && line[pos] != '\t' && line[pos] != '\\') ++pos;
            // Characters up to the next tab or backslash are appended in one piece, so that only
            // escapes are handled singly.
            value.append(line.data() + plain, pos - plain);
            if (pos >= line.size() || line[pos] == '\t') break;
            // A backslash escape.
            if (pos + 1 >= line.size()) {
                // A lone backslash at the line's end is dropped; moving past it lets the checks
                // below see the end of the line.
                ++pos;
                break;
            }
            const char c = line[pos + 1];
            pos += 2;
            switch (c) {
                case 'N':
                    // The marker counts only as the first two characters of a field. A real
                    // backslash followed by N arrives with its backslash doubled, so it is read as
                    // text and not as null.
                    if (pos - start == 2) nulls[field] = true;
                    break;
                case 'b':
                    value += '\b';
                    break;
                case 'f':
                    value += '\f';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'v':
                    value += '\v';
                    break;
                case 'x': {
                    int code = 0, digits = 0;
                    // At most two digits are taken: \x41 gives 4 * 16 + 1 = 65. With no digit
                    // after it, the x stands for itself.
                    while (digits < 2 && pos < line.size() && HexDigit(line[pos]) >= 0) {
                        code = code * 16 + HexDigit(line[pos++]);
                        ++digits;
                    }
                    value += digits ? static_cast<char>(code) : 'x';
                    break;
                }
                default:
                    if (c >= '0' && c <= '7') {
                        int code = c - '0', digits = 1;
                        // The first digit is already in `code`, so up to two more follow: \101
                        // goes 1, 8, 65.
                        while (digits < 3 && pos < line.size() && line[pos] >= '0' &&
                               line[pos] <= '7') {
                            code = code * 8 + (line[pos++] - '0');
                            ++digits;
                        }
                        value += static_cast<char>(code);
                    } else {
                        value += c;
                    }
                    break;
            }
        }
        ++field;
        if (pos >= line.size()) break;
        ++pos;  // the tab
    }
    // Too many fields were refused at the top of the loop; this catches too few.
    return field == fields;
}

// The backslash has to be escaped along with the separators: a value that is itself a backslash
// and N would otherwise be read as null.
void AppendCopyText(std::string_view text, std::string& line) {
    for (char c : text) {
        switch (c) {
            case '\\':
                line += "\\\\";
                break;
            case '\t':
                line += "\\t";
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            default:
                line += c;
                break;
        }
    }
}

bool ParameterText(const Variant& value, TypeOid oid, std::string& out) {
    out.clear();
    if (value.IsNullOrEmpty()) return false;
    if (oid == kBytea && value.type == VariantType::kText) {
        static const char kHex[] = "0123456789abcdef";
        out = "\\x";
        // Bytes are taken as unsigned, since a negative char would shift to a negative index. The
        // byte 171 gives 171 >> 4 = 10 and 171 & 15 = 11, so ab.
        for (unsigned char c : value.text) {
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        return true;
    }
    switch (value.type) {
        case VariantType::kBool:
            out = value.integer != 0 ? "t" : "f";
            return true;
        case VariantType::kDate:
            AppendDateText(value.number, out);
            // A result of ten characters is a date alone, like 2024-01-02; columns of types other
            // than date get midnight written out.
            if (out.size() == 10 && oid != kDate) out += " 00:00:00";
            return true;
        default:
            AppendVariantText(value, out);
            return true;
    }
}

void AppendCopyField(const Variant& value, TypeOid oid, std::string& line) {
    std::string text;
    if (!ParameterText(value, oid, text)) {
        // Written straight to the line, because AppendCopyText would double the backslash and turn
        // the null into text. The tabs between fields are left to the caller.
        line += "\\N";
        return;
    }
    AppendCopyText(text, line);
}

}  // namespace dbengine::pg
