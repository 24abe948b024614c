/*
 * Runs queries and writes their rows as text to a file or standard output. RunOutput settles the
 * format, picks the writer hooks, finds the source and destination, then opens and writes one
 * query after another. The functions share the transfer settings and the engine session:
 * OpenSource reads the current query from settings.query, so RunOutput stores each query there
 * before the call. WriteRow is handed pointers and lengths, and the hooks chosen by ChooseWriters
 * decide how values and row ends look.
 */
#include "tabrex/output.h"

#include <cerrno>
#include <vector>

#include "common/crc_exception.h"
#include "common/options.h"
#include "common/standard_stream.h"
#include "platform/dbengine/constants.h"
#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/querydef.h"
#include "tabrex/cat_header.h"
#include "tabrex/engine_error.h"
#include "tabrex/formats/csv.h"
#include "tabrex/formats/escaped.h"
#include "tabrex/formats/escapes.h"
#include "tabrex/formats/fixed.h"
#include "tabrex/formats/hooks.h"
#include "tabrex/formats/resolve.h"
#include "tabrex/input_converters.h"
#include "tabrex/query_text.h"
#include "tabrex/random_delimiter.h"
#include "tabrex/row_progress.h"
#include "tabrex/session.h"
#include "tabrex/settings/settings.h"

namespace {

using dbengine::EngineFailure;
using dbengine::Recordset;

void ChooseWriters() {
    TransferSettings& settings = Settings();
    FormatHooks& hooks = Hooks();
    // Set first because only the fixed-width branch replaces it. Without this, a row ending chosen
    // earlier would stay in force for another format.
    hooks.EndRow = EndRowDefault;
    if (settings.format == FormatKind::kEscaped) {
        hooks.WriteValue = WriteEscapedValueHook;
    } else if (settings.format == FormatKind::kFixed && settings.fixedColumns.totalWidth != 0) {
        // This writer needs column widths. A fixed format whose total width is 0 goes to the csv
        // writer below, with its quote and column delimiter set to NUL.
        hooks.WriteValue = WriteFixedValueHook;
        hooks.EndRow = EndFixedRowHook;
        settings.fixedColumns.current = 0;
    } else {
        if (settings.format == FormatKind::kFixed) {
            // No column list: the values one after another.
            settings.stringDelim = '\0';
            settings.colDelim = '\0';
        }
        hooks.WriteValue = WriteCsvValueHook;
    }
}

// Deletes the temporary stored query however the opening ends, so none is left in the file.
class TemporaryQuery {
  public:
    explicit TemporaryQuery(dbengine::Database& database) : database_(database) {}
    // A destructor must not let an exception out, least of all while another one is unwinding the
    // stack, so a failed deletion is swallowed.
    ~TemporaryQuery() {
        if (name_.empty()) return;
        try {
            database_.DeleteQueryDef(name_);
        } catch (const EngineFailure&) {
        }
    }
    std::unique_ptr<dbengine::QueryDef> Create(const std::string& name, const std::string& sql) {
        auto query = database_.CreateQueryDef(name, sql);
        // The name is kept only once the creation has succeeded. If CreateQueryDef throws, perhaps
        // because the name is taken, the destructor finds no name and deletes nothing that this
        // object did not make.
        name_ = name;
        return query;
    }

