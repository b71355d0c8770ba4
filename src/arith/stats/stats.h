// Intensity statistics: the sum kernel that the line integrals share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orvik/arith/stats.h"

namespace orv {

// Exact sum and sum of squares of `rows` rows of `width` pixels, rows
// `stride` bytes apart, with the host's vectors (any alignment).
void sumRows(const uint8_t* src, size_t stride, uint32_t width, uint32_t rows, uint64_t* sum, uint64_t* sumSq);

}  // namespace orv
