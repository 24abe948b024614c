#pragma once

#include <vector>

#include "platform/dbengine/odbc_database.h"

namespace dbengine::odbc {

// The rows of a result fetched a block at a time into arrays bound column by column. A value
// longer than its array slot is read again whole from its row.
class BlockCursor {
  public:
    // Binds the arrays; false when the statement will not fetch in blocks (it is left to
    // fetch one row per call, nothing bound).
    bool Start(SQLHSTMT statement, const std::vector<Column>& columns);
    // Moves to the next row: SQL_SUCCESS, SQL_NO_DATA at the end, or the failure.
    SQLRETURN Next();
    // The current row's value of `column` (from 0); false on failure.
    bool Read(size_t column, const Column& info, int16_t fieldType, Variant& out,
              std::string& scratch);

  private:
    struct Array {
        ValueKind kind;
        SQLLEN width;
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
    };
    void Unbind();

    SQLHSTMT statement_ = nullptr;
    std::vector<Array> arrays_;
    std::vector<SQLUSMALLINT> status_;
    SQLULEN fetched_ = 0;
    SQLULEN current_ = 0;
};

}  // namespace dbengine::odbc
