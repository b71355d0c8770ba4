#ifndef ORVIK_FILTER_MEDIAN_H
#define ORVIK_FILTER_MEDIAN_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* 3x3 median of 8-bit images: every pixel becomes the median (the fifth
 * smallest) of the nine pixels of its 3x3 neighbourhood. Strides are in
 * bytes; 0 means packed rows. Source and destination must be separate
 * buffers. */

/* Packed rows; the frame as version 3 with border type 0, value 0. Where
 * version 3 would return 5, the C form writes the same pixels. */
ORVIK_API void orvFilterMedian3x3u8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint8_t *dstImg);
/* The interior only (rows and columns 1 .. size-2); the frame of dst is
 * left as it was. */
ORVIK_API void orvFilterMedian3x3u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* Every pixel: border type 2 replicates the nearest edge pixel, every other
 * type takes pixels outside the image as borderValue. Runs on the WMU when
 * units are reserved. Returns 0, 3 after a failed check, or 5 when the
 * scratch of unaligned rows cannot be had (nothing is written then). */
ORVIK_API orvStatus orvFilterMedian3x3u8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                            orvBorderType borderType, uint8_t borderValue);

/* Median of an M x N window (M columns, N rows, both odd and at least 3) on
 * signed 16-bit images: each pixel whose window lies inside the image gets
 * the exact median of its M N values; the others are copied from src.
 * Strides in bytes (0: 2 * srcWidth), used rounded down to even. Returns 0,
 * 3 after a failed check, 5 when the work buffer cannot be had (nothing is
 * written then). No entry trace. */
ORVIK_API orvStatus orvFilterMedianMxNs16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t M, uint32_t N, int16_t *dst,
                                          uint32_t dstStride);

/* Scalar-unit row kernels (any alignment). Columns beyond a row are its
 * edge pixels repeated when borderMode is 2, else borderValue.
 *   median3x3: numRows output rows; output row i from source rows i, i+1,
 *     i+2. Does nothing when numRows <= 0, width < 16 or width is above
 *     either stride.
 *   median3x3Top: one row; the row above is src (borderMode 2) or
 *     borderValue, the centre src (rowSelect 0) or src + srcStride, the row
 *     below src + srcStride.
 *   median3x3Bottom: one row; above src, centre src (rowSelect 0) or
 *     src + srcStride, below src + srcStride (borderMode 2) or borderValue. */
ORVIK_API void median3x3(const uint8_t *src, uint32_t width, int32_t numRows, uint32_t srcStride, uint8_t *dst,
                         uint32_t dstStride, uint8_t borderValue, uint8_t borderMode);
ORVIK_API void median3x3Top(const uint8_t *src, uint32_t width, uint32_t rowSelect, uint32_t srcStride,
                            uint8_t *dst, uint32_t dstStride, uint8_t borderValue, uint8_t borderMode);
ORVIK_API void median3x3Bottom(const uint8_t *src, uint32_t width, uint32_t rowSelect, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstStride, uint8_t borderValue, uint8_t borderMode);

/* WMU row kernels: one output row of width >= 1 pixels from the rows around
 * center (stride apart), rows at multiples of vlen (128 or 64); exactly the
 * row's pixels are read and written. borderMode 0 takes pixels beyond the
 * image as borderValue, any other value repeats the edge pixels.
 * median3x3Top_WMU: the row above is center itself (mode != 0) or
 * borderValue; median3x3Bottom_WMU the same for the row below. */
ORVIK_API void median3x3PerRow(const uint8_t *center, uint32_t stride, uint32_t width, uint8_t *dst, uint32_t vlen,
                               uint8_t borderValue, uint8_t borderMode);
ORVIK_API void median3x3Top_WMU(const uint8_t *center, uint32_t stride, uint32_t width, uint8_t *dst,
                                uint32_t vlen, uint8_t borderValue, uint8_t borderMode);
ORVIK_API void median3x3Bottom_WMU(const uint8_t *center, uint32_t stride, uint32_t width, uint8_t *dst,
                                   uint32_t vlen, uint8_t borderValue, uint8_t borderMode);

ORVIK_EXTERN_C_END

#endif
