#pragma once

#include "pagepull/ssl/crypto/bignum.h"
#include "pagepull/ssl/crypto/random.h"

// Finds a probable prime p in [low, high] with p = 1 mod step, starting from a random point
// and walking up in steps. cryptoDataError when the walk leaves the range.
int generatePrime(BigDigit* prime, const BigDigit* low, const BigDigit* high, const BigDigit* step,
                  int digits, RandomGenerator& generator);

// Not divisible by 3, 5, 7 or 11 (unless one of them) and 2^n mod n = 2.
bool isProbablePrime(const BigDigit* n, int digits);