  private:
    dbengine::Database& database_;
    std::string name_;
};

std::unique_ptr<Recordset> OpenWithParameters(const std::string& query, int32_t type,
                                              int32_t options) {
    dbengine::Database& database = *Session().database;
    TemporaryQuery temporary(database);
    // Declared after `temporary` and so destroyed before it: the query object is released before
    // the stored query is deleted. Both happen on return, while the recordset lives on with the
    // caller.
    std::unique_ptr<dbengine::QueryDef> stored;
    try {
        // The text is first tried as the name of a stored query. When the engine refuses it, it is
        // taken as SQL and stored under a temporary name, because parameters are set through a
        // query object.
        stored = database.OpenQueryDef(query);
    } catch (const EngineFailure&) {
        stored = temporary.Create("q-" + TableNameOf(query) + "-rc", query);
    }
    // A query without parameters runs as it is, and the given values are not even split.
    if (stored->ParameterCount() > 0) {
        std::vector<std::string> values;
        SplitList(values, *Settings().parameters);
        if (static_cast<int32_t>(values.size()) < stored->ParameterCount()) {
            // The count of values is also the index of the first parameter left without one: two
            // values for three parameters name the one at index 2 in the message.
            throw MakeError(71, stored->GetParameter(static_cast<int32_t>(values.size())).name,
                            ShortenForMessage(query));
        }
        for (size_t i = 0; i < values.size(); ++i) {
            dbengine::Parameter& parameter = stored->GetParameter(static_cast<int32_t>(i));
            dbengine::Variant value;
            // An empty value is 0 for the integer types and no value for the others.
            const bool none = values[i].empty() && !UsesIntegerRule(parameter.type);
            ConverterFor(parameter.type)(values[i], none, value);
            parameter.SetValue(value);
        }
    }
    return stored->OpenRecordset(type, options);
}

// The engine gets the first try. The second one stands outside the handler and is made only with
// an ODBC target, so its own failure goes straight to OpenSource. It replaces the caller's type
// and options with a pass-through dynaset, even for a read-only opening.
std::unique_ptr<Recordset> OpenDirect(const std::string& query, int32_t type, int32_t options) {
    EngineSession& session = Session();
    try {
        return session.database->OpenRecordset(query, type, options);
    } catch (const EngineFailure& failure) {
        // A name the data source lacks is no statement it could run either.
        if (!session.odbcTarget || failure.number() == dbengine::kErrTableNotFound) throw;
    }
    // The data source may run what the engine cannot read.
    auto recordset = session.database->OpenRecordset(
        query, dbengine::kOpenDynaset, dbengine::kSeeChanges + dbengine::kSqlPassThrough);
    // Only a syntax that is off is switched on, and marked as temporary so that the next
    // OpenSource turns it off again. Any other setting is left alone.
    if (session.odbcSyntax == kOdbcSyntaxOff) session.odbcSyntax = kOdbcSyntaxThisTransfer;
    return recordset;
}

// The query list, or a table or query named by an option or the next argument.
void TakeSource() {
    TransferSettings& settings = Settings();
    // A query already in the settings wins, then the table option, the query option and the next
    // argument. If none is given the query stays empty, and RunOutput reads it from the input.
    if (!settings.query.empty()) return;
    const char* source = GetRequiredOption("tab*le");
    if (!source) source = GetRequiredOption("q*uery");
    if (!source) source = TakeArg(1, nullptr);
    if (source) settings.query = source;
}

void TakeDestination() {
    TransferSettings& settings = Settings();
    // An output already directed elsewhere is kept and no argument is taken. RunOutput calls
    // TakeSource first, so the source has the first claim on the next argument.
    if (settings.output != stdout) return;
    const char* file = TakeArg(1, nullptr);
    if (!file || NamesStandardStream(file)) return;
    FILE* out = std::fopen(file, settings.outputMode.c_str());
    if (!out) throw MakeError(42, file, errno);
    settings.output = out;
    settings.outputName = file;
}

}  // namespace

// A text value is returned by its own address without a copy, others are formatted into `scratch`.
// The result is thus valid only while both the variant and `scratch` stay unchanged; nullptr means
// there is no value.
const std::string* ValueText(const dbengine::Variant& value, std::string& scratch) {
    if (value.IsNullOrEmpty()) return nullptr;
    if (value.type == dbengine::VariantType::kText) return &value.text;
    scratch.clear();
    dbengine::AppendVariantText(value, scratch);
    return &scratch;
}

std::unique_ptr<Recordset> OpenSource(int32_t number, bool readOnly) {
    TransferSettings& settings = Settings();
    EngineSession& session = Session();
    // Undoes what OpenDirect may have set for the previous query, so one pass-through query does
    // not change the syntax for those after it.
    if (session.odbcSyntax == kOdbcSyntaxThisTransfer) session.odbcSyntax = kOdbcSyntaxOff;
    const int32_t type = readOnly ? dbengine::kOpenSnapshot : dbengine::kOpenDynaset;
    const int32_t options =
        readOnly ? dbengine::kForwardOnly + dbengine::kReadOnly : dbengine::kSeeChanges;
    try {
        if (settings.parameters) return OpenWithParameters(settings.query, type, options);
        return OpenDirect(settings.query, type, options);
    } catch (...) {
        // `number` is the caller's error number for the failed opening, and the wrapped error
        // carries the shortened query text. A failure that CatchFailure cannot identify is passed
        // on unchanged.
        const CaughtFailure failure = CatchFailure();
        if (failure.unknown) throw;
        throw WrapError(failure.error, number, ShortenForMessage(settings.query));
    }
}

