#ifndef ORVIK_FILTER_THRESHOLD_H
#define ORVIK_FILTER_THRESHOLD_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Thresholds of 8-bit images: every destination pixel depends only on the
 * source pixel at the same place, so src may equal dst. Strides are in
 * bytes; 0 means packed rows. Thresholds, bounds and output values are
 * 32-bit words compared as unsigned values; only the low byte of an output
 * value is stored. Only the srcWidth bytes of each destination row are
 * written. */

/* 255 where src >= threshold, else 0 (a threshold of 256 or more: 0
 * everywhere). Packed rows. */
ORVIK_API void orvFilterThresholdu8(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                    uint32_t threshold);
ORVIK_API void orvFilterThresholdu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                       uint32_t srcStride, uint8_t *dst, uint32_t dstStride, uint32_t threshold);
/* trueValue where src > threshold (strictly), else falseValue. Returns 0,
 * 3 after a failed check, 5 when the temporary of an in-place call cannot
 * be had (nothing written then). */
ORVIK_API orvStatus orvFilterThresholdu8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                            uint32_t threshold, uint32_t trueValue, uint32_t falseValue);
/* 255 where lowThresh <= src <= highThresh, else 0. */
ORVIK_API orvStatus orvFilterThresholdRangeu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                              uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                              uint32_t lowThresh, uint32_t highThresh);
/* trueValue where lowThresh <= src <= highThresh, else falseValue. Returns
 * 0, 3 after a failed check, 5 as orvFilterThresholdu8_v3. */
ORVIK_API orvStatus orvFilterThresholdRangeu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                                 uint32_t lowThresh, uint32_t highThresh, uint32_t trueValue,
                                                 uint32_t falseValue);
/* With t the Otsu level of the image (the smallest grey level that
 * maximises the between-class variance; 0 for a one-level image):
 * thresholdType 1 gives 255 where src <= t, any other type 255 where
 * src > t; 0 elsewhere. */
ORVIK_API void orvFilterThresholdOtsuu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                        uint32_t thresholdType);

/* Reference forms: plain rows at any alignment; src may equal dst. Strides
 * in bytes, 0 meaning packed rows. A failed check (null pointers, zero
 * sizes, a stride below its row) is logged and nothing is read or written;
 * the forms returning a status return 3 then, else 0. */
ORVIK_API void orvFilterThresholdu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                        uint32_t srcStride, uint8_t *dst, uint32_t dstStride, uint32_t threshold);
/* 255 where src < threshold, else 0 (a threshold of 256 or more: 255
 * everywhere). */
ORVIK_API void orvFilterThresholdinvu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                           uint32_t threshold);
ORVIK_API orvStatus orvFilterThresholdu8_v3C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                             uint32_t threshold, uint32_t trueValue, uint32_t falseValue);
ORVIK_API orvStatus orvFilterThresholdRangeu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                  uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                                  uint32_t lowThresh, uint32_t highThresh, uint32_t trueValue,
                                                  uint32_t falseValue);
/* The Otsu level (0 .. 254) of the srcWidth x srcHeight image, from its own
 * histogram in double precision. Both names are the same function. A
 * failed check (a null pointer, zero sizes, a stride below the row; 0
 * means packed rows) is logged and gives 0 without reading the image. */
ORVIK_API uint32_t iorvComputeOtsuThresholdu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride);
ORVIK_API uint32_t orvOtsuThresholdu8C(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride);
/* The Otsu threshold applied with the plain rows (thresholdType 1) or with
 * orvFilterThresholdu8_v2 (any other type). */
ORVIK_API void orvFilterThresholdOtsuu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                                         uint32_t thresholdType);

/* Scalar-unit kernels: height rows of width pixels at any width and
 * alignment (rows of 8-byte multiples are what the entries give them), with
 * the reference forms' result for every threshold; src may equal dst. Note
 * the argument order, dst and the threshold before the strides. */
ORVIK_API void FilterThresholdu8Z_v2(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                     uint32_t threshold, uint32_t srcStride, uint32_t dstStride);
ORVIK_API void FilterThresholdu8invZ_v2(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                        uint32_t threshold, uint32_t srcStride, uint32_t dstStride);
ORVIK_API void FilterThresholdu8Z_v3(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                     uint32_t threshold, uint32_t srcStride, uint32_t dstStride,
                                     uint32_t trueValue, uint32_t falseValue);
/* trueValue where src < threshold, else falseValue. */
ORVIK_API void FilterThresholdu8invZ_v3(const uint8_t *src, uint32_t width, uint32_t height, uint8_t *dst,
                                        uint32_t threshold, uint32_t srcStride, uint32_t dstStride,
                                        uint32_t trueValue, uint32_t falseValue);
ORVIK_API void thresholdRangeu8(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstStride, uint32_t lowThresh, uint32_t highThresh,
                                uint32_t trueValue, uint32_t falseValue);

/* WMU row kernels: one row of width pixels; exactly the row's bytes are
 * read and written, at any address (vlen and the unused words are not
 * read). */
ORVIK_API void FilterThresholdu8Z_v2_wmuAlgn(const uint8_t *src, uint32_t width, uint8_t *dst, uint32_t threshold,
                                             uint32_t vlen);
ORVIK_API void FilterThresholdinvu8Z_v2_wmuAlgn(const uint8_t *src, uint32_t width, uint8_t *dst,
                                                uint32_t threshold, uint32_t vlen);
ORVIK_API void FilterThresholdu8Z_v3_wmuAlgn(const uint8_t *src, uint32_t width, uint8_t *dst, uint32_t threshold,
                                             uint32_t vlen, uint32_t unused0, uint32_t unused1, uint32_t trueValue,
                                             uint32_t falseValue);
ORVIK_API void FilterThresholdRangeu8Z_v2_wmuAlgn(const uint8_t *src, uint32_t width, uint8_t *dst, uint32_t vlen,
                                                  uint32_t lowThresh, uint32_t highThresh, uint32_t unused0,
                                                  uint32_t unused1, uint32_t trueValue, uint32_t falseValue);

ORVIK_EXTERN_C_END

#endif
