// Sums of absolute differences of an 8x8 patch: the row kernels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// dst[x] = Σ |patch[8r + c] − src[r·srcStride + x + c]| over r, c < 8, for
// the n windows x < n of one window row (src at its first window; patch
// packed). Vector kernel and C form.
void sadRow8x8(const uint8_t* src, size_t srcStride, const uint8_t* patch, uint16_t* dst, size_t n);
void sadRow8x8C(const uint8_t* src, size_t srcStride, const uint8_t* patch, size_t patchStride, uint16_t* dst,
                size_t n);

}  // namespace orv
