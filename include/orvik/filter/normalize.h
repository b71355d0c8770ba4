#ifndef ORVIK_FILTER_NORMALIZE_H
#define ORVIK_FILTER_NORMALIZE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Local box normalisation: each pixel less the mean of the patchWidth x
 * patchHeight box around it (rows y - patchHeight/2 .. y + patchHeight - 1 -
 * patchHeight/2 and the same for columns, clipped to the image, n pixels)
 * and, with useStdDev, divided by the box's standard deviation (unbiased,
 * over n - 1). Box sums come from integral images and cover the whole
 * clipped box. The 8-bit form writes signed bytes clamped to -128..127;
 * the float form floats. A box of one pixel or of no variance gives 0 in
 * the deviation mode. Images not larger than the patch in both directions
 * take the reference. Strides in bytes, 0 meaning packed rows. Returns 0, 3
 * for a bad argument (null pointers, zero sizes or patch sizes, strides
 * below the row), 5 when the integrals cannot be had. */
ORVIK_API orvStatus orvNormalizeLocalBoxu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                           uint32_t useStdDev, int8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvNormalizeLocalBoxf32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                            uint32_t useStdDev, float *dst, uint32_t dstStride);
/* The references: the mean as colInv * (rowInv * S) in float, floor(p + 0.5
 * - mean) (8-bit); the deviation through fastInvSqrtf32. Same statuses. */
ORVIK_API orvStatus orvNormalizeLocalBoxu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                            uint32_t useStdDev, int8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvNormalizeLocalBoxf32C(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint32_t patchWidth, uint32_t patchHeight,
                                             uint32_t useStdDev, float *dst, uint32_t dstStride);

/* Kernels over integral planes with a zero first row and column (entry
 * (r + 1, c + 1) the sum over rows 0..r and columns 0..c): top points at
 * the entry of the box's first row and first column, bottom at the entry
 * one row below the box's last row, same column; the box sum is
 * S = bottom[x + k] - top[x + k] + top[x] - bottom[x] with k the box's
 * width (patchWidth for the row kernels). Row kernels take count pixels
 * along a row, column kernels count pixels down a column (integral
 * pointers advance intgrlStride elements, src and dst their strides in
 * bytes per pixel).
 *   u8 mean: dst = clamp(src - ((S * inv + 2^31) >> 32)), inv = 2^32 / n.
 *   u8 deviation: mean = S * invN, var = (S2 - S * mean) * invNm1, dst =
 *     clamp(nearest((src - mean) * fastInvSqrtf32(var))), 0 for var <= 0.
 *   f32 mean: dst = src - S * inv.
 *   f32 deviation: m = S * invN, e = S2 - S * m, dst = (src - m) *
 *     (fastInvSqrtf32(e * (n - 1)) * (n - 1)), 0 for e <= 0 or n <= 1.
 *   orvIntegratePatchf32_firstrow_asm / _row_asm: running float sums of a
 *     row and of its squares (one fused multiply-add each), added to the
 *     previous integral rows for the second. */
ORVIK_API void NormalizeLocalBoxu8_middle_row_asm(const uint32_t *top, const uint32_t *bottom, const uint8_t *src,
                                                  int8_t *dst, uint32_t count, uint32_t patchWidth, uint32_t inv);
ORVIK_API void NormalizeLocalBoxu8_border_col_asm(const uint32_t *top, const uint32_t *bottom, uint32_t count,
                                                  uint32_t k, const uint8_t *src, int8_t *dst, uint32_t inv,
                                                  uint32_t srcStride, uint32_t dstStride, uint32_t intgrlStride);
ORVIK_API void NormalizeLocalBoxu8_middle_row_useStdDev_asm(const uint32_t *top, const uint32_t *bottom,
                                                            const uint64_t *topSq, const uint64_t *bottomSq,
                                                            const uint8_t *src, int8_t *dst, uint32_t count,
                                                            uint32_t patchWidth, float invN, float invNm1);
ORVIK_API void NormalizeLocalBoxf32_middle_row_asm(const float *top, const float *bottom, const float *src, float *dst,
                                                   uint32_t count, uint32_t patchWidth, float inv);
ORVIK_API void NormalizeLocalBoxf32_border_col_asm(const float *top, const float *bottom, uint32_t count, uint32_t k,
                                                   const float *src, float *dst, float inv, uint32_t srcStride,
                                                   uint32_t dstStride, uint32_t intgrlStride);
ORVIK_API void NormalizeLocalBoxf32_useStdDev_middle_row_asm(const float *top, const float *bottom, const float *topSq,
                                                             const float *bottomSq, const float *src, float *dst,
                                                             uint32_t count, uint32_t patchWidth, float invN, float n);
ORVIK_API void orvIntegratePatchf32_firstrow_asm(const float *src, float *intgrlRow, float *intgrlSqRow,
                                                 uint32_t count);
ORVIK_API void orvIntegratePatchf32_row_asm(const float *src, const float *prevIntgrlRow, const float *prevIntgrlSqRow,
                                            float *intgrlRow, float *intgrlSqRow, uint32_t count);

ORVIK_EXTERN_C_END

#endif
