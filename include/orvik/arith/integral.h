#ifndef ORVIK_ARITH_INTEGRAL_H
#define ORVIK_ARITH_INTEGRAL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Integral images of 8-bit images. Strides are in bytes; integral rows hold
 * whole entries (u32 and s32 arrays 4-byte aligned with strides multiples of
 * 4, u64 arrays 8-byte aligned with strides multiples of 8). Only the entries
 * of each row are written, never the bytes between rows.
 *
 * Layouts:
 *   zero-border  (w + 1) x (h + 1) u32: I(x, y) = sum of src over columns
 *                0 .. x - 1 and rows 0 .. y - 1; row 0 and column 0 are 0.
 *   inclusive    w x h u32 sums S(x, y) over columns 0 .. x and rows 0 .. y,
 *                beside w x h u64 sums of the squared pixels.
 *   tilted       (w + 1) x (h + 1) s32: T(X, Y) = sum of src(x, y) over
 *                y < Y and |x - X + 1| <= Y - 1 - y; row 0 is 0.
 *
 * Limits: a u32 sum of 8-bit pixels is exact for at most 16,843,009 pixels
 * (255 x 16,843,009 = 2^32 - 1); sums over more pixels are kept modulo 2^32.
 * The u64 sums of squares are exact for any image. A tilted entry is exact
 * while its triangle sums to less than 2^31 (every image of at most
 * 8,421,504 pixels); beyond, it holds the low 32 bits of the sum.
 *
 * Bad arguments (null pointers, zero sizes, strides below their rows) are
 * reported in the log and nothing is written; so is the tilted integral's
 * scratch row when it cannot be had. */

/* Zero-border integral; source rows packed, integral rows 4 * (w + 1) bytes. */
ORVIK_API void orvIntegrateImageu8(const uint8_t *imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t *integralImageOut);
/* Zero-border integral; srcStride 0 means srcWidth, dstStride 0 means
 * 4 * (srcWidth + 1). Large images run on the worker pool. */
ORVIK_API void orvIntegrateImageu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t *dst, uint32_t dstStride);
/* Inclusive integral (dst) and inclusive integral of squares (dst2); strides
 * 0 mean srcWidth, 4 * srcWidth and 8 * srcWidth. */
ORVIK_API void orvIntegrateImageu8u64(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t *dst, uint64_t *dst2, uint32_t dstIntgrlStride,
                                      uint32_t dstIntgrlSqrdStride);
/* Tilted (45-degree) integral; strides 0 mean srcWidth and 4 * (srcWidth + 1). */
ORVIK_API void orvTiltedIntegralu8s32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      int32_t *dst, uint32_t dstStride);
/* The zero-border integrals of a YCbCr 4:2:0 pseudo-planar image: Y
 * ((w + 1) x (h + 1)), and Cb and Cr ((w/2 + 1) x (h/2 + 1)) over the first
 * w/2 (Cb, Cr) pairs of the first h/2 chroma rows. No stride defaults:
 * srcYStride and srcCStride must each be at least srcWidth (for an odd width
 * too, although the chroma rows are read only to their last whole pair),
 * integralYStride at least 4 * (w + 1), integralCbStride and
 * integralCrStride at least 4 * (w/2 + 1); otherwise nothing is written. */
ORVIK_API void orvIntegrateImageYCbCr420PseudoPlanaru8(const uint8_t *srcY, const uint8_t *srcC, uint32_t srcWidth,
                                                       uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                       uint32_t *integralY, uint32_t *integralCb,
                                                       uint32_t *integralCr, uint32_t integralYStride,
                                                       uint32_t integralCbStride, uint32_t integralCrStride);

/* Plain C forms (no checks, no defaults; any alignment of the integrals). */
ORVIK_API void orvIntegrateImageu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t *dst, uint32_t dstStride);
ORVIK_API void orvIntegrateImageYCbCr420PseudoPlanaru8C(const uint8_t *srcY, const uint8_t *srcC, uint32_t srcWidth,
                                                        uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                        uint32_t *integralY, uint32_t *integralCb,
                                                        uint32_t *integralCr, uint32_t integralYStride,
                                                        uint32_t integralCbStride, uint32_t integralCrStride);

/* Integral row kernels (no checks). Strides in bytes unless named in
 * elements. */
