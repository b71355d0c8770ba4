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

/* The band kernel of one channel, on the caller's thread, with the same
 * bytes as orvScaleUpPolyu8. The geometry: startX, stepX, startY, stepY as
 * above (Q17); the margins are the driver's and not read. */
typedef struct scaleUpPolyGeometry {
    uint32_t leftMargin;    /* 2 */
    uint32_t rightMargin;   /* floor(centre of the last output column) + 3 - srcWidth */
    uint32_t bottomMargin;  /* floor(centre of the last output row) + 3 - srcHeight */
    uint32_t startX;
    uint32_t stepX;
    uint32_t startY;
    uint32_t stepY;
} scaleUpPolyGeometry;

/* The pool's job record of the up-scaling (the kernel reads the planes and
 * the geometry; the token and the counter are the driver's). */
typedef struct ScaleUpPolyJob {
    void *token;          /* the driver's karvo_synctoken */
    uint32_t nextChunk;   /* next 80-row chunk (atomic) */
    const uint8_t *src;
    uint32_t srcWidth;
    uint32_t srcHeight;
    uint32_t srcStride;
    uint8_t *dst;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t dstStride;
    const scaleUpPolyGeometry *geometry;
} ScaleUpPolyJob;

/* Output rows firstRow .. endRow - 1 of the job, with the phases' taps of
 * `phases` (polyCubicQ9). The taps are clamped to the image, so the kernel
 * reads only the source's rows of srcWidth bytes, whatever the geometry;
 * rightMargin is not read. buffer (8-byte aligned) holds 33 x dstWidth +
 * srcWidth bytes: the column taps and one intermediate row. Null pointers,
 * zero sizes, strides below their rows or rows past dstHeight are reported
 * and nothing is written. */
ORVIK_API void scale_polyUp(const ScaleUpPolyJob *job, uint32_t firstRow, uint32_t endRow, const int16_t (*phases)[4],
                            uint32_t rightMargin, void *buffer);

ORVIK_EXTERN_C_END

#endif
