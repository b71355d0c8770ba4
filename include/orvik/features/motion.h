#ifndef ORVIK_FEATURES_MOTION_H
#define ORVIK_FEATURES_MOTION_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Motion history: where the silhouette src (u8, non-zero = motion) is set,
 * the history pixel takes timeStamp; elsewhere a stamp older than the
 * history window, timeStamp - maxHistory > h (exact, without 32-bit
 * wrap-around), is cleared to 0. Strides in bytes; 0 means packed (srcWidth,
 * 4 srcWidth). Rows at multiples of 8 (pointers and strides) take the vector
 * kernel, images taller than 40 rows per worker on the pool; every path
 * gives the same bits. A null pointer, a zero size or a stride below its row
 * is reported and nothing is written. */
ORVIK_API void orvUpdateMotionHistoryu8s32(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, int32_t *dst, uint32_t dstStride, int32_t timeStamp,
                                           int32_t maxHistory);
/* The same on the caller's thread, row by row; no checks (the history rows step by
 * whole elements: dstStride rounded down to a multiple of 4, as in the entry). */
ORVIK_API void orvUpdateMotionHistoryu8s32C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, int32_t *dst, uint32_t dstStride, int32_t timeStamp,
                                            int32_t maxHistory);
/* The update of width x height pixels by vectors; dstStride in s32
 * elements. Takes rows at any address (the entry gives it rows at multiples
 * of 8). */
ORVIK_API void Motion(const uint8_t *src, uint32_t width, uint32_t height, int32_t *dst, uint32_t srcStride,
                      uint32_t dstStride, int32_t timeStamp, int32_t maxHistory);

ORVIK_EXTERN_C_END

#endif