/* dstRow[0] = 0, dstRow[k] = srcRow[0] + ... + srcRow[k - 1], k = 1 .. width. */
ORVIK_API void IntegrateHorizontal(const uint8_t *srcRow, uint32_t width, uint32_t *dstRow);
ORVIK_API void IntegrateHorizontal_align(const uint8_t *srcRow, uint32_t width, uint32_t *dstRow);
/* For r = 0 .. rows - 1 in order: row_r[c] += row_(r-1)[c], c < columns,
 * row_(-1) the row strideElems entries above `row`; nothing for columns <= 0. */
ORVIK_API void IntegrateVertical(uint32_t *row, int32_t columns, uint32_t strideElems, uint32_t rows);
/* Rows 1 .. height of the zero-border integral at dst, from row 0 (which the
 * caller has written). */
ORVIK_API void iimg_intgImg(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint32_t *dst,
                            uint32_t dstStride);
/* The same with 16-bit entries, sums modulo 65536. */
ORVIK_API void iimg_intgImg16(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint16_t *dst,
                              uint32_t dstStride);
/* The whole zero-border integral of a packed source into a packed
 * (width + 1)-entry-per-row array. */
ORVIK_API void iimg_IntegrateImageAddBorder(const uint8_t *src, uint32_t width, uint32_t height, uint32_t *dst);
/* Zero-border integral rows of two source rows (src and src + srcStride)
 * into dst and dst + dstStrideElems, width + 1 entries each; width in the low
 * 24 bits of widthAndFlag, and a non-zero top byte takes the first row only.
 * IntegrateRow writes their horizontal sums; IntegrateRowAcc adds the
 * integral row above each (the row strideElems entries above dst for the
 * first). carry, when not null, receives the rows' pixel totals. */
ORVIK_API void IntegrateRow(const uint8_t *src, uint32_t widthAndFlag, uint32_t srcStride, uint32_t *dst,
                            uint32_t dstStrideElems, uint32_t *carry);
ORVIK_API void IntegrateRowAcc(const uint8_t *src, uint32_t widthAndFlag, uint32_t srcStride, uint32_t *dst,
                               uint32_t dstStrideElems, uint32_t *carry);
/* The tilted integral; scratch holds width + 1 words. */
ORVIK_API void tiltedIntegralu8s32(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   int32_t *dst, uint32_t dstStride, uint32_t *scratch);
/* Inclusive rows: the first row; rows y and y + 1 from row y - 1 (strides in
 * elements); one row y from row y - 1 (widthMinus1 + 1 entries). */
ORVIK_API void integratePatchu8u64_firstRow(const uint8_t *src, uint32_t width, uint32_t *dst, uint64_t *dst2);
ORVIK_API void integratePatchu8u64_asm(const uint8_t *src, uint32_t width, uint32_t *dst, uint64_t *dst2,
                                       uint32_t srcStride, uint32_t dstStrideElems, uint32_t dst2StrideElems);
ORVIK_API void integratePatchu8u64_lastRow(const uint8_t *src, uint32_t widthMinus1, uint32_t *dst, uint64_t *dst2,
                                           const uint32_t *dstAbove, const uint64_t *dst2Above);
/* The three integrals of orvIntegrateImageYCbCr420PseudoPlanaru8 (no checks). */
ORVIK_API void IntegrateImageYCbCr420PseudoPlanaru8Z(const uint8_t *srcY, const uint8_t *srcC, uint32_t srcWidth,
                                                     uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCStride,
                                                     uint32_t *integralY, uint32_t *integralCb, uint32_t *integralCr,
                                                     uint32_t integralYStride, uint32_t integralCbStride,
                                                     uint32_t integralCrStride);

/* Patch integrals: the zero-border integral and the zero-border integral of
 * squares (both u32) of the patchW x patchH patch whose top-left pixel is
 * (patchX, patchY). Sums are exact for patches of at most 16,843,009 pixels,
 * squared sums for at most 66,051 pixels (a 257 x 257 patch); beyond, they
 * are kept modulo 2^32. Output strides are in bytes, 0 meaning 4 * (patchW +
 * 1). Null pointers, zero sizes, a stride below its row and a patch that does
 * not lie inside the image are reported in the log and nothing is written;
 * the functions with a result then return 3, else 0. */
ORVIK_API int32_t orvIntegratePatchu8_v3(const uint8_t *imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t *intgrlImgOut, uint32_t dstStride1,
                                         uint32_t *intgrlSqrdImgOut, uint32_t dstStride2);
