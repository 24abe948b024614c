#pragma once

#include <optional>
#include <string>

// The program: reads the options, opens the database, runs the command, ends the transaction,
// records the outcome and returns the exit code.
int TabrexMain(int argc, char** argv);

// What the global options decided: run the command, or the run is over (help, version).
enum class Start { kRun, kDone };

// Reads the global options into the settings and decides the command; shows help or the
// version instead when asked. `argc` and `argv` are the vector the scanner works on, as its
// lookups leave it.
Start ReadGlobalOptions(const int& argc, char** argv);

// Opens Settings().database as a database file, else through a connect string built from it
// and the user name and password; sets Session().odbcTarget. With the scope all, the
// transaction begins first. Raises 200 behind 56 when both ways fail.
void OpenDataSource();

// Whether `text` holds `part`, ASCII case ignored.
bool ContainsCaseBlind(std::string_view text, std::string_view part);

// The connect string tried for a database text that does not open as a file, and whether it
// names an ODBC data source. The text keeps its case; its keywords are found case-blind.
std::string ConnectStringFor(const std::string& database,
                             const std::optional<std::string>& username,
                             const std::optional<std::string>& password, bool& odbcTarget);
