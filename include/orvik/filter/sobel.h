#ifndef ORVIK_FILTER_SOBEL_H
#define ORVIK_FILTER_SOBEL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Sobel derivatives of size N = 3, 5, 7 of an 8-bit image into signed
 * 16-bit planes of the same size (dxyStride bytes per row), unnormalised:
 *   dx(y, x) = sum_j sum_i s[j] d[i] S(y - r + j, x - r + i),
 *   dy(y, x) = sum_j sum_i d[j] s[i] S(y - r + j, x - r + i),
 * r = N/2, saturated to s16, with the smoothing s = [1 2 1], [1 4 6 4 1],
 * [1 6 15 20 15 6 1] and the derivative d = [-1 0 1], [-1 -2 0 2 1],
 * [-1 -4 -5 0 5 4 1] (right minus left, bottom minus top). S is the source
 * extended by borderType: 1 borderValue outside the image, 2 the nearest
 * edge pixel. Either plane may be null (not written).
 *
 * 3x3: borderType 0 writes the interior only (rows and columns 1 .. size-2,
 * the frame keeps its content); any type other than 0, 1, 2 returns 3 with
 * nothing written. 5x5 and 7x7: every pixel, any type other than 1 or 2 a
 * zero border (of borderValue's low byte with type 1).
 *
 * Strides in bytes; 0 means packed rows (2 * srcWidth for the planes); the
 * planes' stride is used rounded down to even. Returns 0; 3 when both
 * planes are null or after a failed check (null source, zero size, a
 * stride below its row). No scratch is allocated: the rows outside the
 * image are read by the border rule in place, so no call fails for memory.
 * Images of 64 rows or more run in bands on the pool. */
ORVIK_API orvStatus orvFilterSobel3x3u8s16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterSobel5x5u8s16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue);
ORVIK_API orvStatus orvFilterSobel7x7u8s16(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int16_t *dx, int16_t *dy, uint32_t dxyStride,
                                           uint32_t borderType, uint32_t borderValue);

/* 5-tap derivative rows (no caller in the library): for x < n = nVectors *
 * 128 + tail, with the column sums V(c) = sum over k < 5 of colTaps[k]
 * rows[k][c] kept to 16 bits, element 2x (gx) or 2x + 1 (gy) of dst becomes
 * the sum over i < 5 of rowTaps[i] V(x + i), saturated to s16: the pair of
 * output x holds the derivatives of centre column x + 2. Each row is read
 * over n + 4 bytes. */
ORVIK_API void sobel5x5_wmu_asm_gx(const uint8_t *const *rows, const int8_t *colTaps, const int16_t *rowTaps,
                                   int16_t *dst, uint32_t nVectors, uint32_t tail);
ORVIK_API void sobel5x5_wmu_asm_gy(const uint8_t *const *rows, const int8_t *colTaps, const int16_t *rowTaps,
                                   int16_t *dst, uint32_t nVectors, uint32_t tail);

/* Sobel edge image: every interior pixel becomes min(|gx| + |gy|, 255) of
 * the Sobel sums; the frame of dst is left as it was. orvFilterSobel3x3u8
 * takes packed rows. */
ORVIK_API void orvFilterSobel3x3u8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint8_t *dst);
ORVIK_API void orvFilterSobel3x3u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvFilterSobel3x3u8_v2C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
/* Its row kernels (any alignment; columns 1 .. width-2 of each output row
 * written, nothing else):
 *   sobelPer2Row_Algn, Sobel3x3u8_wmuStripe: the edge rows of source rows
 *     center and center + srcStride into dst and dst + dstStride, from rows
 *     center - srcStride .. center + 2 srcStride; the stripe stages rows
 *     whose address or stride is not a multiple of 128 through slice
 *     (6 rows of width rounded up to 128 bytes, 128-byte aligned).
 *   sobel_v2: numSrcRows - 2 edge rows from dst, output row i from source
 *     rows i .. i+2.
 *   sobel3x3s16, _dx, _dy: the same rows of the Sobel sums as s16 into dx
 *     and dy (dstStride in bytes), or into one of them. */
ORVIK_API void sobelPer2Row_Algn(const uint8_t *center, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                 uint32_t dstStride, uint32_t vlen, uint32_t unused);
ORVIK_API void Sobel3x3u8_wmuStripe(const uint8_t *center, uint32_t srcStride, uint32_t width, uint8_t *dst,
                                    uint32_t dstStride, uint32_t vlen, uint8_t *slice);
ORVIK_API void sobel_v2(const uint8_t *src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride, uint8_t *dst,
                        uint32_t dstStride);
ORVIK_API void sobel3x3s16(const uint8_t *src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride, int16_t *dx,
                           int16_t *dy, uint32_t dstStride);
ORVIK_API void sobel3x3s16_dx(const uint8_t *src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride,
                              int16_t *dx, int16_t *dy, uint32_t dstStride);
ORVIK_API void sobel3x3s16_dy(const uint8_t *src, uint32_t width, uint32_t numSrcRows, uint32_t srcStride,
                              int16_t *dx, int16_t *dy, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
