/*
 * Reads the rows of a Jet table, or of a query libmdbsql has run, one at a time and turns each
 * into Variants. Both constructors collect the columns and then call Start, which binds buffers
 * and fetches the first row, so a finished object stands on a row or at the end. Advance is the
 * step Start, MoveNext and GetRows share: it fetches through the library and has Read fill
 * current_. Its callers call FailIfAny afterwards, so a complaint during the fetch becomes a
 * failure. fields_, columns_ and current_ share one index.
 */
#include "platform/dbengine/jet_recordset.h"

#include <strings.h>

#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/dbengine/constants.h"
#include "platform/dbengine/engine_failure.h"
#include "platform/dbengine/jet_messages.h"

namespace dbengine::jet {
namespace {

// Room for the longest memo Access itself writes (65535 characters of up to three bytes).
constexpr size_t kBindSize = 256 * 1024;

// The type reported for the field, which need not match its Variant: ReadFromPage gives a Currency
// field as a Double and a binary field as text holding raw bytes. Type numbers not listed are
// reported as text, as MDB_TEXT is.
int16_t FieldTypeOf(int mdbType) {
    switch (mdbType) {
        case MDB_BOOL:
            return kTypeBoolean;
        case MDB_BYTE:
            return kTypeByte;
        case MDB_INT:
            return kTypeInteger;
        case MDB_LONGINT:
        case MDB_COMPLEX:  // the number of the row that holds the values
            return kTypeLong;
        case MDB_MONEY:
            return kTypeCurrency;
        case MDB_FLOAT:
            return kTypeSingle;
        case MDB_DOUBLE:
            return kTypeDouble;
        case MDB_DATETIME:
            return kTypeDate;
        case MDB_BINARY:
            return kTypeBinary;
        case MDB_OLE:
            return kTypeLongBinary;
        case MDB_MEMO:
            return kTypeMemo;
        case MDB_REPID:
            return kTypeGuid;
        case MDB_NUMERIC:
            return kTypeDecimal;
        default:
            return kTypeText;
    }
}

// Fixed-size numbers and dates are read from the page as stored; the library's text forms
// would round singles and lose dates outside its calendar.
bool ReadsFromPage(int mdbType) {
    switch (mdbType) {
        case MDB_BYTE:
        case MDB_INT:
        case MDB_LONGINT:
        case MDB_COMPLEX:
        case MDB_MONEY:
        case MDB_FLOAT:
        case MDB_DOUBLE:
        case MDB_DATETIME:
        case MDB_BINARY:
            return true;
        default:
            return false;
    }
}

// Builds a signed integer from little-endian bytes, whatever the byte order of the machine. Below
// eight bytes the sign is spread by hand: FE FF gives 0xFFFE, bit 15 is set, the bits above are
// filled and the result is -2. The size < 8 test also avoids a shift by 64, which is undefined.
int64_t Little(const unsigned char* p, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | p[i];
    if (size < 8 && (value >> (size * 8 - 1)) != 0) value |= ~uint64_t{0} << (size * 8);
    return static_cast<int64_t>(value);
}

// A single as the decimal number it was written as: 0.15, not 0.15000000596046448.
double SingleValue(const unsigned char* p) {
    float value;
    std::memcpy(&value, p, sizeof value);
    char text[32];
    // to_chars writes the shortest text that reads back as the same float but no terminator, which
    // strtod needs.
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    *end = '\0';
    return std::strtod(text, nullptr);
}

// Copied with memcpy because the value may start at an address not aligned for a double.
double DoubleValue(const unsigned char* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The bytes a value of the type takes on the page (binary values: any number).
int StoredSize(int mdbType) {
    switch (mdbType) {
        case MDB_BYTE:
            return 1;
        case MDB_INT:
            return 2;
        case MDB_LONGINT:
        case MDB_COMPLEX:
        case MDB_FLOAT:
            return 4;
        case MDB_MONEY:
        case MDB_DOUBLE:
        case MDB_DATETIME:
            return 8;
        default:
            return 0;
    }
}

void ReadFromPage(int mdbType, const unsigned char* p, int length, Variant& out) {
    // Checked before the switch, whose fixed-size cases read their bytes without looking at
    // `length`: a Long Integer of 3 bytes becomes Null. Binary has a stored size of 0, so its
    // length is taken as it is.
    if (length < StoredSize(mdbType)) {
        out.type = VariantType::kNull;  // a damaged row: too short for its type
        return;
    }
    switch (mdbType) {
        case MDB_BYTE:
            out = Variant::Int16(p[0]);
            return;
        case MDB_INT:
            out = Variant::Int16(static_cast<int16_t>(Little(p, 2)));
            return;
        case MDB_LONGINT:
        case MDB_COMPLEX:
            out = Variant::Int32(static_cast<int32_t>(Little(p, 4)));
            return;
        case MDB_MONEY:
            // Stored as a whole number of ten-thousandths: 12500 becomes 1.25.
            out = Variant::Double(static_cast<double>(Little(p, 8)) / 10000.0);
            return;
        case MDB_FLOAT:
            out = Variant::Double(SingleValue(p));
            return;
        case MDB_DOUBLE:
            out = Variant::Double(DoubleValue(p));
            return;
        case MDB_DATETIME:
            out = Variant::Date(DoubleValue(p));
            return;
        default:
            out.type = VariantType::kText;
            out.text.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
            return;
    }
}

}  // namespace

JetRecordset::JetRecordset(Lease lease, MdbTableDef* table, std::string name)
    : lease_(std::move(lease)), table_(table) {
    name_ = std::move(name);
    for (unsigned i = 0; i < table_->num_cols; ++i) {
        AddColumn(static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, i)), i);
    }
    Start();
}

