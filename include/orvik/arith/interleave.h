#ifndef ORVIK_ARITH_INTERLEAVE_H
#define ORVIK_ARITH_INTERLEAVE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Two-channel 8-bit images: an interleaved image holds width pixel pairs
 * per row (channel 0 at the even byte, channel 1 at the odd byte); a plane
 * holds width bytes per row. Strides in bytes; 0 means packed rows (2 * width
 * for the interleaved image, width for a plane). Exactly the row bytes are
 * written. The functions check one thing: an interleaved row of 2 * width
 * bytes must fit 32 bits; a wider call is reported through orv_err_printf
 * with the function's name and writes nothing. The kernels check nothing. */

/* Merges two planes into one interleaved image, on the caller's thread. */
ORVIK_API void orvInterleaveu8(const uint8_t *src0, const uint8_t *src1, uint32_t width, uint32_t height,
                               uint32_t src0Stride, uint32_t src1Stride, uint8_t *dst, uint32_t dstStride);
/* Splits one interleaved image into two planes. */
ORVIK_API void orvDeinterleaveu8(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                 uint8_t *dst0, uint32_t dst0Stride, uint8_t *dst1, uint32_t dst1Stride);

/* Plain C forms. orvInterleaveu8C takes the strides as given (no defaults);
 * orvDeinterleaveu8C applies the defaults itself. */
ORVIK_API void orvInterleaveu8C(const uint8_t *src0, const uint8_t *src1, uint32_t width, uint32_t height,
                                uint32_t src0Stride, uint32_t src1Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvDeinterleaveu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t *dst0, uint32_t dst0Stride, uint8_t *dst1, uint32_t dst1Stride);

/* Kernels. Interleaveu8C: height rows; sources at multiples of 4,
 * destination rows at multiples of 8. Interleaveu8_wmu: the same for every
 * pointer and stride at a multiple of 128 and a held vector context of vlen
 * bytes. Deinterleaveu8: one row of n >= 4 pairs, source at a multiple of 8,
 * planes at multiples of 4. Deinterleaveu8_wmu: one row of n pairs, n a
 * multiple of 128, under a held vector context. */
ORVIK_API void Interleaveu8C(const uint8_t *src0, const uint8_t *src1, uint32_t width, uint32_t height,
                             uint32_t src0Stride, uint32_t src1Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void Interleaveu8_wmu(const uint8_t *src0, const uint8_t *src1, uint32_t width, uint32_t height,
                                uint32_t src0Stride, uint32_t src1Stride, uint8_t *dst, uint32_t dstStride,
                                uint32_t vlen);
ORVIK_API void Deinterleaveu8(const uint8_t *src, uint32_t n, uint8_t *dst0, uint8_t *dst1);
ORVIK_API void Deinterleaveu8_wmu(const uint8_t *src, uint32_t n, uint8_t *dst0, uint8_t *dst1);

ORVIK_EXTERN_C_END

#endif
