#ifndef ORVIK_ARITH_SCALAR_H
#define ORVIK_ARITH_SCALAR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = src (op) scalar element by element; source and destination have
 * their own strides in bytes (0: packed rows). Return 0, or 3 on a bad
 * argument (nothing is written then). */

/* src + scalar, clamped to [-32768, 32767]. */
ORVIK_API orvStatus orvAddScalars16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    int16_t scalar, int16_t *dst, uint32_t dstStride);
/* src + scalar and src * scalar, IEEE single precision. */
ORVIK_API orvStatus orvAddScalarf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    float scalar, float *dst, uint32_t dstStride);
ORVIK_API orvStatus orvMultiplyScalarf32(const float *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, float scalar, float *dst, uint32_t dstStride);
/* p = src * scalar; shift k > 0: (p + 2^(k-1)) >> k (halves round up);
 * k <= 0: p << -k in 32-bit arithmetic; then clamped to [-32768, 32767].
 * Shifts of 32 or more either way give 0. Returns 1 when the worker pool
 * refused a job (the result is still complete). */
ORVIK_API orvStatus orvMultiplyScalars16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, int8_t scalar, int8_t shift, int16_t *dst,
                                         uint32_t dstStride);

/* Vector row kernel: rowLen bytes of s16, saturating addition of the low 16
 * bits of scalar; stride is not read. */
ORVIK_API void addScalars16ZAligned_wmu_asm(const int16_t *src, int32_t scalar, uint32_t rowLen, uint32_t stride,
                                            int16_t *dst, uint32_t vlen);
/* Vector row kernel of orvMultiplyScalars16's formula (factor: the low 16
 * bits of scalar): vectors whole vectors of the calling thread's WMU context
 * (128 bytes when it holds none), then remainingBytes bytes. */
ORVIK_API void multiplyscalars16_asm_wmu(const int16_t *src, uint32_t vectors, uint32_t remainingBytes, int16_t *dst,
                                         int32_t scalar, int32_t shift);

/* Scalar-unit row kernels: groups of 8 (s16 add) or 4 elements, then
 * remainder single elements; pointers multiples of 8. */
ORVIK_API void addscalars16_asm(const int16_t *src, uint32_t groups, uint32_t remainder, int16_t *dst,
                                int32_t scalar);
ORVIK_API void addscalarf32_asm(const float *src, uint32_t groups, uint32_t remainder, float *dst, float scalar);
ORVIK_API void multiplyscalarf32_asm(const float *src, uint32_t groups, uint32_t remainder, float *dst,
                                     float scalar);
ORVIK_API void multiplyscalars16_asm(const int16_t *src, uint32_t groups, uint32_t remainder, int16_t *dst,
                                     int32_t scalar, int32_t shift);

ORVIK_EXTERN_C_END

#endif
