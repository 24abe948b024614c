#pragma once

#include <cstdio>

#include "platform/registry/regfile/reg_parser.h"
#include "platform/registry/registry.h"

namespace registry::regfile {

// Applies a .reg file to the store that `store` (any key of it) belongs to, as regedit applies
// one: keys are created as needed, [-name] deletes a whole tree and "name"=- a value; a key or
// value to delete that is not there is no failure. All or nothing: the whole file is read
// before the store is touched, and then applied in one transaction, so a file that does not
// read or does not apply changes nothing. 8-bit text is UTF-8 when all of it is, else
// Windows-1252. Input that cannot be read again (a pipe) is kept in a temporary file on the way.
// True, or false with `problem` filled.
bool ImportRegFile(const Key& store, FILE* in, RegProblem& problem);

}  // namespace registry::regfile
