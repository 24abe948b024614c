#pragma once

#include <memory>

#include "platform/registry/backend.h"

namespace registry {

// Answers the requests of a remote backend, read from `in`, with calls on `store`, writing each
// result to `out`, until the input ends. Returns 0 at a clean end of input, or the errno code
// that ended the session (EPROTO for anything that is not a well-formed request). An open
// transaction is rolled back when the session ends.
int ServeRegistry(Backend& store, int in, int out);

// Answers one request payload; false when it is not a well-formed request.
bool AnswerRequest(Backend& store, std::string_view request, std::string& response);

}  // namespace registry
