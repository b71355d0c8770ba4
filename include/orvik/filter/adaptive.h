#ifndef ORVIK_FILTER_ADAPTIVE_H
#define ORVIK_FILTER_ADAPTIVE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Adaptive thresholds of 8-bit images: dst first receives a blur B of src
 * (Gaussian or box, 3x3, 5x5 or 11x11, with the renormalised frame of the
 * Gaussians and the zero border of the box means), then each pixel becomes
 * the low byte of maxValue where src > B - value and 0 elsewhere
 * (thresholdType 0), or the reverse (thresholdType 1). A thresholdType other
 * than 0 and 1 clears the srcWidth bytes of each destination row; a value
 * beyond what the rule can separate (above 255, or below -255 for type 0 and
 * -254 for type 1) fills dst with maxValue or 0 without a blur. Strides are
 * in bytes (0: srcWidth); dst must not overlap src. A null pointer, a zero
 * width or height, or a stride below srcWidth fails the check, which is
 * logged, and dst is left as it was; scratch that cannot be had sends rows
 * to a path needing none (the whole result). The comparison runs on the WMU for
 * images of 128 columns and more when units are reserved. */
#define ORV_ADAPTIVE_THRESHOLD_ARGS                                                                 \
    const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint32_t maxValue, \
        uint32_t thresholdType, int32_t value, uint8_t *dst, uint32_t dstStride
ORVIK_API void orvAdaptiveThresholdGaussian3x3u8(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdGaussian5x5u8(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdGaussian11x11u8(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean3x3u8(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean5x5u8(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean11x11u8(ORV_ADAPTIVE_THRESHOLD_ARGS);

/* Scalar references: the same results on the caller's thread, without an
 * entry trace or argument checks. */
ORVIK_API void orvAdaptiveThresholdGaussian3x3u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdGaussian5x5u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdGaussian11x11u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean3x3u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean5x5u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
ORVIK_API void orvAdaptiveThresholdMean11x11u8C(ORV_ADAPTIVE_THRESHOLD_ARGS);
#undef ORV_ADAPTIVE_THRESHOLD_ARGS

/* The comparison kernels: d = max(a - b, 0) per pixel; mode 0 writes the low
 * byte of maxValue where d > thr, mode 1 where thr > d, 0 elsewhere (thr at
 * most 255). dst may be a or b.
 * AdaptiveThresholdu8_wmu_asm: one row of width >= 1 pixels, rows at
 *   multiples of vlen; exactly the row's pixels are read and written.
 * AdaptiveThresholdu8Z_kernel_asm: numRows rows, any alignment (strides in
 *   bytes). */
ORVIK_API void AdaptiveThresholdu8_wmu_asm(const uint8_t *a, const uint8_t *b, uint32_t width, uint32_t vlen,
                                           uint8_t *dst, uint32_t thr, uint32_t maxValue, uint32_t mode);
ORVIK_API void AdaptiveThresholdu8Z_kernel_asm(const uint8_t *a, const uint8_t *b, uint32_t width, uint32_t numRows,
                                               uint32_t aStride, uint8_t *dst, uint32_t dstStride, uint32_t bStride,
                                               uint32_t thr, uint32_t maxValue, uint32_t mode);

ORVIK_EXTERN_C_END

#endif
