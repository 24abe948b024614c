#pragma once

#include <cstdint>

#include "pagepull/ssl/byte_range.h"

// SSL 2.0 key material: MD5(master key, "0", challenge, connection ID), then the same with
// "1", "2", ... until `length` bytes (at most 160) are written. The client reads with the
// first key-size bytes and writes with the next.
constexpr uint32_t kSsl2MaxKeyMaterial = 160;

void deriveKeyMaterial2(ByteRange masterKey, ByteRange challenge, ByteRange connectionId,
                        uint8_t* out, uint32_t length);
