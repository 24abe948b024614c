#pragma once

#include "common/help_page.h"

// Every keyword tabrex reads from its command line, wherever it reads it: the driver, the
// format options and the commands, in the order they are read. Kept in one list so that a
// mistyped option is refused before anything is opened and "--help" shows each one; a new
// option is added here and to kTabrexOptionHelp.
inline constexpr const char* kTabrexKeywords[] = {
    "?",           "h*elp",       "v*ersion",     "odbc",       "bu*lk",         "v*alidate",
    "ig*nore",     "cr*eate",     "d*atabase",    "tx*ns",      "tr*ansactions", "us*ername",
    "pas*sword",   "m*ultidelim", "log*file",     "q*uery",     "s*ql",          "a*ppend",
    "o*utputfile", "in*putfile",  "par*ameters",  "f*ormat",    "fix*ed",        "pad*char",
    "r*owdelim",   "c*oldelim",   "str*ingdelim", "tail*delim", "upd*ate",       "syn*chronize",
    "ti*mestamp",  "n*ames",      "tab*le",       "r*ename",    "link",
};

// What "--help" says of each keyword.
inline constexpr OptionHelp kTabrexOptionHelp[] = {
    {"?", nullptr, "the usage page of /help"},
    {"h*elp", nullptr, "a page of /help, on the topic after it (below)"},
    {"v*ersion", nullptr, "the version line"},
    {"odbc", nullptr, "statements in the ODBC form (dates as {ts '...'})"},
    {"bu*lk", "[N]", "ODBC statements sent N at a time (100)"},
    {"v*alidate", nullptr, "secure: CAT input runs no output or sql section"},
    {"ig*nore", nullptr, "report errors and go on"},
    {"cr*eate", nullptr, "a missing database is made as a new SQLite file"},
    {"d*atabase", "DATABASE", "SQLite, Jet or ACE file, or ODBC connect string"},
    {"tx*ns", "[all|table]", "one transaction for the run (all) or each table"},
    {"tr*ansactions", "[all|table]", "the same as /txns"},
    {"us*ername", "NAME", "the user name for ODBC"},
    {"pas*sword", "WORD", "the password for ODBC"},
    {"m*ultidelim", "[TEXT]", "the line after each CAT section (empty: random)"},
    {"log*file", "FILE", "messages appended to FILE, not standard error"},
    {"q*uery", "QUERY", "a table, query or SQL text; a;b writes several"},
    {"s*ql", "STATEMENT", "the statement the sql command runs"},
    {"a*ppend", "FILE", "output appended to FILE"},
    {"o*utputfile", "[FILE]", "output written to FILE (empty: standard output)"},
    {"in*putfile", "FILE", "input read from FILE"},
    {"par*ameters", "V1;V2", "the values of a stored query's parameters"},
    {"f*ormat", "FORMAT", "the text format (input: guessed from the first line)"},
    {"fix*ed", "NAME:SIZE,...", "fixed-width columns (ID:5-0: right, 0-padded)"},
    {"pad*char", "CHAR", "the pad of fixed columns (blank; /nopadchar: NUL)"},
    {"r*owdelim", "CHAR", "the row delimiter (line feed, written as CR LF)"},
    {"c*oldelim", "CHAR", "the column delimiter (,)"},
    {"str*ingdelim", "CHAR", "the quote of the csv format (\")"},
    {"tail*delim", nullptr, "a column delimiter also ends each row"},
    {"upd*ate", "[FIELDS]", "input updates rows keyed by FIELDS (empty: the key)"},
    {"syn*chronize", nullptr, "input: rows the file lacks are deleted, or marked"},
    {"ti*mestamp", "[FIELD]", "the field that marks synchronised rows (timestamp)"},
    {"n*ames", nullptr, "the first row holds the column names (on)"},
    {"tab*le", "TABLE", "the table to fill, or to write"},
    {"r*ename", "T1;T2", "the tables of the sections of CAT output or input"},
    {"link", "CONNECT", "a view on an older engine: pass-through to CONNECT"},
};
