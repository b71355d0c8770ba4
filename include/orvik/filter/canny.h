#ifndef ORVIK_FILTER_CANNY_H
#define ORVIK_FILTER_CANNY_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* 3x3 Canny edges of an 8-bit image. The image is blurred with the 3x3
 * binomial kernel (sum >> 4, truncating) over rows and columns 1 .. size-2;
 * the gradient is the blurred image's backward difference (dx = B(y, x) -
 * B(y, x-1), dy = B(y, x) - B(y-1, x)) over the region of rows and columns
 * 2 .. size-3, its squared magnitude m = dx^2 + dy^2 and its class by the
 * ratio 2 (horizontal when |dx| > 2|dy|, vertical when |dy| > 2|dx|, else a
 * diagonal by the signs). A pixel is a local maximum when m >= m(forward)
 * and m > m(backward) along its class. low and high are fractions of the
 * largest gradient magnitude in units of 1/256: with M the largest m of
 * the image, t = (a^2 * M) >> 16 for a = low or high (values <= 0 give 0,
 * values above 65535 act as 65535). Every local maximum with m >= t_high
 * becomes an edge (255) and walks straight along its edge in both
 * directions, marking the local maxima it meets at or above either
 * threshold until it meets a pixel that is none or already an edge. Every
 * other pixel of dst is 0.
 *
 * Strides in bytes; 0 means packed rows (2 * width for the planes). Images
 * of fewer than 5 rows or columns give an all-zero map. The planes, when
 * both dx and dy are given, receive the gradient inside the region and 0
 * elsewhere, width elements per row. Rows of 128-byte multiples with the
 * WMU reserved run the vector kernels on the pool; images of 61 rows or
 * more run on the pool; other aligned images on the caller's thread; rows
 * not at multiples of 8 bytes (or planes not at multiples of 4) the
 * reference, whose thresholds are formed in single precision and whose
 * walks pass only pixels at or above t_low. */
ORVIK_API void orvFilterCanny3x3u8(const uint8_t *srcImgConst, uint32_t width, uint32_t height, uint8_t *dstImg,
                                   int32_t low, int32_t high);
ORVIK_API void orvFilterCanny3x3u8_v2(const uint8_t *srcImgConst, uint32_t width, uint32_t height,
                                      uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride, int32_t low,
                                      int32_t high);
ORVIK_API void orvFilterCanny3x3u8_v3(const uint8_t *srcImgConst, uint32_t width, uint32_t height,
                                      uint32_t srcStride, uint8_t *dstImg, uint32_t dstStride, int16_t *dx,
                                      int16_t *dy, uint32_t dxyStride, int32_t low, int32_t high);

/* The 3x3 detector's strip kernels. Maps: a direction map of u8 codes
 * (0 none, 1 horizontal, 2 vertical, 3 and 4 diagonal; + 8 weak and + 16
 * strong local maximum after the suppression) at dstStride bytes per row
 * and a magnitude map of u16 at 2 * dstStride bytes; element j of a row is
 * image column j + 1. A strip of `height` (or `rows`) >= 5 source rows
 * writes map rows 2 .. rows-3 of the strip, W elements each (W = width
 * rounded up to 8 for the scalar-unit kernels, the width itself for the WMU
 * kernels), element 0 and the elements from image column width-2 on
 * holding no gradient. The gradient kernels return the strip's largest
 * magnitude.
 *
 * blur_3x3Gaussian2: dst[(i + 1) * stride + j] = the blur of rows i .. i+2
 *   at column j + 1, for j < width (reads columns 0 .. width+1).
 * FilterCanny3x3u8_mag3(_dxy): src at the strip's row 0, dir and mag at
 *   its row 1, tmp a row of at least width bytes; the planes at column 1 of
 *   the strip's row 2, dxyStride2 their pitch in elements (columns 0 ..
 *   width-1 of each written row).
 * FilterCanny3x3u8_dir3: dir and mag at the strip's row 1.
 * HysteresisProcessing: map = the direction map minus one byte, rows of W
 *   elements, stride the pitch of the map and of dst; traces rows 2 ..
 *   height-3 into dst.
 * ComputeGradientMag_wmu(_v3), NonMaxSuppression_wmu: the maps (and
 *   planes) at the strip's row 0; vlen is not used. */
ORVIK_API void blur_3x3Gaussian2(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                 uint32_t stride);
ORVIK_API uint32_t FilterCanny3x3u8_mag3(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *tmp,
                                         uint8_t *dir, uint16_t *mag, uint32_t srcStride, uint32_t dstStride);
ORVIK_API uint32_t FilterCanny3x3u8_mag3_dxy(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *tmp,
                                             uint8_t *dir, uint16_t *mag, uint32_t srcStride, uint32_t dstStride,
                                             int16_t *dx, int16_t *dy, uint32_t dxyStride2);
ORVIK_API void FilterCanny3x3u8_dir3(uint32_t height, uint32_t W, uint8_t *dir, const uint16_t *mag,
                                     int32_t tLow, int32_t tHigh, uint32_t dstStride);
ORVIK_API void HysteresisProcessing(uint32_t W, uint32_t height, const uint8_t *map, uint8_t *dst,
                                    uint32_t stride);
ORVIK_API uint32_t ComputeGradientMag_wmu(const uint8_t *src, uint32_t W, uint32_t rows, uint8_t *tmp,
                                          uint8_t *dir, uint16_t *mag, uint32_t srcStride, uint32_t dstStride,
                                          uint32_t vlen);
ORVIK_API uint32_t ComputeGradientMag_wmu_v3(const uint8_t *src, uint32_t W, uint32_t rows, uint8_t *tmp,
                                             uint8_t *dir, uint16_t *mag, uint32_t srcStride, uint32_t dstStride,
                                             uint32_t vlen, uint32_t dxyStride2, int16_t *dx, int16_t *dy);
ORVIK_API void NonMaxSuppression_wmu(int32_t tLow, int32_t tHigh, uint32_t W, uint32_t rows, uint8_t *dir,
                                     const uint16_t *mag, uint32_t dstStride, uint32_t vlen);

ORVIK_EXTERN_C_END

#endif
