#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/registry/backend.h"
#include "platform/registry/registry.h"

namespace registry {

// The store of another machine, reached by running the registry server there over SSH:
// $QUARTET_RSH (default "ssh -o BatchMode=yes -o ConnectTimeout=20", split at blanks), the
// machine name, then $QUARTET_REMOTE_COMMAND (default "hivewand") with "--serve-registry".
// The connection closes when the last key on it goes. 0, or an errno code; `detail` receives what
// the connection command wrote to standard error when it failed.
int ConnectRemoteStore(std::string_view machine, std::shared_ptr<Backend>& out,
                       std::string* detail);

// The root key of another machine's store ("pc7" for \\pc7\...), reached as above. On failure
// `detail`, when given, receives the connection's own error text.
int ConnectRegistry(std::string_view machine, Root root, Key& out, std::string* detail = nullptr);

}  // namespace registry
