/*
 * Keeps a stored query's text and runs it by one of two routes, chosen by connect_. With no
 * connect text the owning database runs it, using parameters_ derived from the SQL; otherwise the
 * text goes as it is to a data source opened for that one call. Rows from such a source are
 * wrapped together with their connection, so it stays open as long as the caller keeps the
 * recordset.
 */
#include "platform/dbengine/querydef.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {
namespace {

// The rows of a pass-through query, with the connection to its data source.
class SourceRecordset : public Recordset {
  public:
    SourceRecordset(std::unique_ptr<Database> source, std::unique_ptr<Recordset> rows)
        : source_(std::move(source)), rows_(std::move(rows)) {
        name_ = rows_->Name();
        fields_ = rows_->Fields();
    }

    bool IsEOF() const override { return rows_->IsEOF(); }
    int32_t GetRows(int32_t count, RowBlock& into) override { return rows_->GetRows(count, into); }
    int32_t AbsolutePosition() const override { return rows_->AbsolutePosition(); }
    void MoveNext() override { rows_->MoveNext(); }
    Variant GetFieldValue(int32_t index) override { return rows_->GetFieldValue(index); }
    void SetFieldValue(int32_t index, const Variant& value) override {
        rows_->SetFieldValue(index, value);
    }
    void AddNew() override { rows_->AddNew(); }
    void Edit() override { rows_->Edit(); }
    void Update() override { rows_->Update(); }
    void CancelUpdate() override { rows_->CancelUpdate(); }
    bool FindFirst(std::string_view condition) override {
        bool found = rows_->FindFirst(condition);
        noMatch_ = rows_->NoMatch();
        return found;
    }

  private:
    // Declared before rows_ so that it is destroyed after it: the rows must go while their
    // connection still exists.
    std::unique_ptr<Database> source_;
    std::unique_ptr<Recordset> rows_;
};

// Opens a new connection at each call, which the caller then owns.
std::unique_ptr<Database> OpenSource(Database& database, const std::string& connect) {
    Workspace* workspace = database.GetWorkspace();
    if (!workspace) Fail(kErrOdbcConnectionFailed, "The workspace is closed.");
    return workspace->OpenDatabase("", false, false, connect);
}

// kDefaultOptions stands for no choice, not for a set of flags, so it is replaced by 0 before the
// pass-through flag is added.
int32_t PassThrough(int32_t options) {
    return (options == kDefaultOptions ? 0 : options) | kSqlPassThrough;
}

}  // namespace

QueryDef::QueryDef(Database& database, std::string name, std::string sql, std::string connect)
    : database_(database),
      name_(std::move(name)),
      sql_(std::move(sql)),
      connect_(std::move(connect)) {
    if (!sql_.empty() && connect_.empty()) parameters_ = database_.ParametersOf(sql_);
}

void QueryDef::SetSQL(std::string_view sql) {
    sql_ = std::string(sql);
    // The list is built anew, so parameter values set before are lost and have to be set again.
    // Pass-through SQL is not searched for parameters.
    parameters_ =
        sql_.empty() || !connect_.empty() ? std::vector<Parameter>{} : database_.ParametersOf(sql_);
    Store();
}

void QueryDef::SetConnect(std::string_view connect) {
    connect_ = std::string(connect);
    if (!connect_.empty()) parameters_.clear();
    Store();
}

Parameter& QueryDef::GetParameter(int32_t index) {
    if (index < 0 || index >= ParameterCount()) {
        Fail(kErrItemNotFound, "Item not found in this collection.");
    }
    return parameters_[index];
}

std::unique_ptr<Recordset> QueryDef::OpenRecordset(int32_t type, int32_t options) {
    if (connect_.empty()) return database_.OpenQuery(*this, type, options);
    std::unique_ptr<Database> source = OpenSource(database_, connect_);
    std::unique_ptr<Recordset> rows = source->OpenRecordset(sql_, type, PassThrough(options));
    return std::make_unique<SourceRecordset>(std::move(source), std::move(rows));
}

void QueryDef::Execute(int32_t options) {
    if (connect_.empty()) {
        database_.ExecuteQuery(*this, options);
        return;
    }
    // The temporary database lives until the end of this statement, so the connection closes once
    // Execute returns or throws.
    OpenSource(database_, connect_)->Execute(sql_, PassThrough(options));
}

void QueryDef::Store() {
    database_.SaveQuery(Database::StoredQuery{name_, sql_, connect_}, false);
}

}  // namespace dbengine
