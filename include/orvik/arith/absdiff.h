#ifndef ORVIK_ARITH_ABSDIFF_H
#define ORVIK_ARITH_ABSDIFF_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* dst = |src1 - src2| element by element; one stride serves both sources.
 * f32: the difference with its sign bit cleared. s32: the difference modulo
 * 2^32, negated when negative.
 *
 * Every entry below (not the reference forms): strides in bytes, 0 meaning
 * packed rows (width x pixel size); a null pointer, a zero width or height,
 * or a stride below its row fails the check, which is logged, and nothing
 * is written. */
ORVIK_API void orvAbsDiffu8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffs32(const int32_t *src1, const int32_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDifff32(const float *src1, const float *src2, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, float *dst, uint32_t dstStride);

/* dst = |src - value| with one value per channel (channels interleaved). */
ORVIK_API void orvAbsDiffVu8(const uint8_t *src, uint8_t value, uint32_t srcWidth, uint32_t srcHeight,
                             uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4u8(const uint8_t *src, uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                               uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dst,
                               uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3u8(const uint8_t *src, uint8_t value1, uint8_t value2, uint8_t value3, uint32_t srcWidth,
                               uint32_t srcHeight, uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVs32(const int32_t *src, int32_t value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4s32(const int32_t *src, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t *dst,
                                uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3s32(const int32_t *src, int32_t value1, int32_t value2, int32_t value3,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, int32_t *dst,
                                uint32_t dstStride);
ORVIK_API void orvAbsDiffVf32(const float *src, float value, uint32_t srcWidth, uint32_t srcHeight,
                              uint32_t srcStride, float *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4f32(const float *src, float value1, float value2, float value3, float value4,
                                uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, float *dst,
                                uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3f32(const float *src, float value1, float value2, float value3, uint32_t srcWidth,
                                uint32_t srcHeight, uint32_t srcStride, float *dst, uint32_t dstStride);

/* Reference forms: row by row, element by element; no checks, strides as
 * given. */
ORVIK_API void orvAbsDiffu8C(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                             uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffs32C(const int32_t *src1, const int32_t *src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDifff32C(const float *src1, const float *src2, uint32_t width, uint32_t height,
                              uint32_t srcStride, float *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVu8C(const uint8_t *src, uint8_t value, uint32_t width, uint32_t height, uint32_t srcStride,
                              uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVs32C(const int32_t *src, int32_t value, uint32_t width, uint32_t height,
                               uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVf32C(const float *src, float value, uint32_t width, uint32_t height, uint32_t srcStride,
                               float *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4u8C(const uint8_t *src, uint8_t value1, uint8_t value2, uint8_t value3, uint8_t value4,
                                uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4s32C(const int32_t *src, int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                                 uint32_t width, uint32_t height, uint32_t srcStride, int32_t *dst,
                                 uint32_t dstStride);
ORVIK_API void orvAbsDiffVc4f32C(const float *src, float value1, float value2, float value3, float value4,
                                 uint32_t width, uint32_t height, uint32_t srcStride, float *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3u8C(const uint8_t *src, uint8_t value1, uint8_t value2, uint8_t value3, uint32_t width,
                                uint32_t height, uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3s32C(const int32_t *src, int32_t value1, int32_t value2, int32_t value3, uint32_t width,
                                 uint32_t height, uint32_t srcStride, int32_t *dst, uint32_t dstStride);
ORVIK_API void orvAbsDiffVc3f32C(const float *src, float value1, float value2, float value3, uint32_t width,
                                 uint32_t height, uint32_t srcStride, float *dst, uint32_t dstStride);

/* Vector kernel: one row of width bytes; sources and destination at
 * multiples of the vector length vlen; the stride is not used. */
ORVIK_API void AbsDiffu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t stride,
                                         uint8_t *dst, uint32_t vlen);

ORVIK_EXTERN_C_END

#endif
