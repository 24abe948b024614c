/*
 * Rewrites Access SQL for another engine in one pass from left to right, and records what has to
 * be bound to the '?' marks it writes. Translator reads the PARAMETERS clause first, so that the
 * names are known when Step meets them in the body; each helper Step calls appends to out_.text
 * and moves c_.pos past what it consumed. Bindings are listed in the order of their marks, and
 * BindingValues later turns them into values in that same order. The remaining functions map
 * declared type names to field types and word common failures.
 */
#include "platform/dbengine/jet_sql.h"

#include <cstdlib>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
// Bytes from 0x80 up count as letters, so names with UTF-8 characters stay in one piece.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c) || c == '$';
}
// Folds ASCII letters only, so SameWord compares accented letters byte for byte.
char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) return false;
    }
    return true;
}

// Whether a name can stand without quotes. An empty name cannot, nor one that starts with a digit
// or '$', such as 2024Sales.
bool IsPlainName(std::string_view name) {
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (char c : name) {
        if (!IsNameChar(c)) return false;
    }
    return true;
}

// A position in a text it does not own; the text must outlive it. Copying a Cursor gives a cheap
// way to look ahead, as DropDeleteStar does.
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    bool AtEnd() const { return pos >= text.size(); }
    void SkipBlanks() {
        while (!AtEnd() && IsBlank(text[pos])) ++pos;
    }
    // The bare word at the position, without moving.
    std::string_view PeekWord() const {
        // The first character is not held to IsNameStart, so a word may begin with a digit here.
        // At the end of the text, or on a sign, the word is empty.
        size_t end = pos;
        while (end < text.size() && IsNameChar(text[end])) ++end;
        return text.substr(pos, end - pos);
    }
};

// A name written bare or in brackets.
bool ReadName(Cursor& c, std::string& name) {
    c.SkipBlanks();
    if (c.AtEnd()) return false;
    if (c.text[c.pos] == '[') {
        // Whatever stands before the next ']' is the name, blanks included. An unclosed bracket
        // and an empty [] are both refused.
        size_t close = c.text.find(']', c.pos + 1);
        if (close == std::string_view::npos) return false;
        name = std::string(c.text.substr(c.pos + 1, close - c.pos - 1));
        c.pos = close + 1;
        return !name.empty();
    }
    std::string_view word = c.PeekWord();
    if (word.empty()) return false;
    name = std::string(word);
    c.pos += word.size();
    return true;
}

// "PARAMETERS name type [, name type]... ;" at the start of the text.
void ReadParameters(Cursor& c, std::vector<Parameter>& parameters) {
    // The caller has already matched the word, so its ten characters can be skipped unseen.
    c.pos += 10;  // "PARAMETERS"
    for (;;) {
        Parameter parameter;
        if (!ReadName(c, parameter.name)) Fail(kErrSyntax, "Syntax error in PARAMETERS clause.");
        c.SkipBlanks();
        size_t typeStart = c.pos;
        while (!c.AtEnd() && c.text[c.pos] != ',' && c.text[c.pos] != ';') ++c.pos;
        std::string_view type = c.text.substr(typeStart, c.pos - typeStart);
        while (!type.empty() && IsBlank(type.back())) type.remove_suffix(1);
        // A declaration needs a type and a closing ',' or ';'. The AtEnd test also guards the read
        // of that character below.
        if (type.empty() || c.AtEnd()) Fail(kErrSyntax, "Syntax error in PARAMETERS clause.");
        parameter.type = TypeOfDeclaration(type);
        parameters.push_back(std::move(parameter));
        // Steps over the separator: ';' ends the clause and ',' starts the next declaration, so "a
        // Long, b Text;" takes two turns.
        if (c.text[c.pos++] == ';') return;
    }
}

// The index of the first parameter with this name, ignoring case, or -1.
int FindParameter(const std::vector<Parameter>& parameters, std::string_view name) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (SameWord(parameters[i].name, name)) return static_cast<int>(i);
    }
    return -1;
}

