#pragma once

#include <cstdint>
#include <string>

#include "pagepull/ssl/crypto/dh.h"

// The Diffie-Hellman group of the server role, kept in a file of two 32-bit little-endian
// lengths followed by the prime and the generator, big-endian.
struct DhParamsFile {
    uint8_t prime[kDhMaxLength];
    uint8_t generator[kDhMaxLength];
    DhParams params{prime, 0, generator, 0};
};

// Reads the group from path; when the file is missing or short, makes a new one (a 512-bit
// prime with a 475-bit subprime) from the platform's random source and writes it (mode 0600).
// 0 once params holds a group; a failure leaves it empty.
int loadDhParams(const std::string& path, DhParamsFile& file);
