#ifndef ORVIK_FILTER_GAUSSIAN_H
#define ORVIK_FILTER_GAUSSIAN_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Gaussian blurs with the binomial kernels [1 2 1], [1 4 6 4 1] and
 * [1 10 45 120 210 252 210 120 45 10 1], applied in both directions (sums 16,
 * 256 and 2^20). An interior output pixel, whose window lies inside the
 * image, is its weighted sum shifted right by 4, 8 or 20 (truncating; an
 * arithmetic shift for signed images).
 *
 * blurBorder 1 renormalises the frame (the pixels whose window reaches
 * outside the image): such a pixel is the weighted sum over the taps inside
 * the image divided by the sum of those taps, truncating towards zero (3x3:
 * corners divide by 9, other frame pixels by 12). Any other value leaves the
 * destination's frame as it was.
 *
 * Strides are in bytes; 0 means packed rows. Source and destination must
 * not overlap. The 3x3 version 1 and 2 filters, the 11x11 and the 16- and
 * 32-bit filters run on the worker pool without the vector unit; the 3x3
 * version 3 and the 5x5 8-bit filter take the WMU when units are reserved.
 * Every path gives the same bytes; scratch that cannot be had sends rows to
 * a path needing none, so the versions returning nothing always give the
 * whole result. */

/* Version 1: packed rows of width pixels. */
ORVIK_API void orvFilterGaussian3x3u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg,
                                      uint32_t blurBorder);
/* Needs srcWidth and srcHeight of at least 2. */
ORVIK_API void orvFilterGaussian3x3u8_v2(const uint8_t *srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride,
                                         uint32_t blurBorder);
/* Every pixel, the frame by the border type: 1 constant (pixels outside
 * are borderValue), 2 replicate (the nearest edge pixel), any other value
 * the renormalised frame. Needs sizes of at least 2; returns 3 after a
 * failed check, else 0. */
ORVIK_API orvStatus orvFilterGaussian3x3u8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                              orvBorderType borderType, uint8_t borderValue);

/* 5x5: sizes of at least 5. */
ORVIK_API void orvFilterGaussian5x5u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg,
                                      uint32_t blurBorder);
ORVIK_API void orvFilterGaussian5x5u8_v2(const uint8_t *srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride,
                                         uint32_t blurBorder);

/* 11x11: sizes of at least 11. Version 1 logs nothing itself. */
ORVIK_API void orvFilterGaussian11x11u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg,
                                        uint32_t blurBorder);
ORVIK_API void orvFilterGaussian11x11u8_v2(const uint8_t *srcImg, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride,
                                           uint32_t blurBorder);

/* 5x5 on signed 16- and 32-bit images: sizes of at least 5; strides are
 * used rounded down to whole elements. 32-bit sums are taken modulo 2^32.
 * The frame divides towards zero, the interior shifts (towards minus
 * infinity). Neither logs an entry trace. */
ORVIK_API void orvFilterGaussian5x5s16(const int16_t *src, uint32_t width, uint32_t height, int16_t *dst,
                                       uint32_t blurBorder);
ORVIK_API void orvFilterGaussian5x5s16_v2(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, int16_t *dst, uint32_t dstStride,
                                          uint32_t blurBorder);
ORVIK_API void orvFilterGaussian5x5s32(const int32_t *src, uint32_t width, uint32_t height, int32_t *dst,
                                       uint32_t blurBorder);
ORVIK_API void orvFilterGaussian5x5s32_v2(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, int32_t *dst, uint32_t dstStride,
                                          uint32_t blurBorder);

/* Scalar-unit kernels over a band of height rows (strides in bytes), in
 * place at any alignment: the interior rows R .. height-1-R and columns
 * R .. width-1-R of the band (R = 1, 2, 5) receive the filter value;
 * nothing else is written. They do nothing for bands narrower or lower
 * than the kernel. */
