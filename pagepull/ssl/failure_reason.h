#pragma once

#include <string>

// Why the secure layer failed, in plain words, for the line that follows the numbered message
// ("the server sent the fatal alert handshake_failure (40)"). The code that finds a failure
// names it and returns the code in one step; the first reason named since the last clear
// stands, so the generic failures that follow from it (a session torn down, an alert that
// cannot be written) never hide it. A caller that tolerates a failure clears its reason.
int failBecause(int code, std::string reason);

// The reason named for `code`, or a plain description of the code when none was named for it.
std::string failureReason(int code);

void clearFailureReason();
