#ifndef ORVIK_FEATURES_LBP_H
#define ORVIK_FEATURES_LBP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Neighbour tables of the generalised local binary patterns: for N = 1..8
 * neighbours, run N of glbpSinTab / glbpCosTab starts at glbpRunStartTab[N -
 * 1] and holds the Q15 sine and cosine of 2 pi k / N, k = 0..N - 1 (limited to
 * -32768..32767). */
ORVIK_API extern const uint16_t glbpRunStartTab[8];
ORVIK_API extern const int16_t glbpSinTab[36];
ORVIK_API extern const int16_t glbpCosTab[36];

/* Generalised local binary patterns: output pixel (i, j) describes source
 * pixel C at (row radius + i, column radius + j); bit k (k < neighbors) is
 * set when the sample of neighbour k on the circle of the given radius
 * (offsets -radius sin, radius cos in Q15, bilinear weights of 2^24 in all,
 * each truncated, plus 1020) is at least C: V = sum w p + 1020 >= C 2^24. The
 * output is (srcWidth - 2 radius) x (srcHeight - 2 radius); strides in bytes,
 * 0 means packed. Every path (the pool's bands from 40 rows, the caller's
 * thread below) gives orvGLBPu8C's bits; the bytes between the output rows
 * are not written. Returns 0, or 3 (reported, nothing written): srcWidth or
 * srcHeight not above 2 radius, radius 0, null pointers, strides below their
 * rows, neighbors 0 or above 8. */
ORVIK_API orvStatus orvGLBPu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              uint32_t radius, uint32_t neighbors, uint8_t *dst, uint32_t dstStride);
/* The same per pixel on the caller's thread (strides as given, no checks;
 * neighbors 1..8). Returns 0. */
ORVIK_API orvStatus orvGLBPu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint32_t radius, uint32_t neighbors, uint8_t *dst, uint32_t dstStride);

/* Row kernels: each adds bit k (1 << k) to the width bytes of dstRow whose
 * test holds, reading exactly the pixels the test names.
 *   NoInterpolation: sampleRow[x] >= centreRow[x];
 *   InterpolateX:    (sampleRow[x] weightA + sampleRow[x + 1] weightB) >> 16 >= centreRow[x];
 *   InterpolateY:    (upperRow[x] weightUpper + lowerRow[x] weightLower) >> 16 >= centreRow[x].
 * Weights up to 65536 each. */
ORVIK_API void RowGLBPNoInterpolation(const uint8_t *sampleRow, const uint8_t *centreRow, uint8_t *dstRow,
                                      uint32_t width, uint32_t k);
ORVIK_API void RowGLBPInterpolateX(const uint8_t *centreRow, const uint8_t *sampleRow, uint8_t *dstRow,
                                   uint32_t width, uint32_t weightA, uint32_t weightB, uint32_t k);
ORVIK_API void RowGLBPInterpolateY(const uint8_t *centreRow, const uint8_t *lowerRow, const uint8_t *upperRow,
                                   uint8_t *dstRow, uint32_t weightLower, uint32_t weightUpper, uint32_t width,
                                   uint32_t k);

ORVIK_EXTERN_C_END

#endif
