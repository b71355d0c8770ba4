#ifndef ORVIK_ARITH_ACCUMULATE_H
#define ORVIK_ARITH_ACCUMULATE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = clamp((A·src1 + B·src2 + 128) >> 8, 0, 255), A and B the weights in
 * 8.8 fixed point (w × 256 rounded half away from zero, kept to 16 bits).
 * Strides in bytes, 0 meaning width. Returns 3 on bad arguments, else 0. */
ORVIK_API orvStatus orvAddWeightedu8(const uint8_t *src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                     const uint8_t *src2, uint32_t src2Stride, float alpha, float beta, uint8_t *dst,
                                     uint32_t dstStride);

/* dst = min(src2 + v, 65535) with v = round(src1² / 2^scaleFactor) for
 * scaleFactor > 0 (halves upward) and v = src1² × 2^-scaleFactor for
 * scaleFactor <= 0. Strides in bytes: src1 0 meaning width, src2 and dst 0
 * meaning 2 × width; u16 rows advance by the stride rounded down to even.
 * Returns 3 on bad arguments, else 0. */
ORVIK_API orvStatus orvAddSquaredu8u16(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                       const uint16_t *src2, uint32_t src2Stride, int32_t scaleFactor, uint16_t *dst,
                                       uint32_t dstStride);

/* Row kernels. AddWeightedu8_asm: width >= 8; writes the first width rounded
 * down to a multiple of 4 elements with the weights' low 16 bits (sources at
 * multiples of 4). RowAddSquaredu8u16SRight / SLeft: one row of width
 * elements, the shift's low 8 bits as an unsigned right (rounded) or left
 * shift of the square; sources and destination at multiples of 8. */
ORVIK_API void AddWeightedu8_asm(const uint8_t *src1, const uint8_t *src2, uint8_t *dst, uint32_t width, int32_t A,
                                 int32_t B);
ORVIK_API void RowAddSquaredu8u16SRight(const uint8_t *src1, const uint16_t *src2, uint16_t *dst, int32_t shift,
                                        uint32_t width);
ORVIK_API void RowAddSquaredu8u16SLeft(const uint8_t *src1, const uint16_t *src2, uint16_t *dst, int32_t shift,
                                       uint32_t width);

ORVIK_EXTERN_C_END

#endif
