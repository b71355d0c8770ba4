// Block dot products and matrix products: the kernels and C forms.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orv {

// Columns of one packed panel of the second matrix.
inline constexpr size_t kPanelCols = 16;

// f32: rows k < K of src2 (N2 columns, rows strideBytes apart) as panels of
// 16 columns, each K rows of 16 floats, the columns past N2 zero.
void packPanelsF32(const float* src2, size_t K, size_t N2, size_t strideBytes, float* panels);
// s8: the same panels of pairs of rows, ⌈K/2⌉ rows of 16 (b[2i][j], b[2i+1][j])
// 16-bit pairs, a missing last row zero.
void packPanelsS8(const int8_t* src2, size_t K, size_t N2, size_t strideBytes, int16_t* panels);

// Rows of the product: d[r][j] = a[r] · column j over K, for n rows (at most
// 3 for f32, 4 for s8). f32: pairs selects the two-chain order (rows 8-byte
// aligned, K >= 2), else one chain; both fused, as the vector dot product.
void productRowsF32(const float* const* a, float* const* d, size_t n, bool pairs, const float* panels, size_t K,
                    size_t N2);
void productRowsS8(const int8_t* const* a, int32_t* const* d, size_t n, const int16_t* panels, size_t K, size_t N2);

// The f32 block sums in their three orders (aligned, unaligned, generic),
// compiled per target; strides in bytes.
float blockF32Aligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb);
float blockF32Unaligned(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb);
float blockF32Generic(const float* a, const float* b, size_t w, size_t h, size_t sa, size_t sb);

}  // namespace orv
