#ifndef ORVIK_ARITH_STATS_H
#define ORVIK_ARITH_STATS_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Mean and variance of the 8-bit pixels of the recWidth x recHeight rectangle
 * at (xBegin, yBegin) of an image whose row stride is srcWidth bytes:
 * mean = (f32) sum / (f32) N and variance = (sumSq - mean * sum) / divisor in
 * single precision, the numerator one fused multiply-add, with N = recWidth *
 * recHeight and the sums exact. orvImageIntensityStats divides by N - 1 (a
 * single pixel gives NaN); _v2 by N - 1 (varianceEstimator 0) or N (1).
 * Null pointers, zero sizes, a rectangle past the end of the row and one
 * whose rows run past row 2^32 - 1 are reported in the log and nothing is written (_v2 returns 3); _v2 with
 * another estimator logs it and returns 3 without writing either result. */
ORVIK_API void orvImageIntensityStats(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin, uint32_t yBegin,
                                      uint32_t recWidth, uint32_t recHeight, float *mean, float *variance);
ORVIK_API orvStatus orvImageIntensityStats_v2(const uint8_t *src, uint32_t srcWidth, uint32_t xBegin,
                                              uint32_t yBegin, uint32_t recWidth, uint32_t recHeight, float *mean,
                                              float *variance, int32_t varianceEstimator);

/* Sum (modulo 2^32) and sum of squares of the width x height rectangle at
 * src, rows stride bytes apart (no checks). */
ORVIK_API void imgintensity_stats(const uint8_t *src, uint32_t stride, uint32_t width, uint32_t height,
                                  uint32_t *sum, uint64_t *sumSq);

ORVIK_EXTERN_C_END

#endif
