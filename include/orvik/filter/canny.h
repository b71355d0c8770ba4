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
 * walks pass only pixels at or above t_low. A failed check (null pointers,
 * zero sizes, a stride below its row) or a working set that cannot be had
 * is logged and nothing is written: dst and the planes keep their bytes. */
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

/* Canny edges with Sobel derivatives of size kernelSize (3, 5 or 7, border
 * replicated) left in the caller's planes gx and gy (gradStride bytes per
 * row). Magnitude m: normType 1 (L2) gx^2 + gy^2, any other value (L1)
 * |gx| + |gy|, compared as signed 32-bit values. Thresholds from the
 * absolute values a of lowThresh and highThresh: L1 min(a, 32767), L2 a^2
 * up to 32766 and 32767^2 above. A pixel with m > T_low is kept where it is
 * a local maximum across its edge: horizontal when 13573 |gx| > 32768 |gy|
 * (m > left, m >= right), vertical when 32768 |gy| > 79109 |gx| (m > above,
 * m >= below), else diagonal (gx gy >= 0: m > up-left and m > down-right;
 * otherwise up-right and down-left), magnitudes outside the image 0. Kept
 * pixels with m > T_high are strong; every kept pixel 8-connected through
 * kept pixels to a strong one is an edge: dst 255, every other pixel 0.
 *
 * Strides in bytes; 0 means packed rows (2 * srcWidth for the planes); the
 * planes' stride is used rounded down to even. Returns 0; 3 for a kernel
 * size other than 3, 5, 7 or after a failed check (null pointers, zero
 * sizes, strides below their rows); 5 when the working
 * buffer cannot be had (the planes hold the derivatives, dst is untouched).
 * Odd widths and buffers not at multiples of 8 bytes (strides of the planes
 * at 4) run the reference; images of more than 59 rows run one row range
 * per pool worker. */
ORVIK_API orvStatus orvFilterCannyu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t kernelSize, int32_t lowThresh, int32_t highThresh, int32_t normType,
                                     uint8_t *dst, uint32_t dstStride, int16_t *gx, int16_t *gy,
                                     uint32_t gradStride);

/* The general detector's row kernels. Magnitude rows hold width + 3 u32:
 * two zeros, the magnitudes of pixels 0 .. width-1, a zero; map rows 8 zero
 * bytes, the results (0, 128 candidate, 255 strong) and a zero byte. The
 * pixel stack holds offsets of map bytes from mapBase; the kernels take and
 * return the slot past its last entry.
 *   cannyu8_mag_L1/L2: rows magnitude rows, magRowBytes apart, from the
 *     gradient rows gradStride bytes apart.
 *   cannyu8_nonmax_surpression_L1/L2: image rows y0 .. y0+rows-1, with
 *     gxNext, gyNext the gradient rows of y0 + 1, mapRow the map row of
 *     y0, ring0 the magnitudes of row y0 - 1 (or zeros) and ring0 +
 *     magRowBytes those of row y0; the below row lies 4 * (width + 2) bytes
 *     after the current one and the three rotate from row to row. ringOut
 *     receives (above, current, free) for row y0 + rows.
 *   cannyu8_stack: one row with the ring (above, current, below) given.
 *   With a null stackTop these two push nothing (and return null).
 *   cannyu8_hysteris_process: turns every candidate 8-connected to a
 *     stacked pixel into 255 (neighbours left, right, up, up-left,
 *     up-right, down, down-left, down-right). */
ORVIK_API void cannyu8_mag_L1(uint32_t width, uint32_t rows, const int16_t *gx, const int16_t *gy,
                              uint32_t gradStride, uint32_t magRowBytes, uint32_t *dst);
ORVIK_API void cannyu8_mag_L2(uint32_t width, uint32_t rows, const int16_t *gx, const int16_t *gy,
                              uint32_t gradStride, uint32_t magRowBytes, uint32_t *dst);
ORVIK_API uint32_t *cannyu8_nonmax_surpression_L1(uint32_t width, uint32_t rows, const int16_t *gxNext,
                                                  const int16_t *gyNext, uint32_t gradStride, uint32_t magRowBytes,
                                                  uint32_t *stackTop, uint8_t *mapRow, int32_t tLow, int32_t tHigh,
                                                  uint32_t *ring0, uint32_t mapPitch, uint32_t **ringOut,
                                                  const uint8_t *mapBase);
ORVIK_API uint32_t *cannyu8_nonmax_surpression_L2(uint32_t width, uint32_t rows, const int16_t *gxNext,
                                                  const int16_t *gyNext, uint32_t gradStride, uint32_t magRowBytes,
                                                  uint32_t *stackTop, uint8_t *mapRow, int32_t tLow, int32_t tHigh,
                                                  uint32_t *ring0, uint32_t mapPitch, uint32_t **ringOut,
                                                  const uint8_t *mapBase);
ORVIK_API uint32_t *cannyu8_stack(const int16_t *gxRow, const int16_t *gyRow, uint32_t width, uint32_t *const *ring,
                                  int32_t tLow, int32_t tHigh, uint32_t *stackTop, uint8_t *mapRow,
                                  const uint8_t *mapBase);
ORVIK_API void cannyu8_hysteris_process(uint32_t *stackBase, uint32_t *stackTop, uint32_t mapPitch,
                                        uint8_t *mapBase);

ORVIK_EXTERN_C_END

#endif
