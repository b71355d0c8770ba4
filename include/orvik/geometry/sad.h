#ifndef ORVIK_GEOMETRY_SAD_H
#define ORVIK_GEOMETRY_SAD_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Sum of absolute differences of an 8x8 u8 patch with every 8x8 window of a
 * u8 image: the score of the window with top-left (x, y) (0 <= x <= w − 8,
 * 0 <= y <= h − 8), 0 .. 16320, goes to u16 result element (y + 4, x + 4);
 * no other result element is written. Strides in bytes; 0 selects srcWidth,
 * 8 (patch) and 2·srcWidth (result). A stride below its row, a zero size or
 * a null pointer is a failed check, logged, and nothing is written; images
 * below 8x8 get no scores. Images of 80 rows and more are shared among the
 * pool's workers. The first form takes a packed patch and a packed result. */
ORVIK_API void orvSumOfAbsoluteDiffs8x8u8(const uint8_t *patch, const uint8_t *refImg, uint32_t width,
                                          uint32_t height, uint32_t pitch, uint16_t *dst);
ORVIK_API void orvSumOfAbsoluteDiffs8x8u8_v2(const uint8_t *patch, uint32_t patchStride, const uint8_t *src,
                                             uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint16_t *dst,
                                             uint32_t dstStride);
/* The C form (arguments after the defaults; no checks). */
ORVIK_API void orvSumOfAbsoluteDiffs8x8u8_v2C(const uint8_t *patch, uint32_t patchStride, const uint8_t *src,
                                              uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                              uint16_t *dst, uint32_t dstStride);
/* The kernels: the scores of window rows y and y + 1 (src at column 0 of
 * source row y, dst at result element (y + 4, 4), patch packed), or of row y
 * only; srcWidth >= 8 and the rows they read exist. */
ORVIK_API void blk_sad8x8(const uint8_t *src, const uint8_t *patch, uint16_t *dst, uint32_t dstStride,
                          uint32_t srcStride, uint32_t srcWidth);
ORVIK_API void blk_sad8x8_oneDstRow(const uint8_t *src, const uint8_t *patch, uint16_t *dst, uint32_t dstStride,
                                    uint32_t srcStride, uint32_t srcWidth);

ORVIK_EXTERN_C_END

#endif
