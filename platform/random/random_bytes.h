#pragma once

#include <cstddef>

namespace quartet {

// Fills `size` bytes from the kernel's cryptographic random source (getrandom(2)), waiting
// until it is seeded. Returns false, with errno set, when the source fails.
bool RandomBytes(void* buffer, size_t size);

}  // namespace quartet
