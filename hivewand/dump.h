#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

// Writes the key `relative` below `base` (the base key itself when empty) and everything
// below it as dump text: key lines "[path:class]" and value lines "name=value text". Returns 0
// or the error that ended the dump (already reported).
int DumpKey(const registry::Key& base, const std::string& relative, FILE* out);

// Reads dump text from `in` and recreates its keys and values below `basePath` of `root`.
// Returns 0, 3 when a key could not be created, or 16 when the input failed or a value line
// outgrew kMaxValueText (already reported; what was read before stays stored). Other text it
// cannot make sense of becomes whatever the value texts make of it.
int ReadDump(const registry::Key& root, std::string_view basePath, FILE* in);
