#ifndef ORVIK_FILTER_BILATERAL_H
#define ORVIK_FILTER_BILATERAL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Bilateral filters of 8-bit images over the disc of radius r = 2, 3, 4
 * (5x5, 7x7, 9x9: the 13, 29 or 49 positions with dx^2 + dy^2 <= r^2).
 * Each output is a weighted mean of the disc's pixels, a weight being
 * (range[|p - c|] * spatial[k]) >> 16 of 16-bit tables: the defaults for
 * sigmaColor 50 and sigmaSpace 1, 1.5, 2 (compared exactly), else tables
 * computed from the sigmas. Pixels within r of the edge use the exact
 * division (num + den / 2) / den, positions outside counting as pixels of
 * 0; the others a fixed-point reciprocal of den (5x5, 7x7) or a float one
 * with the centre weighing 65534 (9x9), which can differ by one. Sizes of
 * at least 2r + 1; strides in bytes, 0 meaning packed rows; source and
 * destination may share memory. The _v2 forms return 3 after a failed check
 * (sigmas included: they must be positive and finite; one whose square
 * underflows weighs every distance but 0 nothing), 5 when a copy of a
 * source that shares memory with the destination cannot be had, else 0.
 * The forms without _v2 log and write nothing wherever _v2 would return 3
 * or 5; no other memory is needed. */
ORVIK_API void orvBilateralFilter5x5u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBilateralFilter7x7u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBilateralFilter9x9u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvBilateralFilter5x5u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace);
ORVIK_API orvStatus orvBilateralFilter7x7u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace);
ORVIK_API orvStatus orvBilateralFilter9x9u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                               float sigmaColor, float sigmaSpace);

/* Interior kernels (pixels whose disc lies inside the rows and columns
 * given; any alignment):
 *   BilateralFilter5x5 / 7x7: nRowsIn - 2r output rows of width - 2r pixels
 *     from src (the top row of the first window, column 0) into dst (column
 *     r of the first output row); spatialTable in disc order, of which one
 *     entry per distance is read (the first of the disc at it).
 *   BilateralFilter9x9: count pixels of one row from src (the disc's top
 *     pixel of the first) into dst; the centre weighs 65534, the other 48
 *     taps are walked as 24 pairs (pairOffsets: the byte distance to the
 *     pair's second tap, then the step to the next pair's first tap;
 *     pairWeights: the spatial weight of each tap). */
ORVIK_API void BilateralFilter5x5(const uint8_t *src, uint32_t width, uint32_t nRowsIn, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstStride, const uint16_t *colourTable,
                                  const uint16_t *spatialTable);
ORVIK_API void BilateralFilter7x7(const uint8_t *src, uint32_t width, uint32_t nRowsIn, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstStride, const uint16_t *colourTable,
                                  const uint16_t *spatialTable);
ORVIK_API void BilateralFilter9x9(const uint8_t *src, uint8_t *dst, const uint16_t *colourTable, uint32_t srcStride,
                                  const uint32_t *pairWeights, const int32_t *pairOffsets, uint32_t count);

/* Recursive bilateral filter: first-order recursions along every row both
 * ways (averaged), then along every column both ways (averaged), the
 * feedback alpha * range[|difference of the two source pixels|] with
 * range[d] = fastexp(-d / (255 sigmaColor)) and alpha = fastexp(-1.4142 /
 * (size * sigmaSpace)) (the row passes from the width, the column passes
 * from the height). Returns 3 for a bad argument or a sigma not above 0,
 * 5 when the work buffer cannot be had, else 0. A source whose pointer or
 * stride is not a multiple of 8 takes the reference (which can differ by
 * one in a few pixels); source and destination may share memory. */
ORVIK_API orvStatus orvBilateralFilterRecursiveu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                                  float sigmaColor, float sigmaSpace);
/* The reference: prev * a + (1 - a) * p with one fused multiply-add, the
 * output V + 0.5 truncated. Returns 0, 3 for null pointers, zero sizes or
 * strides below the width, 5 when a buffer cannot be had. */
ORVIK_API orvStatus orvBilateralFilterRecursiveu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                                   float sigmaColor, float sigmaSpace);
/* Kernels of the recursive filter: out = p + a * (prev - p) with one fused
 * multiply-add.
 *   horiz: the causal pass of one row into a float row.
 *   horiz_rev: the anti-causal pass from the row's last pixel and float
 *     element, each float becoming 0.5 out + 0.5 q.
 *   vert_top: row y of V from row y - 1 of V, row y of H and source rows
 *     y - 1, y.
 *   vert_bot_1: dst = 0.5 (v + h) rounded to nearest (ties to even).
 *   vert_bot_2: row y of U from row y + 1 of U, row y of H and source rows
 *     y + 1, y; dst = 0.5 (v + u) rounded to nearest. */
ORVIK_API void BilateralRecursive_horiz_asm(const uint8_t *srcRow, const float *table, float *outRow, float alpha,
                                            uint32_t width);
ORVIK_API void BilateralRecursive_horiz_asm_rev(const uint8_t *srcLast, const float *table, float *outLast,
                                                float alpha, uint32_t width);
ORVIK_API void BilateralRecursive_vert_top_asm(const uint8_t *srcPrevRow, const uint8_t *srcRow, const float *hRow,
                                               const float *vPrevRow, float *vRow, const float *table, float alpha,
                                               uint32_t width);
ORVIK_API void BilateralRecursive_vert_bot_asm_1(const float *vRow, const float *hRow, uint8_t *dstRow,
                                                 uint32_t width);
ORVIK_API void BilateralRecursive_vert_bot_asm_2(const uint8_t *srcNextRow, const uint8_t *srcRow, const float *hRow,
                                                 const float *uPrevRow, float *uRow, const float *table,
                                                 const float *vRow, uint8_t *dstRow, float alpha, uint32_t width);

ORVIK_EXTERN_C_END

#endif
