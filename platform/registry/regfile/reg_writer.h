#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

// .reg files as regedit writes them (version 5.00): UTF-16LE behind its byte order mark, CR LF
// line ends, a blank line after each key.
namespace registry::regfile {

// Why an export stopped: the errno code, and the key that could not be read (empty when
// writing failed).
struct ExportFailure {
    int code = 0;
    std::string key;
};

// Writes `key` and everything below it, subkeys in the store's order, under its full name in
// the file (`name`, "HKEY_LOCAL_MACHINE\Software\X"). Each value is "@" or the quoted name,
// "=", then "text" (REG_SZ), dword:xxxxxxxx (REG_DWORD), hex: (REG_BINARY) or hex(n): for
// every other type, its bytes as Windows holds them (strings in UTF-16LE); a REG_SZ that would
// not read back exactly from a quoted text is written as hex(1). Hex runs wrap as regedit
// wraps them: a line that passes 76 columns after a comma ends with "\" and goes on after two
// blanks. Returns 0, or the failure's code.
int ExportRegFile(const Key& key, std::string_view name, FILE* out, ExportFailure& failure);

}  // namespace registry::regfile
