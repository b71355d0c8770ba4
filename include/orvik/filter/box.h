#ifndef ORVIK_FILTER_BOX_H
#define ORVIK_FILTER_BOX_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Box (mean) filters of 8-bit images: each pixel is the sum S of the N x N
 * window around it (N = 3, 5, 11) times a 16-bit reciprocal of N * N,
 * (S * K + 32768) >> 16 with K = 7282, 2621, 542. Pixels outside the image
 * count as 0 and the divisor stays N * N, unless a border type says
 * otherwise. Strides are in bytes; 0 means packed rows. Source and
 * destination must not overlap. Every path gives the same bytes. */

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

ORVIK_EXTERN_C_END

#endif
