#ifndef ORVIK_COLOR_BANDED_H
#define ORVIK_COLOR_BANDED_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Conversions that share a tall image's rows among the pool's workers in bands: RGB888 to grey
 * and to YCrCb, and the chroma swap. They return nothing; every path of an entry writes the same
 * bytes, and calls on different images may run at the same time.
 *
 * Sources are red-first RGB888 (byte 0 red, 1 green, 2 blue). Arithmetic shifts, each result of a
 * conversion:
 *   Grey = (19595 R + 38469 G + 7471 B + 32768) >> 16
 *   Y    = (9798 R + 19235 G + 3736 B + 16384) >> 15
 *   Cr   = 128 + ((16384 R - 13720 G - 2664 B + 16384) >> 15), clamped to 255
 *   Cb   = 128 + ((-5529 R - 10855 G + 16384 B + 16384) >> 15), clamped to 255
 * YCrCb images hold the three bytes Y, Cr, Cb per pixel.
 *
 * Strides are in bytes; 0 means packed rows (3 x width for RGB888 and YCrCb, width for grey,
 * 2 x width for the chroma pairs). A zero width or height, a null plane or a stride below its
 * plane's row is reported through the library's assertion message (naming the entry) and nothing
 * is written. */

/* RGB888 to grey. Images taller than 40 x the pool's worker count are converted in bands on the
 * pool. */
ORVIK_API void orvColorRGB888ToGrayu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                      uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* RGB888 to YCrCb at any strides. Rows that are not packed in both images take the reference
 * rows and log the level-2 note "orvColorRGB888toYCrCbu8Z doesn't have a strided Z6
 * implementation. So, calling the C-implementaion." (once per band on the pool). */
ORVIK_API void orvColorRGB888toYCrCbu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
/* RGB888 to YCrCb over width x height packed pixels (both images one contiguous run). */
ORVIK_API void orvColorRGB888toYCrCbu8(const uint8_t *pRGB, uint32_t width, uint32_t height, uint8_t *pYCrCb);

/* The row kernels: grey over `height` rows at the strides (0: packed), exactly width bytes a
 * row; YCrCb over width x height contiguous pixels, exactly 3 x width x height bytes. Any width
 * and alignment. Like the references below, they write nothing for a zero size, and report a
 * null plane or a stride below its row (naming themselves) and write nothing. */
ORVIK_API void ColorRGB888ToGrayu8Z(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstStride);
ORVIK_API void RGB2YCbCr(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst);

/* The references, pixel by pixel (zero strides: packed rows). */
ORVIK_API void orvColorRGB888ToGrayu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvColorRGB888toYCrCbu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                        uint8_t *dst, uint32_t dstStride);

/* Chroma swap: exchanges the two bytes of every pair of an interleaved chroma plane ((Cb, Cr) to
 * (Cr, Cb) or back). srcWidth counts pairs: a row holds 2 x srcWidth bytes. Images taller than
 * 29 rows whose pointers and strides are multiples of 8 are swapped in bands on the pool. Source
 * and destination must not overlap. */
ORVIK_API void orvColorCbCrSwapu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstStride);
/* One row of `width` pairs; any alignment; exactly 2 x width bytes written. */
ORVIK_API void CbCrSwap_asm(const uint8_t *src, uint8_t *dst, uint32_t width);
/* The reference (zero strides: packed rows). */
ORVIK_API void orvColorCbCrSwapu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
