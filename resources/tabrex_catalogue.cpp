/*
 * Holds the wording of tabrex's messages and help in one constant table, apart from the code that
 * raises them, and gives it out through a single function. A number ties the two together: the CAT
 * reader raises 85 with the lines found and then the lines declared, the order of that text's two
 * %ld. Changing a number, or the order or type of a placeholder, therefore means changing the
 * callers too. In the raw strings the source's own line breaks and indentation are part of the
 * output, so reindenting the help pages or trimming their line ends changes what is printed.
 */
#include "resources/tabrex_catalogue.h"

namespace {

// Texts are kept byte for byte, oddities and misspellings included: scripts match on them.
const CatalogueEntry kEntries[] = {
    {10, R"~(Parameter '%s' cannot be empty.)~"},
    {13,
     R"~(Format parameter, unknown value %s. Must be 'pipe', 'csv', 'script', 'cat', 'fixed' 'tabbed', or 'escaped')~"},
    {14, R"~(Transaction parameter, unknown value '%s'. Must be 'all', 'table' or 'row')~"},
    {16, R"~(%s% param is not applicable for '%s' format.)~"},
    {17, R"~(Input fixed must be a number greater than zero at '%s')~"},
    {18, R"~(Fixed format parse error at '%s')~"},
    {19, R"~(Unknown option '%s'.)~"},
    {21, R"~(Input table '%s' has no primary key to update.)~"},
    {22, R"~(Input column count was %ld, expected %ld.)~"},
    {23, R"~(Input Line %ld, recordset '%s')~"},
    {24, R"~(Input field '%s' cannot be found in recordset '%s'.)~"},
    {26, R"~(Input field '%s' required to update recordset '%s'.)~"},
    {25, R"~(Input column %d is required to update recordset '%s'.)~"},
    {27, R"~(Input file '%s' is unsupported or invalid)~"},
    {28, R"~(Input file '%s' cannot be found/opened)~"},
    {29, R"~(Input table is not specified, unable to import file.)~"},
    {30, R"~(Input file '%s' is empty)~"},
    {32, R"~(Input field '%s' cannot set value to '%s'.)~"},
    {33, R"~(CAT Section %ld.)~"},
    {34, R"~(Input row is too small, must be %ld characters)~"},
    {35, R"~(Input line %ld is longer than %ld bytes.)~"},
    {37, R"~(Input error opening recordset '%s'.)~"},
    {38, R"~(CAT file has too many headers.)~"},
    {39, R"~(Input text is longer than %ld bytes.)~"},
    {41, R"~(Output row %ld, column %ld is failed.)~"},
    {42, R"~(Output could not be written to file '%s' (%d).)~"},
    {43, R"~(Input line %ld opens a quoted value that is never closed.)~"},
    {44, R"~(Output query '%s' failed to execute)~"},
    {45, R"~(Input table '%s' can only be created from a names row.)~"},
    {46, R"~(Output query is required.)~"},
    {47, R"~(Output command is not valid in a secure session.)~"},
    {55, R"~(Error opening log file '%s%)~"},
    {56, R"~(Error opening datasource '%s')~"},
    {57, R"~(Must specify a valid datasource.)~"},
    {61, R"~(SQL command requires query parameter.)~"},
    {62, R"~(SQL command is not valid in a secure session.)~"},
    {63, R"~(SQL invalid view name, '%s'.)~"},
    {71, R"~(DAO paramter %s not supplied for query %s)~"},
    {81, R"~(Input secure cannot have cat file without the /rename switch: %1)~"},
    {82, R"~(Input secure has too many input sections for the /rename switch: %1.)~"},
    {85, R"~(%ld input lines were found, but file should have %ld lines.)~"},
    {86, R"~(Input line scanner cannot reset file pointer.)~"},
    {87, R"~(Input line scanner cannot get file position.)~"},
    {100,
     "tabrex-command not found\n"
     "   - Type 'tabrex.exe /help [input | output | sql]' for help"},
    {101, R"~(USAGE: tabrex.exe <input|output|sql> [/data=]database [/query=]query [...]
   Either input, output, or sql must be specified or implied.
   A database or ODBC data-source must be specified.
   Type 'tabrex.exe /help [input | output | sql]' for help on a command

---Examples---
   tabrex output /database=example.mdb "/query=select * from groups"
   tabrex /input=source.txt /data=example.mdb /table=groups /txns
   tabrex sql example.mdb "delete * from groups"
   tabrex sql ODBC;DSN=odbc_data "delete * from groups" /user=sa /pass=pangolin

---Parameters---
        d*atabase    <path>  - path to database or ODBC connect string
        i*gnore       bool   - ignore errors
        tx*ns         word   - global (default), or table-level roll-back
        u*sername     word   - ODBC username
        pas*sword     word   - ODBC password
        log*file     <path>  - redirect error output to log device
        h*elp         word   - param, input, output, sql)~"},
    {102, R"~(Tabrex Version 2.33 build 124 - A quick data import/export tool.)~"},
    {103, R"~(Parameter Formats
   - Parameters on the command line must be preceded with a "-" or a "/"
   - Parameters that take values are followed by a ":" or a "=" and the value
   - Parameters whose values contain spaces, quotes, or O/S shell command
     characters must be "quoted" (eg: "/coldelim=|")
   - Default values appear in parenthesis after the description of the parameter

   - Any parameter preceded by "NO" or an "!" is seen as a negation

---How to read the help---
   #hashed#       - required parameter
   <tagged>       - must have a value
   [braced]       - value is optional
   "word"         - a single word without spaces
   "bool"         - default FALSE unless others specified
   "list"         - list of strings separated by semicolons
   "char"         - a single character, negation sets to null char)~"},
    {104, R"~(Input Command
   - Command reads data from a file
---Parameters---
        upd*ate      [list] - records are updated, keyed by the list of fields
                              if empty, keys are inferred from the table's indices
        ti*mestamp   [word] - timestamp field for synchronized updates/record marking
        syn*chronize  bool  - records define the entire table, others are marked and deleted
                              primary key and timestamp fields are required
        n*ames        bool  - first row contains names (True)
        f*ormat      <word> - Cat, Csv, Pipe, Esc, or Fixed (type help <format>)
        help                - shows this help)~"},
    {105, R"~(SQL Command
   - Command outputs data into the data source
   - If query is unspecified, input file is read for query text
---Parameters---
        q*uery       #strn# - query to execute
        ti*mestamp   [word] - timestamp field is appended with the output time
        n*ames        bool  - first row outputs names (True)
        f*ormat      <word> - Cat, Csv, Pipe, Esc, or Fixed (help <format>)
        help                  - shows this help)~"},
    {106, R"~(Output Command
   - Command outputs data from the data source
   - If query/table is unspecified, input file is read for query text
---Parameters---
        q*uery       #strn# - query to output
        n*ames        bool  - first row outputs names (True)
        f*ormat      <word> - Cat, Csv, Pipe, Esc, or Fixed (help <format>)
        help                  - shows this help
        other params          - are appended to cat formatted output)~"},
    {107, R"~("CAT" Format
   - A "container" format for other formats, consisting of multiple "sections"
   - Each section consists of a header, delimited from the data by an empty line.
     The header starts with a command type, followed by parameters. Each header 
     parameter is specified on its own line as "parameter: value"
   - The header can contain any of the parameters which are valid for the format
     of the following section.
   - Each section is delimited with a "multidelim" parameter
---Parameters---
        m*ultidelim #strn# - string of characters delimiting the next section (;)
        help               - shows this help)~"},
    {108, R"~(Quote Format
   - Quotes surround any ambiguous characters, two quotes are used to mean a single quote
---Parameters---
        r*owdelim    (char) - character that delimits rows ('\n')
        c*oldelim    (char) - character that delimits columns (',')
        s*tringdelim (char) - character that delimits strings ('"')
        tail*delim   (bool) - tailing delimiter is expected in delimited data
        help                - shows this help)~"},
    {109, R"~(Pipe/Escaped Format
   - the "escape delimiter" must precede any delimiter characters
   - c-style octal escapes can be used for unprintable
   - pipe format sets a '|' to the column delimiter
---Parameters---
        r*owdelim    (char) - character that delimits rows ('\n')
        c*oldelim    (char) - character that delimits columns (',')
        e*scapechar  (char) - character that escapes delimiters/unprintables
        help                - shows this help)~"},
    {110, R"~(Fixed Format
   - Each field is a fixed width
   - Fields are padded with spaces by default
   - If the "fixed" parameter is absent, the first row is used (see below)
---Parameters---
        f*ixed       <list> - list of field:size columns
        r*owdelim    (char) - character that delimits rows ('\n')
        p*adchar     (char) - character that pads fields (' ')
        help                - shows this help)~"},
    {200, R"~(DAO#%ld, %s)~"},
    {201, R"~(Table %s not defined in databse.)~"},
};

}  // namespace

// A number is not a position in the table: the numbers have gaps, and 26 stands before 25, so
// neither indexing nor a binary search by number would find the right text. The CAT reader relies
// on several entries. With two rename names in a secure session, the third input section raises
// 82, which is then wrapped in 33 with the section's number. A 32nd header line in one section
// raises 38. Three lines that each end in a line feed count as 4 in text 85, though a declared
// count of 3 or 4 is accepted.
Catalogue TabrexCatalogue() {
    return kEntries;
}
