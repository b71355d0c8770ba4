#ifndef ORVIK_FILTER_MORPH_H
#define ORVIK_FILTER_MORPH_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Erosion (minimum) and dilation (maximum) of 8-bit images over a square
 * window. Strides are in bytes; 0 means packed rows. */

/* 3x3: every pixel becomes the extremum of its 3x3 neighbourhood, pixels
 * outside the image taking the fill value: the low byte of borderValue for
 * borderType 1, otherwise 255 (erosion) or 0 (dilation), which is the
 * window clipped to the image. Source and destination must not overlap.
 * Returns 0, 3 after a failed check, 5 when the scratch of unaligned rows
 * cannot be had (nothing is written then). Version 2 is version 3 with
 * borderType 0; version 1 is version 2 with packed rows. */
ORVIK_API orvStatus orvFilterErode3x3u8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                           orvBorderType borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterDilate3x3u8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                            orvBorderType borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterErode3x3u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvFilterDilate3x3u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvFilterErode3x3u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);
ORVIK_API orvStatus orvFilterDilate3x3u8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);

/* N x N (N >= 1): the extremum of the window of rows y - N/2 .. y + N/2 and
 * columns x - N/2 .. x + N/2 clipped to the image (an even N is N + 1).
 * Time per pixel does not grow with N. src may equal dst. Returns 0, 3
 * after a failed check, 5 when the working image cannot be had (nothing is
 * written then). */
ORVIK_API orvStatus orvFilterErodeNxNu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint32_t N, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvFilterDilateNxNu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t N, uint8_t *dst, uint32_t dstStride);

/* Reference forms: strides in bytes, 0 meaning packed rows; a failed check
 * (null pointers, zero sizes or N, a stride below its row) is logged and
 * returns 3 with nothing written. The 3x3 forms as version 3 (return 0). The N x N forms by block-wise running extrema with pixels
 * outside neutral; for odd N the clipped window, for even N what those
 * block steps give. Return 0, or 5 when their scratch cannot be had
 * (nothing written then). */
ORVIK_API orvStatus orvFilterErode3x3u8_v3C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                            orvBorderType borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterDilate3x3u8_v3C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                             orvBorderType borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterErodeNxNu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint32_t N, uint8_t *dst, uint32_t dstStride);
ORVIK_API orvStatus orvFilterDilateNxNu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint32_t N, uint8_t *dst, uint32_t dstStride);

/* Kernels (any alignment and width; exactly the stated bytes are read and
 * written). b is the low byte of borderValue, the value of the columns
 * outside the image.
 *   Filter{Dilate,Erode}3x3u8Z: output rows 1 .. height-2 of a band of
 *     height >= 3 rows (row y at dst + y * dstStride from source rows y-1 ..
 *     y+1), all width columns.
 *   Filter{Dilate,Erode}3x3u8Z_wmuAlgn: four output rows dst + k*dstStride,
 *     k = 0..3, from source rows -1 .. 4 around src; _wmuAlgn2R two rows
 *     from source rows -1 .. 2. */
ORVIK_API void FilterDilate3x3u8Z(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                  uint32_t dstStride, uint32_t height, uint32_t borderValue);
ORVIK_API void FilterErode3x3u8Z(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                 uint32_t dstStride, uint32_t height, uint32_t borderValue);
ORVIK_API void FilterDilate3x3u8Z_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                          uint32_t dstStride, uint32_t unused, uint32_t borderValue, uint32_t vlen);
ORVIK_API void FilterDilate3x3u8Z_wmuAlgn2R(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                            uint32_t dstStride, uint32_t unused, uint32_t borderValue,
                                            uint32_t vlen);
ORVIK_API void FilterErode3x3u8Z_wmuAlgn(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                         uint32_t dstStride, uint32_t unused, uint32_t borderValue, uint32_t vlen);
ORVIK_API void FilterErode3x3u8Z_wmuAlgn2R(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                           uint32_t dstStride, uint32_t unused, uint32_t borderValue,
                                           uint32_t vlen);
/* {Dilate,Erode}NxNHorizWMU: one row, dst[x] = extremum of src[x-N/2 ..
 *   x+N/2] clipped to the row (odd N, 1 <= N <= 255); writes ceil(width /
 *   vlen) whole vectors of vlen (64 or 128), the bytes past width taking
 *   the extremum of their window clipped likewise.
 * {Dilate,Erode}NxNVertWMU: dst[x] = extremum over nRows >= 1 rows from
 *   src (srcStride apart), x < width.
 * Filter{Dilate,Erode}NxNu8_process_rowZ: for x < width rounded down to a
 *   multiple of 8, the extremum over rows -r .. r around src of column x,
 *   stored at dst[x * dstStride]. */
ORVIK_API void DilateNxNHorizWMU(const uint8_t *src, uint32_t width, uint32_t N, uint8_t *dst, uint32_t vlen);
ORVIK_API void ErodeNxNHorizWMU(const uint8_t *src, uint32_t width, uint32_t N, uint8_t *dst, uint32_t vlen);
ORVIK_API void DilateNxNVertWMU(const uint8_t *src, uint32_t width, uint32_t srcStride, uint32_t nRows,
                                uint8_t *dst, uint32_t vlen);
ORVIK_API void ErodeNxNVertWMU(const uint8_t *src, uint32_t width, uint32_t srcStride, uint32_t nRows,
                               uint8_t *dst, uint32_t vlen);
ORVIK_API void FilterDilateNxNu8_process_rowZ(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst,
                                              uint32_t dstStride, uint32_t r);
ORVIK_API void FilterErodeNxNu8_process_rowZ(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst,
                                             uint32_t dstStride, uint32_t r);

ORVIK_EXTERN_C_END

#endif
