#ifndef ORVIK_ARITH_MULTIPLY_H
#define ORVIK_ARITH_MULTIPLY_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Scaled products. For every element p = src1 * src2 exactly; a scaleFactor
 * s >= 1 gives q = floor((p + 2^(s-1)) / 2^s) (halves go up), s <= 0 gives
 * q = p * 2^-s. Policy 0 wraps q to the destination type, policy 1
 * saturates it; orvElementMultiplyu8s16 with s >= 1 accepts every policy
 * (its quotient always fits). Returns 0; 3 on a bad argument (a stride
 * below the row size, a null pointer, an unknown policy); 5 when an image
 * whose pointer or stride is not a multiple of 8 must be staged through
 * scratch that cannot be had (refused by the heap, or staging beyond
 * 4 GiB - 1), with nothing written. orvElementMultiplys16 stages only from
 * 40 rows on (fewer rows run on the caller's thread without scratch), and
 * orvElementMultiplyu8 with a scale factor above 8 never stages. Zero width
 * or height returns 0 with nothing written. dst must not overlap the sources.
 * Strides in bytes; a 16-bit plane steps by its stride rounded down to even.
 * orvElementMultiplyu8 and orvElementMultiplyu8s16 take a zero stride as
 * packed rows (width bytes for a source, the row of width elements for dst),
 * at every image size; orvElementMultiplys16 takes its strides as given, so
 * a zero one is below the row size. */
ORVIK_API orvStatus orvElementMultiplyu8(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                         const uint8_t *src2, uint32_t src2Stride, int32_t scaleFactor,
                                         orvOverflowPolicy policy, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvElementMultiplyu8s16(const uint8_t *src1, uint32_t width, uint32_t height,
                                            uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride,
                                            int32_t scaleFactor, orvOverflowPolicy policy, int16_t *dst,
                                            uint32_t dstStride);
ORVIK_API orvStatus orvElementMultiplys16(const int16_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                          const int16_t *src2, uint32_t src2Stride, int32_t scaleFactor,
                                          orvOverflowPolicy policy, int16_t *dst, uint32_t dstStride);

/* dst = src1 * src2 exactly (u16), and the single-precision product (f32).
 * Zero strides take the packed row size; bad arguments are reported in the
 * log and nothing is written. */
ORVIK_API void orvElementMultiplyu8u16(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                       const uint8_t *src2, uint32_t src2Stride, uint16_t *dst, uint32_t dstStride);
ORVIK_API void orvElementMultiplyf32(const float *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                     const float *src2, uint32_t src2Stride, float *dst, uint32_t dstStride);

/* Reference forms: row by row, element by element, exactly height rows of
 * width elements; the scaled ones return 3 for a policy other than 0 or 1
 * before writing anything, else 0. */
ORVIK_API orvStatus orvElementMultiplyu8C(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                          const uint8_t *src2, uint32_t src2Stride, int32_t scaleFactor,
                                          orvOverflowPolicy policy, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvElementMultiplys16C(const int16_t *src1, uint32_t width, uint32_t height,
                                           uint32_t src1Stride, const int16_t *src2, uint32_t src2Stride,
                                           int32_t scaleFactor, orvOverflowPolicy policy, int16_t *dst,
                                           uint32_t dstStride);
ORVIK_API void orvElementMultiplyu8u16C(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                        const uint8_t *src2, uint32_t src2Stride, uint16_t *dst, uint32_t dstStride);
ORVIK_API void orvElementMultiplyf32C(const float *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                      const float *src2, uint32_t src2Stride, float *dst, uint32_t dstStride);

/* Scalar-unit kernels over height rows of width elements (row starts and
 * strides multiples of 8). The wrap kernels write q modulo the destination
 * type, the others q saturated to it; each is correct for every scale factor
 * (|scaleFactor| beyond 31 acts as 32). */
#define ORV_MULTIPLY_KERNEL(name, S, D)                                                                       \
    ORVIK_API void name(const S *src1, uint32_t width, uint32_t height, uint32_t src1Stride, const S *src2, \
                        uint32_t src2Stride, int8_t scaleFactor, D *dst, uint32_t dstStride)
ORV_MULTIPLY_KERNEL(elementMultiplyu8_wrap_asm, uint8_t, uint8_t);
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleDown_asm, uint8_t, uint8_t);
ORV_MULTIPLY_KERNEL(elementMultiplyu8_sat_scaleUp_asm, uint8_t, uint8_t);
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_wrap_asm, uint8_t, int16_t);
ORV_MULTIPLY_KERNEL(elementMultiplyu8s16_sat_scaleUp_asm, uint8_t, int16_t);
ORV_MULTIPLY_KERNEL(elementMultiplys16_wrap_asm, int16_t, int16_t);
ORV_MULTIPLY_KERNEL(elementMultiplys16_sat_asm, int16_t, int16_t);
#undef ORV_MULTIPLY_KERNEL

/* Row kernels: dst[x] = src1[x] * src2[x] for x < width, exactly width
 * elements written. The WMU form takes vector-aligned rows (the stride is
 * not read) and is driven by the unaligned-row driver. */
ORVIK_API void RowElementMultiplyu8u16_asm(const uint8_t *src1, uint32_t width, const uint8_t *src2, uint16_t *dst);
ORVIK_API void RowElementMultiplyu8u16_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                               uint32_t src1Stride, uint16_t *dst, uint32_t VLEN);
ORVIK_API void RowElementMultiplyf32_asm(const float *src1, uint32_t width, const float *src2, float *dst);

ORVIK_EXTERN_C_END

#endif
