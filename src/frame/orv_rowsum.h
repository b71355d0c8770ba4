// Exact sums of 8-bit rows with the host's vectors, any alignment: the
// image average, the intensity statistics and the line integrals share them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Sum of `rows` rows of `width` bytes, rows `stride` bytes apart.
uint64_t sumRowsu8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows);
// The same sum and the sum of the squares.
void sumSqRowsu8(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq);

}  // namespace orv
