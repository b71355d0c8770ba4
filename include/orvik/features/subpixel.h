#ifndef ORVIK_FEATURES_SUBPIXEL_H
#define ORVIK_FEATURES_SUBPIXEL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Sub-pixel refinement of nCorners integer corners (u32 pairs) into f32
 * pairs: a (2 bw + 1) x (2 bh + 1) window around the estimate, sampled
 * bilinearly (edges replicated), central differences without the 1/2,
 * weights exp(-i^2 / b^2) in x and y, the 2x2 least-squares step of the
 * gradient lines, until maxIterations steps or the estimate lies within
 * stopCriteria of the start; a corner that ends more than bw (bh) from its
 * start is reported at the start. nCorners 0 returns 0 at once. Returns 3
 * (blockWidth + 4 > width, a stride (0: width) below the width, null
 * pointers, zero sizes or iterations, stopCriteria not above 0,
 * blockHeight + 4 > height), 5 (working memory), else 0. */
ORVIK_API int orvCornerRefineSubPixu8(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint32_t blockWidth, uint32_t blockHeight, uint32_t maxIterations,
                                      float stopCriteria, const uint32_t *xyInitial, uint32_t nCorners,
                                      float *xyOut);
/* Rows of a bilinear patch from the top-left source pixel: W samples of each
 * of the H rows, out = prev + t with prev = (1 - a) col(x) first, t = a
 * col(x + 1), then prev = t (1 - a) / a; col(x) = (1 - b) p(x, y) + b p(x,
 * y + 1). Reads W + 1 bytes of H + 1 rows. dst rows are W floats apart. */
ORVIK_API void getRectSubPix_float_asm(const uint8_t *src, uint32_t stride, float *dst, uint32_t W, uint32_t H,
                                       float a, float oneMinusB, float b, float aOneMinusB, float ab,
                                       float oneMinusAOverA);
/* dst[x] = src[x] k0 + src[x + 2] k2 + src[x + 1] k1 (fused in that order),
 * x < n, for m rows (strides in bytes). */
ORVIK_API void sepConvKernel3X_asm(const float *src, uint32_t srcStride, uint32_t n, uint32_t m, float *dst,
                                   const float *k, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