JetRecordset::JetRecordset(Lease lease, MdbSQL* sql, std::string name)
    : lease_(std::move(lease)), sql_(sql), table_(sql->cur_table) {
    name_ = std::move(name);
    for (unsigned i = 0; i < sql_->num_columns; ++i) {
        auto* wanted = static_cast<MdbSQLColumn*>(g_ptr_array_index(sql_->columns, i));
        // The query's column is looked up by name, ignoring case, because Read needs the table's
        // MdbColumn and Bind its position there. Fields keep the query's order: b, a from a table
        // (a, b) gives the indexes 1, 0.
        for (unsigned k = 0; k < table_->num_cols; ++k) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table_->columns, k));
            if (strcasecmp(column->name, wanted->name) == 0) {
                AddColumn(column, k);
                break;
            }
        }
    }
    Start();
}

JetRecordset::~JetRecordset() {
    Release();
}

// Runs either from the destructor or from Start's failure path, in both cases while lease_ is
// still alive. The table definition is freed here only when there is no sql_, since mdb_sql_exit
// would otherwise free it a second time.
void JetRecordset::Release() {
    if (LibraryMessages::Poisoned()) return;
    if (sql_) {
        if (lease_.lent) sql_->mdb = nullptr;  // the database's own handle stays open
        mdb_sql_exit(sql_);                    // closes its clone and tables too
    } else {
        mdb_free_tabledef(table_);
    }
}

void JetRecordset::AddColumn(MdbColumn* column, unsigned index) {
    fields_.push_back(Field{
        column->name, FieldTypeOf(column->col_type), static_cast<int32_t>(fields_.size()), {}});
    columns_.push_back(Column{column, index, {}, 0});
}

void JetRecordset::Start() {
    try {
        Bind();
        LibraryMessages messages;
        mdb_rewind_table(table_);
        // Advance adds one for the row it finds, so the first row gets position 0.
        position_ = -1;
        Advance(messages);
        messages.FailIfAny("the first row of '" + name_ + "'");
    } catch (...) {
        Release();  // no destructor runs for a constructor that throws
        throw;
    }
}

void JetRecordset::Bind() {
    MdbHandle* mdb = table_->entry->mdb;
    mdb_set_bind_size(mdb, kBindSize);
    mdb_set_boolean_fmt_numbers(mdb);
    // The library keeps the addresses of the buffer and of column.length and writes there at each
    // fetch. columns_ must therefore not grow or move after this point, so AddColumn has to come
    // before Start.
    for (Column& column : columns_) {
        if (ReadsFromPage(column.column->col_type)) continue;
        // Left unfilled: only the bytes a value takes are ever touched.
        column.buffer.reset(new char[kBindSize + 1]);
        column.buffer[0] = '\0';
        // The library numbers columns from 1, our index from 0.
        mdb_bind_column(table_, static_cast<int>(column.index + 1), column.buffer.get(),
                        &column.length);
    }
    current_.resize(columns_.size());
}

