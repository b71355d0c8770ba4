// Bit counts: the vector bulk of a byte run.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Adds the set bits of the whole host vectors at the start of [p, p + n) to
// *sum and returns the bytes counted.
size_t countBitsVectors(const uint8_t* p, size_t n, uint64_t* sum);
// Set bits of `words` 8-byte words.
uint64_t countBitWords(const uint8_t* p, size_t words);

}  // namespace orv
