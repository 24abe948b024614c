#pragma once

#include <string>

// Raises an open result: 2 and 3 name the host connected to, any other code goes by number
// with `reason` as its reason line (a time-out names its own).
[[noreturn]] void RaiseOpenFailure(int result, const std::string& connectHost,
                                   const std::string& targetHost, const std::string& reason = "");

// Raises a receive's failure when it is the secure layer's own (a code below -5000, with the
// reason line of what the engine found); returns for any other result.
void RaiseSecureReceiveFailure(int result, const std::string& targetHost);

// Raises a failed receive (a negative result): the secure layer's own code as above, else
// message 5 with the cause (a time-out, or the system's reason) as its reason line.
[[noreturn]] void RaiseReceiveFailure(int result, const std::string& targetHost);
