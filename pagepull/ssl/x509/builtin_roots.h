#pragma once

#include <span>

#include "pagepull/ssl/byte_range.h"

// The root certification authorities compiled into the program, in their fixed order. Only
// some have a stored certificate; the others are known by name alone.
struct BuiltInRoot {
    ByteRange subject;      // DER Name, header included
    ByteRange certificate;  // empty when only the name is known
};

std::span<const BuiltInRoot> builtInRoots();

// The roots trusted unless configured otherwise: those whose certificate is stored.
inline bool trustedByDefault(const BuiltInRoot& root) {
    return root.certificate.length > 0;
}
