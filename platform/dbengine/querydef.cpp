#include "platform/dbengine/querydef.h"

#include "platform/dbengine/database.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {

QueryDef::QueryDef(Database& database, std::string name, std::string sql, std::string connect)
    : database_(database),
      name_(std::move(name)),
      sql_(std::move(sql)),
      connect_(std::move(connect)) {
    if (!sql_.empty() && connect_.empty()) parameters_ = database_.ParametersOf(sql_);
}

void QueryDef::SetSQL(std::string_view sql) {
    sql_ = std::string(sql);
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
    return database_.OpenQuery(*this, type, options);
}

void QueryDef::Execute(int32_t options) {
    database_.ExecuteQuery(*this, options);
}

void QueryDef::Store() {
    database_.SaveQuery(Database::StoredQuery{name_, sql_, connect_}, false);
}

}  // namespace dbengine
