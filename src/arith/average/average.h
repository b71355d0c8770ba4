// Image average: the exact sums every path uses and the stored value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orv_rowsum.h"
#include "orvik/arith/average.h"

namespace orv {

// Exact sum of `rows` rows of `width` s32 elements, rows rowStep bytes apart,
// with the host's vectors; any alignment (average_hwy.cpp). The 8-bit sum is
// the frame's sumRowsu8.
int64_t sumRowss32(const int32_t* src, uint32_t width, uint32_t rows, size_t rowStep);

// The stored value: the sum and the element count (a 32-bit product), each
// rounded to float once, then one float division.
inline float average(int64_t sum, uint32_t width, uint32_t height) { return float(sum) / float(width * height); }

}  // namespace orv
