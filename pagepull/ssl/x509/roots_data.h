#pragma once

#include <cstdint>

// The bytes of roots/*.der, embedded by the build (see CMakeLists.txt).
extern const uint8_t kClass1Subject[97];
extern const uint8_t kClass2Subject[97];
extern const uint8_t kClass3Subject[97];
extern const uint8_t kClass4Subject[97];
extern const uint8_t kSecureServerSubject[97];
extern const uint8_t kClass3Certificate[565];
extern const uint8_t kClass4Certificate[565];