ORVIK_API void blur_3x3Gaussian(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstStride);
ORVIK_API void blur_5x5Gaussian_v2(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstStride);
ORVIK_API void blur_11x11Gaussian(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstStride);
/* The same for 16- and 32-bit images; strides in elements, 0 meaning width. */
ORVIK_API void FilterGaussian5x5s16Z(const int16_t *src, uint32_t width, uint32_t height, int16_t *dst,
                                     uint32_t srcStride, uint32_t dstStride);
ORVIK_API void FilterGaussian5x5s32Z(const int32_t *src, uint32_t width, uint32_t height, int32_t *dst,
                                     uint32_t srcStride, uint32_t dstStride);

/* WMU row kernels: one output row of width >= 1 pixels from the rows
 * around srcRow (srcStride apart), rows at multiples of vlen (128 or 64).
 * Each reads exactly the pixels of the rows it uses and writes exactly its
 * columns.
 *   gaussian3x3PerRow_WMU: rows srcRow - srcStride .. srcRow + srcStride;
 *     columns 0 .. width-1, columns 0 and width-1 as if the row's edge
 *     pixels were repeated.
 *   gaussian3x3TopRow_WMU / BottomRow_WMU: row 0 from srcRow (row 0) and
 *     the row below, or row height-1 from srcRow (row height-1) and the row
 *     above; the row beyond and the columns beyond are srcRow's repeated
 *     when mode is 2, else the low byte of value. */
ORVIK_API void gaussian3x3PerRow_WMU(const uint8_t *srcRow, uint32_t width, uint32_t srcStride, uint8_t *dstRow,
                                     uint32_t vlen);
ORVIK_API void gaussian3x3TopRow_WMU(const uint8_t *srcRow, uint32_t width, uint32_t srcStride, uint8_t *dstRow,
                                     uint32_t vlen, uint32_t value, uint32_t mode);
ORVIK_API void gaussian3x3BottomRow_WMU(const uint8_t *srcRow, uint32_t width, uint32_t srcStride,
                                        uint8_t *dstRow, uint32_t vlen, uint32_t value, uint32_t mode);
/* 5x5 row kernels (widthModVlen = width mod vlen):
 *   Gaussian5x5u8PerRow_wmu: rows srcRow - 2 srcStride .. srcRow + 2
 *     srcStride; writes exactly columns 2 .. width-3 (width >= 5).
 *   Gaussian5x5u8TopRowPerf_wmu / BottomRowPerf_wmu: the frame row which
 *     (1: row 0 or height-1, srcRow being that row; 2: row 1 or height-2)
 *     with the rows outside the image taken as 0, each pixel (s * r +
 *     32768) >> 16 of its sum s with r = 372 (which 1) or 273 (which 2);
 *     writes columns 2 .. width-3.
 *   Gaussian5x5u8TopRow_wmu / BottomRow_wmu: the same sums, rows and
 *     columns outside the image taken as 0, stored as 16-bit values in
 *     columns 0 .. width-1. */
ORVIK_API void Gaussian5x5u8PerRow_wmu(const uint8_t *srcRow, uint32_t srcStride, uint32_t width, uint8_t *dstRow,
                                       uint32_t vlen, uint32_t widthModVlen);
ORVIK_API void Gaussian5x5u8TopRowPerf_wmu(const uint8_t *srcRow, uint32_t srcStride, uint32_t width,
                                           uint8_t *dstRow, uint32_t vlen, uint32_t widthModVlen, uint32_t which);
ORVIK_API void Gaussian5x5u8BottomRowPerf_wmu(const uint8_t *srcRow, uint32_t srcStride, uint32_t width,
                                              uint8_t *dstRow, uint32_t vlen, uint32_t widthModVlen,
                                              uint32_t which);
ORVIK_API void Gaussian5x5u8TopRow_wmu(const uint8_t *srcRow, uint32_t srcStride, uint32_t width, uint16_t *dstRow,
                                       uint32_t vlen, uint32_t widthModVlen, uint32_t which);
ORVIK_API void Gaussian5x5u8BottomRow_wmu(const uint8_t *srcRow, uint32_t srcStride, uint32_t width,
                                          uint16_t *dstRow, uint32_t vlen, uint32_t widthModVlen, uint32_t which);

ORVIK_EXTERN_C_END

#endif
