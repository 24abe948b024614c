/*
 * Runs one SQL statement against the session's open database. RunSql finds the text, then picks a
 * path: an ODBC target gets a second try as pass-through, an engine from 4.0 on gets the statement
 * as it is, and an older engine has its view statements translated first. There CREATE VIEW
 * becomes a stored query and DROP VIEW becomes DROP TABLE. The session's engine and database must
 * be open before the call.
 */
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/crc_exception.h"
#include "common/options.h"
#include "platform/dbengine/engine_failure.h"
#include "tabrex/commands.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/formats/resolve.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

bool IsSpace(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

size_t SkipSpace(std::string_view text, size_t pos) {
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    return pos;
}

// Whether `text` at `pos` starts with `word` (any case); moves `pos` past it.
bool TakeWord(std::string_view text, size_t& pos, std::string_view word) {
    // `pos` must not lie past the end of `text`, or this unsigned subtraction wraps. Only the text
    // is upper-cased, so `word` has to be given in capitals.
    if (text.size() - pos < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
    }
    pos += word.size();
    return true;
}

// "CREATE" and "VIEW" (or "DROP" and "VIEW") with white space between; `pos` ends after VIEW.
bool StartsWithView(std::string_view text, size_t& pos, std::string_view verb) {
    size_t at = SkipSpace(text, 0);
    if (!TakeWord(text, at, verb)) return false;
    const size_t gap = SkipSpace(text, at);
    // At least one white space must separate the words, so "CREATEVIEW" is no match. `pos` is set
    // only on success, which leaves it untouched for a later test with another verb.
    if (gap == at || !TakeWord(text, at = gap, "VIEW")) return false;
    pos = at;
    return true;
}

// Engines before 4.0 have no views: a view is a stored query, and with "link" a pass-through
// query run by that data source.
void CreateViewAsQuery(dbengine::Database& database, std::string_view text, size_t pos) {
    pos = SkipSpace(text, pos);
    std::string name;
    size_t rest;
    if (pos < text.size() && text[pos] == '[') {
        const size_t close = text.find(']', pos + 1);
        if (close == std::string_view::npos) throw MakeError(63, text.substr(pos + 1));
        name = text.substr(pos + 1, close - pos - 1);
        rest = close + 1;
    } else {
        size_t end = pos;
        while (end < text.size() && !IsSpace(text[end])) ++end;
        name = text.substr(pos, end - pos);
        rest = end < text.size() ? end + 1 : end;
    }
    rest = SkipSpace(text, rest);
    // The AS is optional: "create view Big as select 1" stores "select 1" under the name Big.
    if (TakeWord(text, rest, "AS")) rest = SkipSpace(text, rest);
    const std::string_view viewSql = text.substr(rest);

    const char* link = GetRequiredOption("link");
    std::unique_ptr<dbengine::QueryDef> query;
    try {
        query = database.OpenQueryDef(name);
    } catch (const dbengine::EngineFailure& failure) {
        // A missing query leaves the pointer null and is created below; other failures go on to
        // the caller.
        if (failure.number() != dbengine::kErrItemNotFound) throw;
    }
    if (query == nullptr) {
        query = database.CreateQueryDef(name);
    } else if (link == nullptr && !query->Connect().empty()) {
        // An existing query with a connect string would stay a pass-through query, so without
        // "link" it is deleted and made anew. The object is released before its definition goes.
        query.reset();
        database.DeleteQueryDef(name);
        query = database.CreateQueryDef(name);
    }
    if (link != nullptr) query->SetConnect(link);
    query->SetSQL(viewSql);
}

}  // namespace

void RunSql() {
    TransferSettings& s = Settings();
    EngineSession& session = Session();
    // The first source that gives a non-empty text wins: the setting, the option, the argument,
    // then the whole input.
    std::string statement = s.query;
    if (statement.empty()) {
        if (const char* query = GetRequiredOption("q*uery")) statement = query;
    }
    if (statement.empty()) {
        if (const char* arg = TakeArg(1, nullptr)) statement = arg;
    }
    if (statement.empty()) Hooks().ReadAll(s.input, statement);
    if (statement.empty()) throw MakeError(61);

    const int32_t options = (s.ignore ? 0 : dbengine::kFailOnError) + dbengine::kSeeChanges;
    dbengine::Database& database = *session.database;
    if (session.odbcTarget) {
        try {
            database.Execute(statement, options);
        } catch (const dbengine::EngineFailure&) {
            // Any engine failure leads to this retry; a second failure reaches the caller.
            database.Execute(statement, options + dbengine::kSqlPassThrough);
        }
        return;
    }
    if (atof(session.engine->Version().c_str()) >= 4.0) {
        database.Execute(statement, options);
        return;
    }
    size_t pos = 0;
    if (StartsWithView(statement, pos, "CREATE")) {
        CreateViewAsQuery(database, statement, pos);
        return;
    }
    if (StartsWithView(statement, pos, "DROP")) {
        // `pos` stands right after VIEW, so the white space before the name is kept: "drop view
        // Old" becomes "DROP TABLE Old".
        statement = "DROP TABLE" + statement.substr(pos);
    }
    database.Execute(statement, options);
}
