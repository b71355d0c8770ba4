#ifndef ORVIK_ARITH_DEPTH_H
#define ORVIK_ARITH_DEPTH_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = min(src << shift, 32767); shift 0..8. Strides in bytes (0: packed).
 * Returns 3 on bad arguments, 5 when staging memory is refused, else 0. */
ORVIK_API orvStatus orvConvertDepthu8s16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         uint32_t shift, int16_t *dst, uint32_t dstStride);

/* t = src >> shift (arithmetic); policy 0: dst = the low 8 bits of t,
 * policy 1: dst = clamp(t, 0, 255). Below 128 × 20 the shift is 0..8 and the
 * policy 0 or 1; from 128 × 20 on the shift may be up to 15 and every policy
 * other than 0 saturates. Returns 3 on bad arguments, 5 when staging memory
 * is refused, else 0. */
ORVIK_API orvStatus orvConvertDepths16u8(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         uint32_t shift, orvOverflowPolicy policy, uint8_t *dst, uint32_t dstStride);

/* dst = lut[src] through a 256-entry table. Returns 3 on bad arguments,
 * else 0. */
ORVIK_API orvStatus orvTableLookupu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     const uint8_t *lut, uint8_t *dst, uint32_t dstStride);

/* The plain loop of the lookup; checks nothing, returns 0. */
ORVIK_API orvStatus orvTableLookupu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      const uint8_t *lut, uint8_t *dst, uint32_t dstStride);

/* Kernels over height rows of width elements, strides in bytes. The depth
 * kernels take pointers and strides that are multiples of 8 and shift 0..8;
 * TableLookup takes rows and a table at any address and any width (note the
 * table after the destination). */
ORVIK_API void ConvertDepthu8s16(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, int16_t *dst,
                                 uint32_t dstStride, uint32_t shift);
ORVIK_API void ConvertDepths16u8_sat(const int16_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstStride, uint32_t shift);
ORVIK_API void ConvertDepths16u8_wrap(const int16_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                      uint8_t *dst, uint32_t dstStride, uint32_t shift);
ORVIK_API void TableLookup(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                           const uint8_t *lut, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
