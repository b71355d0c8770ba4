// Image average: the exact sums every path uses and the stored value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/average.h"

namespace orv {

// Exact sums of `rows` rows of `width` elements, rows rowStep bytes apart,
// with the host's vectors; any alignment (average_hwy.cpp).
int64_t sumRowsu8(const uint8_t* src, uint32_t width, uint32_t rows, size_t rowStep);
int64_t sumRowss32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep);

// The stored value: the sum and the element count (a 32-bit product), each
// rounded to float once, then one float division.
inline float average(int64_t sum, uint32_t width, uint32_t height) { return float(sum) / float(width * height); }

}  // namespace orv
