#ifndef ORVIK_ARITH_MAGPHASE_H
#define ORVIK_ARITH_MAGPHASE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Length and direction of the vectors (src1, src2) of two s16 planes.
 * Magnitude: about sqrt(src1^2 + src2^2) (an inverse square root estimate
 * with two Newton steps, rounded to nearest), at most 32767. Phase: the angle
 * from the src1 axis toward the src2 axis in units of 1/256 turn (0 along
 * +src1, 64 along +src2), rounded and taken modulo 256. Zero strides take the
 * packed row size. Returns 3 on a bad argument, 5 when staging memory is
 * refused (nothing written either way), else 0. */
ORVIK_API orvStatus orvMagnitudes16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                    const int16_t *src2, uint32_t src2Stride, int16_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvPhases16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const int16_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);

/* Row kernels over height rows of width elements (strides in bytes); exactly
 * the row elements are read and written. */
ORVIK_API void Magnitudes16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                            const int16_t *src2, uint32_t src2Stride, int16_t *dst, uint32_t dstStride);
ORVIK_API void Phases16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                        const int16_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
