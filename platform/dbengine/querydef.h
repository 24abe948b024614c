#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/recordset.h"
#include "platform/dbengine/variant.h"

namespace dbengine {

class Database;

// A parameter of a stored query: declared in a leading PARAMETERS clause, or a name the query
// uses that no table has. Its value is converted to its type when the query runs.
struct Parameter {
    std::string name;
    int16_t type = kTypeText;
    Variant value;

    void SetValue(const Variant& newValue) { value = newValue; }
};

// A stored query. It lives in the database file (for ODBC data sources: for the session);
// setting its SQL or connect text stores the change at once. A query with a connect text
// ("ODBC;DSN=...") is a pass-through query run by that data source. The database must outlive
// the object.
class QueryDef {
  public:
    QueryDef(Database& database, std::string name, std::string sql, std::string connect);

    const std::string& Name() const { return name_; }
    const std::string& SQL() const { return sql_; }
    void SetSQL(std::string_view sql);
    const std::string& Connect() const { return connect_; }
    void SetConnect(std::string_view connect);

    int32_t ParameterCount() const { return static_cast<int32_t>(parameters_.size()); }
    // Parameters by position from 0; throws item not found (3265) out of range.
    Parameter& GetParameter(int32_t index);
    std::vector<Parameter>& Parameters() { return parameters_; }
    const std::vector<Parameter>& Parameters() const { return parameters_; }

    std::unique_ptr<Recordset> OpenRecordset(int32_t type = kOpenDynaset, int32_t options = 0);
    void Execute(int32_t options = kDefaultOptions);

  private:
    void Store();

    Database& database_;
    std::string name_;
    std::string sql_;
    std::string connect_;
    std::vector<Parameter> parameters_;
};

}  // namespace dbengine
