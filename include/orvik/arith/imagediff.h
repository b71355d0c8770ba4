#ifndef ORVIK_ARITH_IMAGEDIFF_H
#define ORVIK_ARITH_IMAGEDIFF_H

#include "../types.h"
#include "../frame/numeric.h"

ORVIK_EXTERN_C_BEGIN

/* dst = src1 - src2 element by element; one stride serves both sources, the
 * destination has its own (bytes; 0 means packed rows). Results:
 *   u8:   negative differences give 0;
 *   s16:  saturated to [-32768, 32767];
 *   u8s8: (a >> 1) - (b >> 1), in [-127, 127];
 *   f32:  the IEEE single-precision difference (strides used in whole elements);
 *   u8f32: the integer difference, exactly (destination stride in whole elements).
 * Bad arguments are reported in the log and nothing is written. */
ORVIK_API void orvImageDiffu8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                              uint8_t *dst);
ORVIK_API void orvImageDiffu8_v2(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffs16(const int16_t *src1, const int16_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, int16_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffu8s8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                                uint32_t srcStride, int8_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDifff32(const float *src1, const float *src2, uint32_t srcWidth, uint32_t srcHeight,
                               uint32_t srcStride, float *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffu8f32(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth, uint32_t srcHeight,
                                 uint32_t srcStride, float *dst, uint32_t dstStride);

/* Reference forms: row by row, element by element; strides in bytes. */
ORVIK_API void orvImageDiffu8C(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                               uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffs16C(const int16_t *src1, const int16_t *src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, int16_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffu8s8C(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                 uint32_t srcStride, int8_t *dst, uint32_t dstStride);
ORVIK_API void orvImageDifff32C(const float *src1, const float *src2, uint32_t width, uint32_t height,
                                uint32_t srcStride, float *dst, uint32_t dstStride);
ORVIK_API void orvImageDiffu8f32C(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                  uint32_t srcStride, float *dst, uint32_t dstStride);

/* Vector row kernels: one row of width bytes (2 x elements for s16); the
 * stride is not used; vlen is the vector length of the held context. Exactly
 * width bytes are read from each source and written. */
ORVIK_API void ImageDiffu8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                           uint32_t src1Stride, uint8_t *dst, uint32_t vlen);
ORVIK_API void ImageDiffs16ZAligned_wmu_asm(const int16_t *src1, const int16_t *src2, uint32_t width,
                                            uint32_t src1Stride, int16_t *dst, uint32_t vlen);
ORVIK_API void ImageDiffu8s8ZAligned_wmu_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width,
                                             uint32_t src1Stride, int8_t *dst, uint32_t vlen);

/* Scalar-unit block kernels: rows of width elements, strides in bytes. They
 * return without writing unless src1, src2, dst and both strides are
 * multiples of 8. */
ORVIK_API void imageDiffu8Z(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t rows,
                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride);
ORVIK_API void imageDiffs16Z(const int16_t *src1, const int16_t *src2, uint32_t width, uint32_t rows,
                             uint32_t srcStride, int16_t *dst, uint32_t dstStride);
ORVIK_API void imageDiffu8s8Z(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t rows,
                              uint32_t srcStride, int8_t *dst, uint32_t dstStride);
/* f32 block kernel; strides in elements. */
ORVIK_API void ImageDifff32Z_asm(const float *src1, const float *src2, uint32_t width, uint32_t rows,
                                 uint32_t srcStride, float *dst, uint32_t dstStride);
/* u8 -> f32 block kernel; source stride in bytes, destination stride in
 * elements. */
ORVIK_API void ImageDiffu8f32Z_asm(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t rows,
                                   uint32_t srcStride, float *dst, uint32_t dstStride);
/* f32 minus a circular buffer of dspfloat numbers: src2 holds circBytes / 8
 * numbers, read one per element and wrapping to its start, continuing across
 * rows. Each result is the dspfloat difference of float_to_dspfloat_asm(a)
 * and the next number, converted back with dspfloat_to_float_asm; its bits
 * ANDed with mask are stored. Strides in elements. A buffer of fewer than 8
 * bytes holds no number: nothing is written. */
ORVIK_API void ImageDifffV32Z_asm(const float *src1, const dspfloat *src2, uint32_t width, uint32_t rows,
                                  uint32_t srcStride, uint32_t *dst, uint32_t dstStride, uint32_t circBytes,
                                  uint32_t mask);

ORVIK_EXTERN_C_END

#endif
