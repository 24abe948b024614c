#pragma once

// hivewand's entry: parses the command words and the key path, runs the command and returns
// the exit code (0, or the number of the message printed).
int RunHivewand(int argc, char** argv);
