#ifndef ORVIK_FILTER_BOX_H
#define ORVIK_FILTER_BOX_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Box (mean) filters of 8-bit images: each pixel is the sum S of the N x N
 * window around it (N = 3, 5, 11) times a 16-bit reciprocal of N * N,
 * (S * K + 32768) >> 16 with K = 7282, 2621, 542. Pixels outside the image
 * count as 0 and the divisor stays N * N, unless a border type says
 * otherwise. Strides are in bytes; 0 means packed rows. Source and
 * destination must not overlap. Every path gives the same bytes, and
 * scratch that cannot be had sends rows to a path needing none. A failed
 * check (null pointers, zero sizes, a stride below its row; for 5x5 and
 * 11x11 an image smaller than the window) is logged and nothing is written;
 * the _v2 form also returns 3. */

ORVIK_API void orvBoxFilter3x3u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t *dst, uint32_t dstStride);
/* Border type 1: pixels outside are borderValue; 2: the nearest edge pixel;
 * any other type: 0. Needs sizes of at least 2; returns 3 after a failed
 * check, else 0. */
ORVIK_API orvStatus orvBoxFilter3x3u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                         orvBorderType borderType, uint8_t borderValue);
/* Sizes of at least 5 and 11. */
ORVIK_API void orvBoxFilter5x5u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvBoxFilter11x11u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstStride);

/* Mean of N x N windows of a float image (any N >= 1, at most the width and
 * the height): output (x, y) is the sum over rows y - N/2 .. y + N - 1 - N/2
 * and the same columns (an even N reaches one further up and left), pixels
 * outside the image counting 0, times 1.0f / (N * N). Strides in bytes, 0
 * meaning packed rows. In place (dst = src) is allowed. Column sums move
 * down bands of rows and each row is a running sum of them; a source whose
 * pointer or stride is not a multiple of 8 takes the reference, whose sums
 * are formed in another order (the last bits can differ). A failed check
 * (an N of 0 or past the width or the height, null pointers, zero sizes, a
 * stride below its row) or working memory that cannot be had is logged and
 * nothing is written. */
ORVIK_API void orvBoxFilterNxNf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint32_t N, float *dst, uint32_t dstStride);
/* The reference: per row the running sums of the row, then per column the
 * running sums of those, times the scale. Reports a failed check (as the
 * filter's) or a refused buffer through orv_err_printf and writes nothing
 * then. */
ORVIK_API void orvBoxFilterNxNf32C(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint32_t N, float *dst, uint32_t dstStride);
/* Column sums of the float filter (width floats each; strides in bytes):
 *   box_NxNf32_tmp_sum: acc += nRows rows from src, two at a time as
 *     acc + (row0 + row1), an odd last row as acc + row;
 *   box_NxNf32_tmp_diff: b = b - a;
 *   box_NxNf32_tmp_prep: acc = acc + (a - b) (a entering, b leaving).
 * BoxFilterNxNf32_asm: dst[x] = scale * the sum of acc over the columns
 * x - r .. x + k inside 0 .. width-1 (width >= r + k + 1): the first window
 * as two interleaved partial sums, then a running sum. */
ORVIK_API void box_NxNf32_tmp_sum(const float *src, float *acc, uint32_t srcStride, uint32_t width, uint32_t nRows);
ORVIK_API void box_NxNf32_tmp_diff(const float *a, float *b, uint32_t width);
ORVIK_API void box_NxNf32_tmp_prep(const float *a, const float *b, float *acc, uint32_t width);
ORVIK_API void BoxFilterNxNf32_asm(const float *acc, float *dst, uint32_t width, uint32_t k, float scale, uint32_t r);

/* Scalar-unit band kernels: rows 0 .. height-1 of a band, all width
 * columns, with the 8-bit formula and zero outside the image's columns; the
 * rows above and below the band (as many as the window needs) are read from
 * memory unless firstBand or lastBand says they lie outside the image (they
 * count 0 then). Running 16-bit column sums; scratch is not needed (may be
 * null). Any alignment; source and destination must not overlap. */
ORVIK_API void box_3x3_asm(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                           uint32_t dstStride, uint8_t *scratch, uint32_t firstBand, uint32_t lastBand);
ORVIK_API void box_5x5_asm(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                           uint32_t dstStride, uint8_t *scratch, uint32_t firstBand, uint32_t lastBand);
ORVIK_API void box_11x11_asm(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                             uint32_t dstStride, uint8_t *scratch, uint32_t firstBand, uint32_t lastBand);

/* WMU row kernels: one output row from the rows around the centre row src
 * (srcStride apart); each reads exactly the pixels of the rows it uses (any
 * alignment; vlen and widthModVlen are not needed).
 *   box3x3PerRow_WMU: writes columns 1 .. width-2; columns 0 and width-1
 *     keep their bytes. box3x3TopRow_WMU / BottomRow_WMU: the row above
 *     (below) the centre is 0 for borderType 0, the centre row for 2, and
 *     borderValue for any other type.
 *   box5x5u8PerRow_wmu: writes columns 2 .. width-3. TopRow / BottomRow:
 *     the centre row is row k from the top (bottom) edge, k = 1 the first
 *     (last) image row, up to k = 2; rows beyond the edge count 0.
 *   box11x11u8PerRow_wmu: writes all columns, columns 5 .. width-6 the mean
 *     and the five at each end the mean with zero outside the row. TopRow /
 *     BottomRow: as the 5x5 ones with k = 1 .. 5. */
ORVIK_API void box3x3PerRow_WMU(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst, uint32_t vlen);
ORVIK_API void box3x3TopRow_WMU(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst, uint32_t vlen,
                                uint8_t borderValue, uint8_t borderType);
ORVIK_API void box3x3BottomRow_WMU(const uint8_t *src, uint32_t width, uint32_t srcStride, uint8_t *dst,
                                   uint32_t vlen, uint8_t borderValue, uint8_t borderType);
ORVIK_API void box5x5u8PerRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst, uint32_t vlen,
                                  uint32_t widthModVlen);
ORVIK_API void box5x5u8TopRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst, uint32_t vlen,
                                  uint32_t widthModVlen, uint32_t k);
ORVIK_API void box5x5u8BottomRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                     uint32_t vlen, uint32_t widthModVlen, uint32_t k);
ORVIK_API void box11x11u8PerRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                    uint32_t vlen, uint32_t widthModVlen);
ORVIK_API void box11x11u8TopRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                    uint32_t vlen, uint32_t widthModVlen, uint32_t k);
ORVIK_API void box11x11u8BottomRow_wmu(const uint8_t *src, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                       uint32_t vlen, uint32_t widthModVlen, uint32_t k);

ORVIK_EXTERN_C_END

#endif
