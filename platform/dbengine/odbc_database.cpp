#include "platform/dbengine/backends.h"
#include "platform/dbengine/engine_failure.h"

namespace dbengine {

std::unique_ptr<Database> OpenOdbcDatabase(Workspace&, std::string_view) {
    Fail(kErrOdbcConnectionFailed, "ODBC--connection failed.");
}

}  // namespace dbengine