// The character before `pos` that is not blank, or 0.
char PreviousSolid(std::string_view text, size_t pos) {
    while (pos > 0) {
        if (!IsBlank(text[--pos])) return text[pos];
    }
    return 0;
}

class Translator {
  public:
    Translator(std::string_view sql, const TranslateOptions& options)
        : c_{sql}, options_(options) {}

    // Can be called once per object, as it moves the result out.
    TranslatedSql Run() {
        c_.SkipBlanks();
        if (SameWord(c_.PeekWord(), "PARAMETERS")) {
            ReadParameters(c_, out_.parameters);
            c_.SkipBlanks();
        }
        for (const std::string& name : options_.implicitNames) {
            // Declared parameters come first and win over an implicit one of the same name; a name
            // listed twice is added once, since the search also sees those just added.
            if (FindParameter(out_.parameters, name) < 0) {
                out_.parameters.push_back(Parameter{name, kTypeText, {}});
            }
        }
        if (SameWord(c_.PeekWord(), "DELETE")) DropDeleteStar();
        while (!c_.AtEnd()) Step();
        return std::move(out_);
    }

  private:
    // DELETE * FROM t and DELETE t.* FROM t  ->  DELETE FROM t
    void DropDeleteStar() {
        // Works on a copy, so that each early return leaves c_ at DELETE and the statement is
        // translated as written. In "DELETE FROM t" the probe takes FROM for a table name, finds
        // no dot after it and gives up.
        Cursor probe = c_;
        probe.pos += 6;
        probe.SkipBlanks();
        std::string table;
        if (!probe.AtEnd() && probe.text[probe.pos] != '*') {
            if (!ReadName(probe, table) || probe.AtEnd() || probe.text[probe.pos] != '.') return;
            ++probe.pos;
        }
        if (probe.AtEnd() || probe.text[probe.pos] != '*') return;
        ++probe.pos;
        probe.SkipBlanks();
        if (!SameWord(probe.PeekWord(), "FROM")) return;
        out_.text += "DELETE ";
        // Continues at FROM; the star and its qualifier are never copied.
        c_.pos = probe.pos;
    }

    // Handles one token, chosen by its first character. Quoted text and comments are recognised
    // before names, numbers and dates, so nothing inside them is translated. Each branch must move
    // c_.pos forward, or the loop in Run would not end.
    void Step() {
        const std::string_view t = c_.text;
        const char ch = t[c_.pos];
        if (ch == '\'') {
            TextLiteral();
        } else if (ch == '"' || ch == '`') {
            CopyThrough(QuotedEnd(ch));
        } else if (ch == '-' && c_.pos + 1 < t.size() && t[c_.pos + 1] == '-') {
            // The line break is left for the next step, so the comment still ends in the output.
            const size_t end = t.find('\n', c_.pos);
            CopyThrough(end == std::string_view::npos ? t.size() : end);
        } else if (ch == '/' && c_.pos + 1 < t.size() && t[c_.pos + 1] == '*') {
            const size_t end = t.find("*/", c_.pos + 2);
            CopyThrough(end == std::string_view::npos ? t.size() : end + 2);
        } else if (ch == '[') {
            Bracketed();
        } else if (ch == '#') {
            Hash();
        } else if (IsNameStart(ch)) {
            Word();
        } else if (IsDigit(ch) || (ch == '.' && c_.pos + 1 < t.size() && IsDigit(t[c_.pos + 1]))) {
            Number();
        } else {
            out_.text += ch;
            ++c_.pos;
        }
    }

    // The text up to `end` goes out as it is.
    void CopyThrough(size_t end) {
        out_.text.append(c_.text.substr(c_.pos, end - c_.pos));
        c_.pos = end;
    }