ORVIK_API int32_t orvIntegratePatchu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                         uint32_t patchH, uint32_t *dst, uint32_t *dst2);
ORVIK_API void orvIntegratePatchu8(const uint8_t *imageIn, uint32_t imageWidth, uint32_t imageHeight,
                                   uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,
                                   uint32_t *intgrlImgOut, uint32_t *intgrlSqrdImgOut);
/* Fixed 12 x 12 and 18 x 18 patches, packed outputs (52 and 76 bytes per
 * row); the _v2 forms take a source stride (0 meaning srcWidth). */
ORVIK_API void orvIntegratePatch12x12u8(const uint8_t *src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t *dst, uint32_t *dst2);
ORVIK_API void orvIntegratePatch18x18u8(const uint8_t *src, uint32_t width, uint32_t height, uint32_t patchX,
                                        uint32_t patchY, uint32_t *dst, uint32_t *dst2);
ORVIK_API void orvIntegratePatch12x12u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t *dst,
                                           uint32_t *dst2);
ORVIK_API void orvIntegratePatch18x18u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t *dst,
                                           uint32_t *dst2);
/* Sum and sum of squares of numPxls pixels (both overwritten; exact up to
 * 16,843,009 and 66,051 pixels, modulo 2^32 beyond). */
ORVIK_API void orvIntegrateImageLineu8(const uint8_t *imageIn, uint32_t numPxls, uint32_t *intgrl,
                                       uint32_t *intgrlSqrd);
/* Sum (at most 16,320) and sum of squares of 64 pixels. */
ORVIK_API void orvIntegrateImageLine64u8(const uint8_t *imageIn, uint16_t *intgrl, uint32_t *intgrlSqrd);

/* C forms and kernels of the patch and line integrals (no checks). */
ORVIK_API int32_t integratePatchu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t patchX, uint32_t patchY, uint32_t patchW, uint32_t patchH,
                                    uint32_t *intgrl, uint32_t dstStride1, uint32_t *intgrlSqrd, uint32_t dstStride2);
ORVIK_API int32_t orvIntegratePatchu8_v3C(const uint8_t *imgSrc, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                          uint32_t patchH, uint32_t *intgrlImgOut, uint32_t dstStride1,
                                          uint32_t *intgrlSqrdImgOut, uint32_t dstStride2);
ORVIK_API int32_t orvIntegratePatchu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t patchW,
                                          uint32_t patchH, uint32_t *dst, uint32_t *dst2);
ORVIK_API int32_t orvIntegratePatch12x12u8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t *dst,
                                               uint32_t *dst2);
ORVIK_API int32_t orvIntegratePatch18x18u8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint32_t patchX, uint32_t patchY, uint32_t *dst,
                                               uint32_t *dst2);
ORVIK_API void orvIntegrateImageLineu8C(const uint8_t *src, uint32_t n, uint32_t *sum, uint32_t *sumSq);
/* Returns src + 64. */
ORVIK_API const uint8_t *orvIntegrateImageLine64u8C(const uint8_t *src, uint16_t *sum, uint32_t *sumSq);
/* dstRow[0] = dstSqRow[0] = 0; dstRow[k], dstSqRow[k] = sum and sum of squares
 * of the first k pixels, k = 1 .. patchW. */
ORVIK_API void iimgPatch_line(const uint8_t *srcRow, uint32_t patchW, uint32_t *dstRow, uint32_t *dstSqRow);
/* Rows 1 .. patchH of both patch integrals from their rows 0 (written by the
 * caller); intgrlRow1 and intgrlSqrdRow1 point to rows 1. */
ORVIK_API void iimg_IntegratePatchAddBorder(const uint8_t *patchOrigin, uint32_t patchW, uint32_t patchH,
                                            uint32_t srcStride, uint32_t *intgrlRow1, uint32_t *intgrlSqrdRow1,
                                            uint32_t dstStride1, uint32_t dstStride2);
/* Sum and low 32 bits of the sum of squares of the first n - n % 8 pixels;
 * returns n % 8. */
ORVIK_API uint32_t integrateImageLineu8asm(const uint8_t *src, uint32_t n, uint32_t *sum, uint32_t *sumSq);
/* Sum modulo 65536 and sum of squares of n pixels. */
ORVIK_API void integrateImageLine_asm(const uint8_t *src, uint32_t n, uint16_t *sum, uint32_t *sumSq);

ORVIK_EXTERN_C_END

#endif
