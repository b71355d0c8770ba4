#ifndef ORVIK_GEOMETRY_MATMUL_H
#define ORVIK_GEOMETRY_MATMUL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Block dot products: Σ src1·src2 over two blocks of blockWidth × blockHeight
 * elements, strides in bytes (0: the packed row). A stride below the row, a
 * zero size or a null pointer is a failed check, logged; the result is then
 * 0. u8: exact; blocks of more than 65536 elements are refused. f32: fused
 * chains, in the order the alignment selects: src1, src2 and both strides
 * multiples of 8 and blockWidth >= 2: two chains over the even and the odd
 * columns (an odd last column to the first), running on across rows, added
 * at the end; src1 and src2 both 4 more than a multiple of 8, strides
 * multiples of 8, blockWidth >= 3: the same after column 0 of each row (to
 * the first chain); otherwise one chain, row by row, column by column. */
ORVIK_API uint32_t orvBlockDotProductu8(const uint8_t *src1, uint32_t blockWidth, uint32_t blockHeight,
                                        uint32_t src1Stride, const uint8_t *src2, uint32_t src2Stride);
ORVIK_API float orvBlockDotProductf32(const float *src1, uint32_t blockWidth, uint32_t blockHeight,
                                      uint32_t src1Stride, const float *src2, uint32_t src2Stride);

/* dst = src1 · src2: src1 src1Height × src1Width, src2 src1Width ×
 * src2Width, dst src1Height × src2Width (s32 or f32); strides in bytes, 0
 * for packed rows. Rows of dst are computed on the pool's workers in chunks
 * of 80. Every element is the dot product of its src1 row and src2 column as
 * orvDotProducts8 / orvDotProductf32 compute it: s8 exact (src1Width is
 * limited to 131071, where the s32 sum cannot wrap); f32 with the order of
 * the row's alignment: a src1 row at a multiple of 8 bytes (and src1Width
 * >= 2) takes two fused chains over the even and the odd k, (s0 + s1) +
 * fl(a·b) of an odd last k, any other row one fused chain in k order. The
 * same bits on every CPU. A failed check (zero size, null pointer, stride
 * below its row, width limit) is logged and dst is not written; so is
 * nothing when the work buffer cannot be allocated. */
ORVIK_API void orvMatrixMultiplys8s32(const int8_t *src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                      const int8_t *src2, uint32_t src2Width, uint32_t src2Stride, int32_t *dst,
                                      uint32_t dstStride);
ORVIK_API void orvMatrixMultiplyf32(const float *src1, uint32_t src1Width, uint32_t src1Height, uint32_t src1Stride,
                                    const float *src2, uint32_t src2Width, uint32_t src2Stride, float *dst,
                                    uint32_t dstStride);

/* The block kernels (no checks; strides already defaulted): u8 for blocks
 * at least 16 wide and 3 high (any alignment); the three f32 orders. */
ORVIK_API uint32_t dot_BlockDotProductu8(const uint8_t *src1, const uint8_t *src2, uint32_t blockWidth,
                                         uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride);
ORVIK_API float dot_BlockDotProductf32Z_aligned(const float *src1, const float *src2, uint32_t blockWidth,
                                                uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride);
ORVIK_API float dot_BlockDotProductf32Z_unaligned(const float *src1, const float *src2, uint32_t blockWidth,
                                                  uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride);
ORVIK_API float dot_BlockDotProductf32Z_generic(const float *src1, const float *src2, uint32_t blockWidth,
                                                uint32_t blockHeight, uint32_t src1Stride, uint32_t src2Stride);

ORVIK_EXTERN_C_END

#endif
