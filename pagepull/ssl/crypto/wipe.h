#pragma once

#include <cstddef>

// Overwrites a secret with zeros in a way the compiler may not drop as a dead store.
void secureWipe(void* data, size_t length);

template <class T>
void secureWipeObject(T& object) {
    secureWipe(&object, sizeof object);
}
