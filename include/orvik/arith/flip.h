#ifndef ORVIK_ARITH_FLIP_H
#define ORVIK_ARITH_FLIP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Mirrors an image: dir 1 horizontal (dst(x, y) = src(w-1-x, y)), 2 vertical
 * (dst(x, y) = src(x, h-1-y)), 3 both. Elements of 1, 2 or 3 bytes move
 * whole. Strides are in bytes; 0 means packed rows. src may equal dst (in
 * place, with equal strides). The u8 and u16 forms take the direction modulo
 * 256 and report any other value; rows they cannot stage to 8-byte alignment
 * for want of memory are reported and flipped all the same. */
ORVIK_API void orvFlipu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dst,
                         uint32_t dstStride, orvFlipDir dir);
ORVIK_API void orvFlipu16(const uint16_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                          uint16_t *dst, uint32_t dstStride, orvFlipDir dir);
/* Returns 0, or 3 after a failed check (a direction other than 1 to 3, or
 * in place with unequal strides, included). */
ORVIK_API orvStatus orvFlipRGB888u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstStride, orvFlipDir dir);
/* Reference form of the RGB888 flip: the same checks without defaulting the
 * strides; any alignment. */
ORVIK_API orvStatus orvFlipRGB888u8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstStride, orvFlipDir dir);

/* 4-pixel RGB888 kernel: count / 4 steps (count a multiple of 4, at least
 * 8); step j takes the 4 pixels at srcFront + 12 j and the 4 pixels ending
 * at srcBackLast + 4 - 12 j, writes the back ones in reversed pixel order at
 * dstFront + 12 j and the front ones reversed ending at dstBackLast + 4 -
 * 12 j. srcBackLast is the first byte of the last four bytes of its row. Each
 * step reads before it writes, so the kernel works in place. */
ORVIK_API void flipRGBu8_asm(const uint8_t *srcFront, const uint8_t *srcBackLast, uint32_t count, uint8_t *dstFront,
                             uint8_t *dstBackLast);

/* WMU routines of the u8 / u16 flips over `rows` source rows src + k *
 * srcStride, for a context of vlen bytes (vlen <= widthBytes):
 * flipHoriz_wmu mirrors row k into dstStart + k * dstStride; flipVert_wmu
 * and flipBoth_wmu copy, or mirror, row k into dstStart - (k + 1) *
 * dstStride. In place (inPlace non-zero, src and dstStart rows of the same
 * image) the horizontal routine mirrors each row, and the vertical and
 * both-ways routines exchange the rows of the floor(rows / 2) mirror pairs,
 * the middle row of an odd count staying (vertical) or being mirrored
 * (both); they go through scratchRow (widthBytes bytes, aligned to vlen).
 * elementBits is 8 or 16. */
ORVIK_API void flipHoriz_wmu(const uint8_t *src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                             uint8_t *dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                             uint8_t *scratchRow, uint32_t elementBits);
ORVIK_API void flipVert_wmu(const uint8_t *src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                            uint8_t *dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                            uint8_t *scratchRow, uint32_t elementBits);
ORVIK_API void flipBoth_wmu(const uint8_t *src, uint32_t widthBytes, uint32_t rows, uint32_t srcStride,
                            uint8_t *dstStart, uint32_t dstStride, uint32_t vlen, uint32_t inPlace,
                            uint8_t *scratchRow, uint32_t elementBits);

/* Row kernels: dst element i = src element n - 1 - i over widthBytes bytes
 * (bytes, or 16-bit elements with widthBytes even); src and dst do not
 * overlap. The Align forms expect src, dst and widthBytes at multiples of
 * vlen. */
ORVIK_API void flipHorizu8_wmuAlign(const uint8_t *src, uint32_t widthBytes, uint8_t *dst, uint32_t vlen);
ORVIK_API void flipHorizu8_wmuUnalign(const uint8_t *src, uint32_t widthBytes, uint8_t *dst, uint32_t vlen);
ORVIK_API void flipHorizu16_wmuAlign(const uint8_t *src, uint32_t widthBytes, uint8_t *dst, uint32_t vlen);
ORVIK_API void flipHorizu16_wmuUnalign(const uint8_t *src, uint32_t widthBytes, uint8_t *dst, uint32_t vlen);
/* Exchanges two rows of widthBytes bytes (multiples of vlen, rows aligned). */
ORVIK_API void switchLine_wmuAlign(uint8_t *rowA, uint32_t widthBytes, uint8_t *rowB, uint32_t vlen);

ORVIK_EXTERN_C_END

#endif
