#ifndef ORVIK_ARITH_BITWISE_H
#define ORVIK_ARITH_BITWISE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Element-wise logic on u8 images; strides in bytes, 0 meaning packed rows.
 * Return 3 on bad arguments (nothing written), else 0. */
ORVIK_API orvStatus orvBitwiseAndu8(const uint8_t *src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvBitwiseXoru8(const uint8_t *src1, uint32_t srcWidth, uint32_t srcHeight, uint32_t src1Stride,
                                    const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvBitwiseNotu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstStride);

/* dst = src1 | src2; one stride serves both sources. With a mask (a u8 plane
 * of the image's size) an element whose mask byte is 0 is set to 0. The mask
 * stride is checked (0 -> width, >= width) even when mask is null. Bad
 * arguments are reported in the log and nothing is written. s32: source and
 * destination strides in bytes, multiples of 4 (used in whole elements). */
ORVIK_API void orvBitwiseOru8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, uint8_t *dst, uint32_t dstStride, const uint8_t *mask,
                              uint32_t maskStride);
ORVIK_API void orvBitwiseOrs32(const int32_t *src1, const int32_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int32_t *dst, uint32_t dstStride, const uint8_t *mask,
                               uint32_t maskStride);

/* Reference forms: row by row, element by element; strides in bytes. */
ORVIK_API void orvBitwiseAndu8C(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBitwiseXoru8C(const uint8_t *src1, uint32_t width, uint32_t height, uint32_t src1Stride,
                                const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBitwiseNotu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBitwiseOru8C(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t *dst, uint32_t dstStride, const uint8_t *mask,
                               uint32_t maskStride);
ORVIK_API void orvBitwiseOrs32C(const int32_t *src1, const int32_t *src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int32_t *dst, uint32_t dstStride, const uint8_t *mask,
                                uint32_t maskStride);

/* Vector row kernels: one row of width bytes; exactly width bytes of each
 * source are read and written; vlen is the vector length of the held
 * context. Not reads only its first source. The masked kernels take the
 * mask row in place of the stride, one mask byte per element: width bytes
 * for u8, width / 4 for s32 (width in bytes, a multiple of 4). */
ORVIK_API void BitwiseAndu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void BitwiseXoru8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                            uint32_t src1Stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void BitwiseNotu8ZAligned_wmu_asm(const uint8_t *src, const uint8_t *srcAgain, uint32_t width,
                                            uint32_t srcStride, uint8_t *dst, uint32_t vlen);
ORVIK_API void BitwiseOru8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void BitwiseOru8withMaskZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                                   const uint8_t *mask, uint8_t *dst, uint32_t vlen);
ORVIK_API void BitwiseOrs32withMaskZAligned_wmu_asm(const int32_t *src1, const int32_t *src2, uint32_t width,
                                                    const uint8_t *mask, int32_t *dst, uint32_t vlen);

/* Scalar-unit block kernels: rows of width elements; strides in bytes.
 * BitWiseAnd, BitWiseXor and BitWiseNot take pointers, strides and width at
 * multiples of 8. The NoMask kernels return without writing unless src1,
 * src2, dst and both strides are multiples of 8. BitwiseOru8ZMaskAligned
 * takes every pointer and stride at multiples of 8; BitwiseOrs32ZMaskAligned
 * the sources, destination and their strides (the mask at any alignment). */
ORVIK_API void BitWiseAnd(const uint8_t *src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void BitWiseXor(const uint8_t *src1, uint32_t width, uint32_t rows, uint32_t src1Stride,
                          const uint8_t *src2, uint32_t src2Stride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void BitWiseNot(const uint8_t *src, uint32_t width, uint32_t rows, uint32_t srcStride, uint8_t *dst,
                          uint32_t dstStride);
ORVIK_API void BitwiseOru8ZNoMaskAligned(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t rows,
                                         uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void BitwiseOrs32ZNoMaskAligned(const int32_t *src1, const int32_t *src2, uint32_t width, uint32_t rows,
                                          uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void BitwiseOru8ZMaskAligned(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t rows,
                                       uint32_t srcStride, uint8_t *dst, uint32_t dstStride, const uint8_t *mask,
                                       uint32_t maskStride);
ORVIK_API void BitwiseOrs32ZMaskAligned(const int32_t *src1, const int32_t *src2, uint32_t width, uint32_t rows,
                                        uint32_t srcStride, int32_t *dst, uint32_t dstStride, const uint8_t *mask,
                                        uint32_t maskStride);

ORVIK_EXTERN_C_END

#endif
