#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "chartle/data/row_splitter.h"
#include "chartle/data/value_parser.h"

// Column types, numbered as the data tool numbers its field types.
enum ColumnType : int16_t {
    kTypeUnknown = 0,
    kTypeYesNo = 1,
    kTypeByte = 2,
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeCurrency = 5,
    kTypeSingle = 6,
    kTypeDouble = 7,
    kTypeDate = 8,
    kTypeText = 10,
    kTypeBinary = 11,
    kTypeMemo = 12,
};

struct DataColumn {
    int16_t type = kTypeUnknown;
    std::string name;
    int16_t width = 0;  // the longest cell seen, or the width the header gives
    int16_t run = 0;    // consecutive sampled cells of the current type
    bool stickyText = false;
    std::unique_ptr<ValueParser> parser;
    std::vector<double> values;  // one per data row
    double minimum = DBL_MAX;
    double maximum = 0;

    // Parses one cell with the column's parser and keeps its value.
    void AddCell(const std::string& text);
};

// Reads the whole table: the header line of names (optionally "name:width/type"), then every
// data line. Raises error 4 without a first line and 9 when it has no cells.
std::vector<DataColumn> ReadTable(FILE* input, const char* inputPath,
                                  const SplitterSettings& settings);
