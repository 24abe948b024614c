#pragma once

#include <cstddef>
#include <cstdint>

#include "pagepull/ssl/crypto/random.h"

// PKCS #1 v1.5 encryption blocks: 00, type, padding, 00, data. Type 1 pads with 0xFF (private
// key operations), type 2 with non-zero random bytes (public key encryption).
constexpr uint8_t kPkcs1Private = 1;
constexpr uint8_t kPkcs1Public = 2;

// Builds the k-byte block; generator is used for type 2 only.
int pkcs1Pad(uint8_t* block, size_t k, const uint8_t* data, size_t length, uint8_t type,
             RandomGenerator* generator);
// Checks the k-byte block and copies out the data after the separator.
int pkcs1Open(uint8_t* data, size_t* length, const uint8_t* block, size_t k, uint8_t type);
