#ifndef ORVIK_RESAMPLE_UPSAMPLE_H
#define ORVIK_RESAMPLE_UPSAMPLE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Two-times up-sampling of 8-bit images with fixed bilinear weights: output
 * sample 2i + 1 lies a quarter of a source pixel after source sample i,
 * 2i + 2 a quarter before sample i + 1, and the first and last output samples
 * (and rows) copy the first and last source samples (and rows). One
 * direction: (3a + b + 2) >> 2; both: (9a + 3b + 3c + d + 8) >> 4, the first
 * and last rows and columns by the one-direction rule.
 *
 * The planar forms take one byte per pixel, the interleaved forms two
 * (channel 0, channel 1, each up-sampled on its own). Destinations:
 *   Vertical:    srcWidth pixels by 2 x srcHeight rows
 *   Horizontal:  2 x srcWidth pixels by srcHeight rows
 *   2D:          2 x srcWidth pixels by 2 x srcHeight rows
 * Strides are in bytes; 0 means packed rows. Null pointers, zero sizes and
 * strides below their rows are reported and nothing is written. */
ORVIK_API void orvUpsampleVerticalu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvUpsampleHorizontalu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvUpsample2Du8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvUpsampleVerticalInterleavedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvUpsampleHorizontalInterleavedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvUpsample2DInterleavedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstStride);

ORVIK_EXTERN_C_END

#endif
