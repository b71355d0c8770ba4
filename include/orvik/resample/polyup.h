#ifndef ORVIK_RESAMPLE_POLYUP_H
#define ORVIK_RESAMPLE_POLYUP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Polyphase up-scaling with the four-tap Keys cubic (a = -0.5) in 32 phases
 * of Q9 taps (polyCubicQ9). Positions are Q17: step = floor(src 2^17 / dst),
 * start = floor((step + 2^17) / 2), pos = start + i step; t = pos >> 11,
 * u = (t + 1) >> 1, k = u >> 5, phase = u & 31; the taps are source indices
 * k - 2 .. k + 1 clamped to the image. Rows first into an 8-bit row of the
 * source width, then the columns: each sample is
 * clamp(((sum >> 8) + 1) >> 1, 0, 255). Zero strides mean packed rows.
 * Failed checks (null pointers, zero sizes, a destination smaller than the
 * source, strides below their rows) and allocation failures are reported and
 * nothing is written. Aligned images (pointers, strides and widths multiples
 * of 8, dstWidth at most 254 srcWidth) run in 80-row bands on the pool, the
 * others on the caller's thread, with the same bytes. */
ORVIK_API void orvScaleUpPolyu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* Two interleaved channels (widths count two-byte pixels), filtered
 * separately; the rows start at floor((floor((step + 2^17) / 2) + step - 2^17 -
 * 2^11) / 2) (arithmetic), half a source row earlier than one channel. */
ORVIK_API void orvScaleUpPolyInterleaveu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride);

/* The 32 phases of four Q9 taps (each phase sums to 512). */
ORVIK_API extern const int16_t polyCubicQ9[32][4];

ORVIK_EXTERN_C_END

#endif
