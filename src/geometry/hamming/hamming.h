// Hamming distances: the vector bulk and the C form.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Set bits of a[i] ^ b[i] over the whole host vectors at the start of n
// bytes; returns the bytes counted (a multiple of the vector size) and adds
// the count to *sum.
size_t hammingVectors(const uint8_t* a, const uint8_t* b, size_t n, uint64_t* sum);
// Four at once: sums[k] += the distance of a and b[k] over n bytes, n a
// multiple of 32.
void hammingVectors4(const uint8_t* a, const uint8_t* const* b, size_t n, uint32_t* sums);

// Byte by byte through the bit-count table.
uint32_t hammingTable(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace orv
