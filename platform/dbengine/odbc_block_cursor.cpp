/*
 * Fetches a result in blocks into one array per column and hands the rows out singly. Start
 * chooses the block size and binds the arrays, Next moves through the block and fetches another
 * when it is used up, and Read takes values from the current row. Next and Read rely on a Start
 * that returned true. While bound, the driver holds the addresses of the arrays and of fetched_,
 * so the object must stay where it is.
 */
#include "platform/dbengine/odbc_block_cursor.h"

#include <algorithm>
#include <cstring>

namespace dbengine::odbc {
namespace {

// A few hundred rows or a few megabytes per fetch, whichever comes first.
constexpr SQLULEN kBlockRows = 500;
constexpr SQLULEN kBlockBytes = 4 << 20;
// Longer values are rare; they are read again whole rather than given room in every row.
constexpr SQLULEN kSlotLimit = 2048;

// The bytes one value gets in its column's array. A text column of size 20 asks for 28 and gets
// the minimum of 32; size 3000 is held to 2048, as is an unknown size of 0.
SQLLEN WidthOf(ValueKind kind, const Column& column) {
    switch (kind) {
        case ValueKind::kInteger:
            return sizeof(SQLBIGINT);
        case ValueKind::kBit:
            return 1;
        case ValueKind::kDouble:
            return sizeof(double);
        default:
            // Room for a sign, a point and the terminating zero of numbers and dates too.
            return static_cast<SQLLEN>(std::clamp<SQLULEN>(
                column.size == 0 ? kSlotLimit : column.size + 8, 32, kSlotLimit));
    }
}

// Must agree with WidthOf on the form of each kind. Decimals and dates fall under the default and
// arrive as characters.
SQLSMALLINT CTypeOf(ValueKind kind) {
    switch (kind) {
        case ValueKind::kInteger:
            return SQL_C_SBIGINT;
        case ValueKind::kBit:
            return SQL_C_BIT;
        case ValueKind::kDouble:
            return SQL_C_DOUBLE;
        case ValueKind::kBinary:
            return SQL_C_BINARY;
        default:
            return SQL_C_CHAR;
    }
}

}  // namespace

bool BlockCursor::Start(SQLHSTMT statement, const std::vector<Column>& columns) {
    statement_ = statement;
    SQLULEN rowWidth = 0;
    for (const Column& column : columns) {
        const ValueKind kind = KindOf(column);
        arrays_.push_back(Array{kind, WidthOf(kind, column), {}, {}});
        rowWidth += static_cast<SQLULEN>(arrays_.back().width) + sizeof(SQLLEN);
    }
    // Ten columns of 2048 bytes, each with an 8-byte indicator, make 20560 bytes a row and so 204
    // rows; narrow rows stop at 500. The inner maximum avoids a division by zero when there are no
    // columns.
    const SQLULEN rows =
        std::clamp<SQLULEN>(kBlockBytes / std::max<SQLULEN>(rowWidth, 1), 1, kBlockRows);
    // A driver may put a smaller size in place of the one asked for and still report success, so
    // the size is read back.
    SQLULEN granted = 0;
    if (!SQL_SUCCEEDED(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE,
                                      reinterpret_cast<SQLPOINTER>(rows), 0)) ||
        !SQL_SUCCEEDED(SQLGetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) ||
        granted != rows) {
        Unbind();
        return false;
    }
    status_.assign(rows, SQL_ROW_NOROW);
    bool bound =
        SQL_SUCCEEDED(SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, &fetched_, 0)) &&
        SQL_SUCCEEDED(SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, status_.data(), 0));
    for (size_t i = 0; bound && i < arrays_.size(); ++i) {
        Array& array = arrays_[i];
        // Sized before binding and not resized afterwards, because the driver writes to these
        // addresses at each fetch.
        array.data.resize(static_cast<size_t>(array.width) * rows);
        array.indicators.resize(rows);
        bound = SQL_SUCCEEDED(SQLBindCol(statement_, static_cast<SQLUSMALLINT>(i + 1),
                                         CTypeOf(array.kind), array.data.data(), array.width,
                                         array.indicators.data()));
    }
    if (!bound) Unbind();
    return bound;
}

// Takes the driver's pointers away before the arrays are freed; otherwise a later fetch would
// write into freed memory. The row count goes back to 1.
void BlockCursor::Unbind() {
    SQLFreeStmt(statement_, SQL_UNBIND);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(statement_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    arrays_.clear();
}

SQLRETURN BlockCursor::Next() {
    // Both counters start at 0, so the first call fetches at once. With 500 rows fetched, the next
    // 499 calls just step on and the one after them fetches again.
    if (++current_ >= fetched_) {
        fetched_ = 0;
        current_ = 0;
        SQLRETURN rc = SQLFetch(statement_);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc)) return rc;
        if (fetched_ == 0) return SQL_NO_DATA;
    }
    // A fetch can succeed as a whole while single rows in it failed.
    const SQLUSMALLINT status = status_[current_];
    return status == SQL_ROW_ERROR ? SQL_ERROR : SQL_SUCCESS;
}

bool BlockCursor::Read(size_t column, const Column& info, int16_t fieldType, Variant& out,
                       std::string& scratch) {
    const Array& array = arrays_[column];
    const SQLLEN indicator = array.indicators[current_];
    if (indicator == SQL_NULL_DATA) {
        out.type = VariantType::kNull;
        return true;
    }
    const char* data = array.data.data() + static_cast<size_t>(array.width) * current_;
    switch (array.kind) {
        case ValueKind::kInteger: {
            SQLBIGINT value;
            // The array is plain bytes, so the value is copied out and not read through a cast
            // pointer.
            std::memcpy(&value, data, sizeof value);
            IntegerValue(value, info, out);
            return true;
        }
        case ValueKind::kBit:
            out = Variant::Bool(*data != 0);
            return true;
        case ValueKind::kDouble:
            out.type = VariantType::kDouble;
            std::memcpy(&out.number, data, sizeof out.number);
            return true;
        default:
            break;
    }
    // Character data ends in a zero byte, so a slot of 32 holds 31 characters; binary data uses
    // the whole slot.
    const SQLLEN room = array.kind == ValueKind::kBinary ? array.width : array.width - 1;
    // The indicator gives the full length even when the slot held less. SQL_NO_TOTAL means the
    // driver does not know the length, so the value is treated as cut. SQLSetPos counts the
    // block's rows from 1.
    if (indicator == SQL_NO_TOTAL || indicator > room) {
        // Cut to fit its slot: the whole value comes from the row itself.
        if (!SQL_SUCCEEDED(SQLSetPos(statement_, static_cast<SQLSETPOSIROW>(current_ + 1),
                                     SQL_POSITION, SQL_LOCK_NO_CHANGE))) {
            return false;
        }
        return ReadValue(statement_, static_cast<SQLUSMALLINT>(column + 1), info, fieldType, out,
                         scratch);
    }
    out.text.assign(data, static_cast<size_t>(indicator));
    TextValue(fieldType, out);
    return true;
}

}  // namespace dbengine::odbc