    // A 'text' literal: taken out as a binding when asked, its doubled quotes made single.
    void TextLiteral() {
        const size_t end = QuotedEnd('\'');
        if (!options_.extractLiterals) {
            CopyThrough(end);
            return;
        }
        std::string value;
        // Stops before the closing quote. For 'it''s' the first inner quote is kept and the second
        // skipped, which binds it's.
        for (size_t i = c_.pos + 1; i + 1 < end; ++i) {
            value += c_.text[i];
            if (c_.text[i] == '\'') ++i;
        }
        Literal(Variant::Text(value));
        c_.pos = end;
    }

    // The position after the closing quote (a doubled quote stays inside).
    size_t QuotedEnd(char quote) const {
        // Starts after the opening quote at c_.pos. Without a closing quote the rest of the text
        // counts as quoted.
        size_t i = c_.pos + 1;
        while (i < c_.text.size()) {
            if (c_.text[i] == quote) {
                if (i + 1 < c_.text.size() && c_.text[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return c_.text.size();
    }

    // Whether the name at c_.pos follows a dot, with blanks between allowed. Such a name is a
    // column of something and is not replaced by a parameter of the same name. It looks back from
    // c_.pos, so callers ask before moving on.
    bool Qualified() const { return PreviousSolid(c_.text, c_.pos) == '.'; }

    void Bracketed() {
        size_t close = c_.text.find(']', c_.pos + 1);
        if (close == std::string_view::npos) {
            out_.text.append(c_.text.substr(c_.pos));
            c_.pos = c_.text.size();
            return;
        }
        std::string_view name = c_.text.substr(c_.pos + 1, close - c_.pos - 1);
        int parameter = Qualified() ? -1 : FindParameter(out_.parameters, name);
        c_.pos = close + 1;
        // A name followed by a dot qualifies another one, so [t].x keeps [t] even when a parameter
        // is called t.
        if (parameter >= 0 && (c_.AtEnd() || c_.text[c_.pos] != '.')) {
            Marker(parameter);
            return;
        }
        // SQLite reads [name] itself, and never as a string the way it may read "name".
        if (options_.target == SqlTarget::kSqlite) {
            out_.text += '[';
            out_.text.append(name);
            out_.text += ']';
            return;
        }
        // A quote character of ' ' means that names go out unquoted, whatever they contain.
        if (IsPlainName(name) || options_.identifierQuote == ' ') {
            out_.text.append(name);
            return;
        }
        const char quote = options_.identifierQuote;
        out_.text += quote;
        for (char c : name) {
            out_.text += c;
            // A quote inside the name is doubled: with '"' as the quote, a"b goes out as "a""b".
            if (c == quote) out_.text += quote;
        }
        out_.text += quote;
    }

    void Hash() {
        size_t close = c_.text.find('#', c_.pos + 1);
        double date = 0;
        if (close == std::string_view::npos ||
            !ParseDate(c_.text.substr(c_.pos + 1, close - c_.pos - 1), date)) {
            // No date between two marks: just the '#' is copied, and the text after it is
            // translated as usual.
            out_.text += '#';
            ++c_.pos;
            return;
        }
        c_.pos = close + 1;
        if (options_.extractLiterals) {
            Literal(Variant::Date(date));
        } else if (options_.target != SqlTarget::kSqlite) {
            // PostgreSQL reads an untyped literal as whatever the other side wants.
            std::string text = DateText(date);
            // Ten characters are a date without a time; midnight is added because the ODBC {ts}
            // escape takes a full timestamp.
            if (text.size() == 10) text += " 00:00:00";
            out_.text +=
                options_.target == SqlTarget::kOdbc ? "{ts '" + text + "'}" : "'" + text + "'";
        } else {
            out_.text += "'" + DateText(date) + "'";
        }
    }

    void Word() {
        std::string_view word = c_.PeekWord();
        size_t after = c_.pos + word.size();
        // A word before or after a dot is part of a qualified name and stays, as in Bracketed; any
        // other word that matches a parameter becomes a mark.
        bool qualifier = after < c_.text.size() && c_.text[after] == '.';
        int parameter = Qualified() || qualifier ? -1 : FindParameter(out_.parameters, word);
        c_.pos = after;
        if (parameter >= 0) {
            Marker(parameter);
        } else {
            out_.text.append(word);
        }
    }

    void Number() {
        const std::string_view t = c_.text;
        size_t end = c_.pos;
        // Set by a decimal point or an exponent; it sends the number to Double even when its value
        // is whole, as in 12. or 1e5.
        bool fraction = false;
        while (end < t.size() && IsDigit(t[end])) ++end;
        if (end < t.size() && t[end] == '.') {
            fraction = true;
            ++end;
            while (end < t.size() && IsDigit(t[end])) ++end;
        }
        if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
            size_t e = end + 1;
            if (e < t.size() && (t[e] == '+' || t[e] == '-')) ++e;
            // An 'e' counts as an exponent only with a digit after it or after its sign. In 12e it
            // does not, and the name-character test below then copies 12e whole.
            if (e < t.size() && IsDigit(t[e])) {
                fraction = true;
                end = e;
                while (end < t.size() && IsDigit(t[end])) ++end;
            }
        }
        std::string_view number = t.substr(c_.pos, end - c_.pos);
        // Hex literals and names that start with digits stay as they are.
        if (!options_.extractLiterals || (end < t.size() && IsNameChar(t[end]))) {
            while (end < t.size() && IsNameChar(t[end])) ++end;
            // For 0x1F the number read is 0; the x that follows is a name character, so the copy
            // is extended over x1F.
            out_.text.append(t.substr(c_.pos, end - c_.pos));
            c_.pos = end;
            return;
        }
        c_.pos = end;
        std::string text(number);
        // Up to 18 digits always fit a 64-bit integer, while 19 may not, so longer numbers become
        // doubles. A sign is not part of the number: -5 goes out as -? with 5 bound.
        if (!fraction && text.size() < 19) {
            Literal(Variant::Int64(std::strtoll(text.c_str(), nullptr, 10)));
        } else {
            Literal(Variant::Double(std::strtod(text.c_str(), nullptr)));
        }
    }

    void Marker(int parameter) {
        out_.text += '?';
        // Each use adds a binding of its own, so a parameter named twice in the text is bound
        // twice.
        out_.bindings.push_back(Binding{parameter, {}});
    }

    void Literal(Variant value) {
        out_.text += '?';
        // Index -1 tells BindingValues to take the literal stored here instead of a parameter.
        out_.bindings.push_back(Binding{-1, std::move(value)});
    }

    Cursor c_;
    // Held by reference: the options must outlive the Translator, which TranslateSql ensures by
    // finishing within its own call.
    const TranslateOptions& options_;
    TranslatedSql out_;
};

}  // namespace

TranslatedSql TranslateSql(std::string_view sql, const TranslateOptions& options) {
    return Translator(sql, options).Run();
}

std::string TooFewParameters(size_t expected) {
    return "Too few parameters. Expected " + std::to_string(expected) + ".";
}

bool IsOneName(std::string_view source) {
    if (source.size() >= 2 && source.front() == '[' && source.back() == ']') {
        // A ']' inside the outer pair means several names: [Order Details] is one name, [a] = [b]
        // is not.
        return source.substr(1, source.size() - 2).find(']') == std::string_view::npos;
    }
    return !source.empty() && source.find_first_of(" \t\r\n()") == std::string_view::npos;
}

std::string NotFound(std::string_view name) {
    return "The table or query '" + std::string(name) + "' cannot be found.";
}

// Values are matched to the statement's parameters by name, not by position, and converted once
// each to the type that came with them. The result has one value per '?' in the text.
std::vector<Variant> BindingValues(const TranslatedSql& sql, const std::vector<Parameter>& given) {
    int missing = 0;
    std::vector<Variant> byParameter(sql.parameters.size());
    for (size_t i = 0; i < sql.parameters.size(); ++i) {
        const int at = FindParameter(given, sql.parameters[i].name);
        if (at < 0 || given[at].value.type == VariantType::kEmpty) {
            // Missing and empty values are counted to the end, so the message gives their total. A
            // failed conversion ends the loop at once and is therefore reported first.
            ++missing;
            continue;
        }
        if (!ConvertVariant(given[at].value, given[at].type, byParameter[i])) {
            Fail(kErrConversion,
                 "Data type conversion error in parameter '" + given[at].name + "'.");
        }
    }
    if (missing > 0) {
        Fail(kErrTooFewParameters, TooFewParameters(missing));
    }
    std::vector<Variant> values;
    values.reserve(sql.bindings.size());
    for (const Binding& binding : sql.bindings) {
        // A copy is taken, as several bindings may use the same parameter.
        values.push_back(binding.parameter >= 0 ? byParameter[binding.parameter] : binding.literal);
    }
    return values;
}

// The tests run from special to broad, and their order decides: BIGINT, SMALLINT and TINYINT also
// contain INT and must be caught before has("INT") makes them Long, and LONGBINARY before BINARY.
// Unknown names become text.
int16_t TypeOfDeclaration(std::string_view declared) {
    std::string upper;
    for (char c : declared) {
        // Lengths play no part: "varchar(255)" is judged as VARCHAR, and blanks before the bracket
        // are trimmed below.
        if (c == '(') break;
        upper += Upper(c);
    }
    while (!upper.empty() && IsBlank(upper.back())) upper.pop_back();
    while (!upper.empty() && IsBlank(upper.front())) upper.erase(upper.begin());
    // Nothing declared gives 0, apart from the text type an unknown name gets.
    if (upper.empty()) return 0;
    auto is = [&](std::initializer_list<const char*> words) {
        for (const char* w : words) {
            if (upper == w) return true;
        }
        return false;
    };
    auto has = [&](const char* part) { return upper.find(part) != std::string::npos; };
    if (is({"BIT", "YESNO", "BOOLEAN", "BOOL", "LOGICAL", "LOGICAL1"})) return kTypeBoolean;
    if (is({"BYTE", "TINYINT", "INTEGER1", "INT1"})) return kTypeByte;
    if (is({"SHORT", "SMALLINT", "INTEGER2", "INT2"})) return kTypeInteger;
    if (is({"BIGINT", "INT8", "INTEGER8", "UNSIGNED BIG INT"})) return kTypeBigInt;
    if (has("MEMO") || has("LONGTEXT") || has("LONGCHAR") || has("CLOB") || is({"NOTE", "NTEXT"})) {
        return kTypeMemo;
    }
    if (has("LONGBINARY") || has("BLOB") || is({"IMAGE", "OLEOBJECT", "GENERAL"})) {
        return kTypeLongBinary;
    }
    if (has("BINARY")) return kTypeBinary;
    if (is({"GUID", "UNIQUEIDENTIFIER"})) return kTypeGuid;
    if (has("INT") || is({"LONG", "COUNTER", "AUTOINCREMENT"})) return kTypeLong;
    if (is({"CURRENCY", "MONEY"})) return kTypeCurrency;
    // FLOAT4 must be met here, before has("FLOA") takes the other float names as Double.
    if (is({"SINGLE", "FLOAT4", "IEEESINGLE"})) return kTypeSingle;
    if (has("DOUB") || has("FLOA") || has("REAL") || is({"NUMBER", "IEEEDOUBLE"})) {
        return kTypeDouble;
    }
    if (has("DEC") || has("NUMERIC")) return kTypeDecimal;
    if (has("DATE") || has("TIME")) return kTypeDate;
    return kTypeText;
}

}  // namespace dbengine