void WriteRecordset(FILE* out, Recordset& recordset) {
    const TransferSettings& settings = Settings();
    const size_t fieldCount = static_cast<size_t>(recordset.FieldCount());
    std::vector<const char*> values(fieldCount);
    std::vector<size_t> lengths(fieldCount);
    // The names go through the same WriteRow as the data. They are written before the first fetch,
    // so an empty recordset still yields its names row, and they are not counted as progress.
    if (settings.names != 0) {
        for (size_t i = 0; i < fieldCount; ++i) {
            const std::string& name = recordset.Fields()[i].name;
            values[i] = name.c_str();
            lengths[i] = name.size();
        }
        WriteRow(out, values.data(), lengths.data(), fieldCount);
    }
    // One buffer per field, because the pointers of a whole row must hold until WriteRow. With a
    // single shared buffer, formatting the second number would overwrite the first.
    std::vector<std::string> scratch(fieldCount);
    RowProgress progress(out, false);
    dbengine::RowBlock block;
    while (!recordset.IsEOF()) {
        int32_t rows = recordset.GetRows(settings.rowsPerFetch, block);
        // A fetch without rows ends the loop even if the end is not reported, which would
        // otherwise repeat forever.
        if (rows == 0) break;
        // The loops below index the block by the recordset's field count, so a narrower block
        // cannot be written. It stops the run, or is passed over when errors are to be ignored.
        if (static_cast<size_t>(block.fields) < fieldCount) {
            if (!settings.ignore) {
                throw MakeError(41, static_cast<long>(block.fields),
                                static_cast<long>(recordset.AbsolutePosition()));
            }
            recordset.MoveNext();
            continue;
        }
        for (int32_t row = 0; row < rows; ++row) {
            for (size_t field = 0; field < fieldCount; ++field) {
                const std::string* text =
                    ValueText(block.at(static_cast<int32_t>(field), row), scratch[field]);
                values[field] = text ? text->data() : nullptr;
                lengths[field] = text ? text->size() : 0;
            }
            WriteRow(out, values.data(), lengths.data(), fieldCount);
            progress.Row();
        }
    }
}

void RunOutput() {
    TransferSettings& settings = Settings();
    ResolveFormatOptions();
    // The format has to be known before ChooseWriters, which picks the hooks by it.
    if (settings.format == FormatKind::kUnknown) settings.format = DetectFormat("");
    ChooseWriters();
    TakeSource();
    TakeDestination();
    if (settings.query.empty()) {
        std::string text;
        if (Hooks().ReadAll(settings.input, text)) settings.query = text;
    }
    if (settings.query.empty()) throw MakeError(46);

    std::vector<std::string> renames;
    if (const char* list = GetOption("r*ename", nullptr, nullptr)) SplitList(renames, list);
    // The list is split into its own vector because the loop overwrites settings.query with one
    // query at a time.
    const std::vector<std::string> queries = SplitQueryList(settings.query);
    // Several results in one stream need something to part them, so a delimiter is made up when
    // none was given. A single query without a delimiter is written plain, with no header.
    if (settings.outputDelim.empty() && queries.size() > 1) {
        settings.outputDelim = RandomDelimiter(70);
    }

    // A CAT reader takes the first line of a fixed section whose columns all have names for
    // its names row, so such a section gets one.
    const FixedColumns& fixed = settings.fixedColumns;
    if (!settings.outputDelim.empty() && settings.format == FormatKind::kFixed && fixed.allNamed &&
        !fixed.columns.empty()) {
        settings.names = 1;
    }

    FILE* out = settings.output;
    for (size_t i = 0; i < queries.size(); ++i) {
        settings.query = queries[i];
        // Opened before the header is written, so a query that fails leaves no header of an empty
        // section behind.
        std::unique_ptr<Recordset> recordset = OpenSource(44, true);
        if (!settings.outputDelim.empty()) {
            // Renames go by position and may be fewer than the queries: with a;b;c and x;y the
            // sections are called x, y and the table name of c.
            WriteCatHeader(out, i < renames.size() ? renames[i] : TableNameOf(settings.query));
        }
        WriteRecordset(out, *recordset);
        // The delimiter line follows every section, the last one included. The stream is not
        // closed here.
        if (!settings.outputDelim.empty()) {
            std::fwrite(settings.outputDelim.data(), 1, settings.outputDelim.size(), out);
            std::fputs("\r\n", out);
        }
    }
}
