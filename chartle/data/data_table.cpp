/*
 * Turns delimited text into named columns of doubles. ReadTable takes names and starting types
 * from the header, then samples rows through DetectType until every column has settled or the
 * input ends. Only then does each column get a parser, after which the sampled lines are split
 * again and replayed ahead of the rest, so values keep the input's order. A type given in the
 * header is a starting point that sampled cells can still change.
 */
#include "chartle/data/data_table.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "chartle/data/parse_date.h"
#include "chartle/options/chart_options.h"
#include "common/crc_exception.h"

namespace {

constexpr size_t kLineBuffer = 4096;
// A column counts as settled after this many sampled cells in a row of one type.
constexpr int16_t kSettledRun = 10;
constexpr size_t kMemoWidth = 128;
constexpr size_t kTextWidth = 32;

// One line as the text-mode reader gives it: at most 4095 characters, the line feed kept (a
// carriage return before it dropped); the rest of a longer line comes as the next line.
bool ReadLine(FILE* input, std::string& line) {
    char buffer[kLineBuffer];
    if (std::fgets(buffer, sizeof buffer, input) == nullptr) return false;
    line.assign(buffer, std::strlen(buffer));
    // "a,b\r\n" becomes "a,b\n", so the splitters see the same record end for both kinds of line
    // ending.
    if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
        line.erase(line.size() - 2, 1);
    }
    return true;
}

struct TypeWord {
    const char* word;
    bool whole;  // must match the whole word, not only its start
    ColumnType type;
};

constexpr TypeWord kTypeWords[] = {
    {"bin", true, kTypeYesNo},    {"bool", false, kTypeYesNo},       {"byte", true, kTypeByte},
    {"tiny", false, kTypeByte},   {"int", true, kTypeShort},         {"small", false, kTypeShort},
    {"long", false, kTypeLong},   {"currency", true, kTypeCurrency}, {"money", true, kTypeCurrency},
    {"real", false, kTypeSingle}, {"single", false, kTypeSingle},    {"double", false, kTypeDouble},
    {"date", false, kTypeDate},   {"text", false, kTypeText},        {"char", false, kTypeText},
    {"varchar", true, kTypeText}, {"binary", true, kTypeBinary},     {"memo", true, kTypeMemo},
};

int16_t TypeFromWord(const std::string& word) {
    for (const TypeWord& entry : kTypeWords) {
        size_t length = std::strlen(entry.word);
        // A prefix entry also takes longer words: "smallint" matches "small" and gives kTypeShort.
        // "int" must match whole, so "integer" ends as kTypeUnknown. Case is ignored.
        if (entry.whole ? word.size() != length : word.size() < length) continue;
        if (strncasecmp(word.c_str(), entry.word, length) == 0) return entry.type;
    }
    return kTypeUnknown;
}

int16_t ClampWidth(size_t width) {
    return static_cast<int16_t>(std::min<size_t>(width, 32767));
}

// A header cell: "name", or "name/type" and "name:width/type".
DataColumn ColumnFromHeader(const std::string& cell) {
    DataColumn column;
    // The search starts at the second character, so a leading slash stays part of the name.
    // "price:8/double" gives the name "price", width 8 and kTypeDouble; without a slash, "price:8"
    // is all name.
    size_t slash = cell.size() > 1 ? cell.find('/', 1) : std::string::npos;
    if (slash == std::string::npos) {
        column.name = cell;
        return column;
    }
    column.type = TypeFromWord(cell.substr(slash + 1));
    column.name = cell.substr(0, slash);
    size_t colon = column.name.find(':');
    if (colon != std::string::npos && colon + 1 < column.name.size() &&
        std::isdigit(static_cast<unsigned char>(column.name[colon + 1]))) {
        column.width = ClampWidth(std::strtoul(column.name.c_str() + colon + 1, nullptr, 10));
        column.name.resize(colon);
    }
    return column;
}

bool OnlySpaceFrom(const std::string& text, size_t at) {
    for (; at < text.size(); ++at) {
        if (!std::isspace(static_cast<unsigned char>(text[at]))) return false;
    }
    return true;
}

bool IsInteger(const std::string& text) {
    char* end = nullptr;
    // Only the end position matters, so overflow is harmless here. With no digits strtol leaves
    // the end at the start, which makes a blank cell pass as an integer.
    std::strtol(text.c_str(), &end, 10);
    return OnlySpaceFrom(text, static_cast<size_t>(end - text.c_str()));
}

bool IsNumber(const std::string& text) {
    size_t used = 0;
    ParseNumber(text, &used);
    return OnlySpaceFrom(text, used);
}

