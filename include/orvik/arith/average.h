#ifndef ORVIK_ARITH_AVERAGE_H
#define ORVIK_ARITH_AVERAGE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Arithmetic mean of all elements: *avgValue = (float) sum / (float)
 * (srcWidth * srcHeight), the sum exact, the product an unsigned 32-bit
 * one, each conversion rounded to nearest and the division an IEEE single
 * division; the same on every path. srcStride in bytes, 0 meaning packed
 * rows; for s32 rows advance by srcStride / 4 elements. A zero width or
 * height is accepted and stores 0 / 0 (NaN). A null pointer or a stride
 * below the row size is reported and nothing is stored; so are the partial
 * sums of a large image when their memory cannot be had. */
ORVIK_API void orvAverageu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                            float *avgValue);
ORVIK_API void orvAverages32(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float *avgValue);
/* Plain C form of orvAverageu8: no checks, no stride default. */
ORVIK_API void orvAverageu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                             float *avgValue);

/* Scalar-unit sums. SumPixelsu8Z: the sum modulo 2^32; src and srcStride at
 * multiples of 8, width a multiple of 8 and at least 16. SumPixelss32Z: the
 * exact sum; src and srcStride (bytes) at multiples of 8, width even and at
 * least 2. height >= 1. */
ORVIK_API uint32_t SumPixelsu8Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride);
ORVIK_API int64_t SumPixelss32Z(const int32_t *src, uint32_t width, uint32_t height, uint32_t srcStride);

ORVIK_EXTERN_C_END

#endif