void JetRecordset::Advance(LibraryMessages& messages) {
    bool found = false;
    if (!messages.Run([&] {
            found = sql_ ? mdb_sql_fetch_row(sql_, table_) != 0 : mdb_fetch_row(table_) != 0;
        })) {
        haveRow_ = false;
        // position_ is the zero-based row read last, so the row being fetched is position_ + 2
        // when counted from 1: row 1 while position_ is still -1.
        messages.FailLooping("row " + std::to_string(position_ + 2) + " of '" + name_ + "'");
    }
    haveRow_ = found;
    if (!haveRow_) return;
    ++position_;
    // Values are taken out at once, because the next fetch may overwrite the page and the bound
    // buffers.
    for (size_t i = 0; i < columns_.size(); ++i) Read(columns_[i], current_[i], messages);
}

void JetRecordset::Read(Column& column, Variant& out, LibraryMessages& messages) {
    MdbColumn* c = column.column;
    MdbHandle* mdb = table_->entry->mdb;
    if (!column.buffer) {
        const int start = c->cur_value_start, length = c->cur_value_len;
        // Start and length derive from the file, so the value must lie within the page buffer
        // before a pointer to it is formed.
        if (length <= 0 || start < 0 || start + length > static_cast<int>(sizeof mdb->pg_buf)) {
            out.type = VariantType::kNull;
            return;
        }
        ReadFromPage(c->col_type, mdb->pg_buf + start, length, out);
        return;
    }
    // Comes before the length test, so a Yes/No field is never Null. Bind asked for booleans as
    // numbers, hence the '1'.
    if (c->col_type == MDB_BOOL) {
        out = Variant::Bool(column.buffer[0] == '1');
        return;
    }
    if (column.length <= 0) {
        out.type = VariantType::kNull;
        return;
    }
    if (c->col_type == MDB_OLE) {
        size_t size = 0;
        void* bytes = nullptr;
        if (!messages.Run([&] { bytes = mdb_ole_read_full(mdb, c, &size); })) {
            messages.FailLooping("field '" + std::string(c->name) + "' of row " +
                                 std::to_string(position_ + 1) + " of '" + name_ + "'");
        }
        out.type = VariantType::kText;
        // The library returns a malloc'd block, copied and then freed here; a null block gives an
        // empty value.
        out.text.assign(static_cast<const char*>(bytes), bytes ? size : 0);
        free(bytes);
        return;
    }
    // The library cuts a longer value at the buffer's end.
    if (static_cast<size_t>(column.length) >= kBindSize - 1) {
        // With a buffer of 262144 bytes, 262143 or more counts as cut, and failing is better than
        // handing out part of a value.
        Fail(kErrReserved, "The value of field '" + std::string(c->name) + "' in row " +
                               std::to_string(position_ + 1) + " is too long to read.");
    }
    out.type = VariantType::kText;
    out.text.assign(column.buffer.get(), static_cast<size_t>(column.length));
}

int32_t JetRecordset::GetRows(int32_t count, RowBlock& into) {
    StartBlock(into, count);
    LibraryMessages messages;
    while (into.rows < count && haveRow_) {
        for (size_t i = 0; i < current_.size(); ++i) {
            // The swap spares a copy, and Advance refills current_ afterwards. The block is laid
            // out row by row: with 3 fields, field 1 of row 2 goes to values[2 * 3 + 1], which is
            // 7.
            std::swap(into.values[into.rows * into.fields + i], current_[i]);
        }
        ++into.rows;
        Advance(messages);
    }
    messages.FailIfAny("the rows of '" + name_ + "' before row " + std::to_string(position_ + 1));
    return into.rows;
}

void JetRecordset::MoveNext() {
    if (!haveRow_) Fail(kErrNoCurrentRecord, "No current record.");
    LibraryMessages messages;
    // Stepping past the last row is no failure: it clears haveRow_, and only a further MoveNext
    // fails.
    Advance(messages);
    messages.FailIfAny("row " + std::to_string(position_ + 1) + " of '" + name_ + "'");
}

Variant JetRecordset::GetFieldValue(int32_t index) {
    GetField(index);
    if (!haveRow_) Fail(kErrNoCurrentRecord, "No current record.");
    // Returned as a copy, so a field can be asked for repeatedly while the row is current.
    return current_[index];
}

}  // namespace dbengine::jet