bool IsSettled(const DataColumn& column) {
    // A memo column needs no run: its width never shrinks, so sampling cannot turn it back once
    // the width has reached kMemoWidth.
    return column.type == kTypeMemo || column.run >= kSettledRun;
}

// Tests run from narrow to wide, and the current type limits them: a double column skips the
// integer test, so "3" after "2.5" leaves it double. A date column tries only the date reading, so
// a cell that is no date makes it text.
void DetectType(DataColumn& column, const std::string& cell) {
    // A width from the header counts too: "note:200/text" becomes memo at its first sampled cell.
    column.width = std::max(column.width, ClampWidth(cell.size()));
    // The column's width, not the cell's: one long cell makes the rest of the column text.
    const size_t width = static_cast<size_t>(column.width);
    int16_t type;
    if (width >= kMemoWidth) {
        type = kTypeMemo;
    } else if (width > kTextWidth || column.stickyText) {
        type = kTypeText;
    } else if (column.type != kTypeDate && column.type != kTypeDouble && IsInteger(cell)) {
        type = kTypeLong;
    } else if (column.type != kTypeDate && IsNumber(cell)) {
        type = kTypeDouble;
    } else if (ParseDateForDetection(cell.c_str()) > 0) {
        type = kTypeDate;
    } else {
        column.stickyText = true;
        type = kTypeText;
    }
    // The cell that changes the type is the first of the new run: nine integers and then "2.5"
    // give kTypeDouble with a run of 1.
    if (type != column.type) {
        column.type = type;
        column.run = 0;
    }
    // The cap keeps the counter from overflowing while other columns hold up the sampling.
    if (column.run < kSettledRun) ++column.run;
}

std::unique_ptr<ValueParser> MakeParser(int16_t type) {
    switch (type) {
        case kTypeYesNo:
        case kTypeByte:
        case kTypeShort:
        case kTypeLong:
        case kTypeSingle:
        case kTypeDouble:
            return std::make_unique<NumericParser>();
        case kTypeDate: {
            auto parser = std::make_unique<DateParser>();
            if (DateFormat() != nullptr) parser->format = DateFormat();
            return parser;
        }
        default:
            return std::make_unique<TextParser>();
    }
}

void AddRow(std::vector<DataColumn>& columns, const std::vector<std::string>& cells) {
    static const std::string kMissing;
    // Short rows are filled with empty cells and surplus cells dropped, so all columns keep the
    // same number of values.
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].AddCell(i < cells.size() ? cells[i] : kMissing);
    }
}

}  // namespace

void DataColumn::AddCell(const std::string& text) {
    // The parser must be set before this call. For a text column the value is the index of the
    // stored text.
    double value = parser->Parse(text);
    values.push_back(value);
    minimum = std::min(minimum, value);
    maximum = std::max(maximum, value);
}

std::vector<DataColumn> ReadTable(FILE* input, const char* inputPath,
                                  const SplitterSettings& settings) {
    std::string line;
    if (!ReadLine(input, line)) throw MakeError(4);
    std::vector<std::string> header = settings.splitter(line, settings);
    if (header.empty()) throw MakeError(9, inputPath);
    std::vector<DataColumn> columns;
    columns.reserve(header.size());
    for (const std::string& cell : header) columns.push_back(ColumnFromHeader(cell));

    // The sampled lines are kept as read (split again below): a column that never settles,
    // such as one that no row reaches, keeps the whole input here.
    std::vector<std::string> sampled;
    auto settled = [&] { return std::all_of(columns.begin(), columns.end(), IsSettled); };
    // settled() is tested first, so no line is read and lost once sampling is over.
    while (!settled() && ReadLine(input, line)) {
        std::vector<std::string> cells = settings.splitter(line, settings);
        // SplitQuoted gives no cells for a blank line, which is then skipped.
        if (cells.empty()) continue;
        for (size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
            DetectType(columns[i], cells[i]);
        }
        sampled.push_back(line);
    }

    for (DataColumn& column : columns) column.parser = MakeParser(column.type);
    for (std::string& kept : sampled) {
        AddRow(columns, settings.splitter(kept, settings));
        // The swap releases each line's memory as soon as its row is stored.
        std::string().swap(kept);
    }
    sampled.clear();
    // Types are fixed from here on: a later "abc" in a numeric column is read by ParseNumber as 0.
    while (ReadLine(input, line)) {
        std::vector<std::string> cells = settings.splitter(line, settings);
        if (!cells.empty()) AddRow(columns, cells);
    }
    return columns;
}
