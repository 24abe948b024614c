#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "tabrex/settings/fixed_columns.h"

enum class CommandKind : int32_t { kNone = 0, kInput = 1, kOutput = 2, kSql = 3 };
enum class FormatKind : int32_t { kUnknown = 0, kCsv = 1, kEscaped = 2, kCat = 3, kFixed = 4 };
enum class TransactionScope : int32_t { kNone = 0, kTable = 1, kAll = 2 };

// The settings of one run, shared by every part of the tool. CAT sections re-read the format
// options into the same record, so values carry over from one transfer to the next.
struct TransferSettings {
    CommandKind command = CommandKind::kNone;
    FormatKind format = FormatKind::kUnknown;
    std::optional<std::string> inputName;  // "<stdin>" when standard input is read
    bool secure = false;
    bool ignore = false;
    bool create = false;  // "cr*eate": a missing SQLite file, and on input a missing table
    TransactionScope transactions = TransactionScope::kNone;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> database;
    std::string query;
    int32_t rowsPerFetch = 20;
    int32_t names = -1;  // -1: not yet decided, counts as true
    bool tailDelim = false;
    char colDelim = ',';  // '\0': none
    char rowDelim = '\n';
    char stringDelim = '"';  // '\0': none
    char escapeChar = '\\';
    std::string sectionDelim;
    std::string outputDelim;
    std::optional<std::string> updateList;  // empty: keys are inferred
    bool synchronize = false;
    std::string timestampField;
    char padChar = ' ';
    std::optional<std::string> fixedSpec;
    std::optional<std::string> parameters;
    std::string outputMode = "wb+";
    FILE* output = stdout;
    FILE* log = stderr;  // messages: standard output carries only data and help pages
    FILE* input = stdin;
    FixedColumns fixedColumns;
    std::string outputName;  // the output file's name, for messages; empty for standard output
};

TransferSettings& Settings();
