#ifndef ORVIK_RESAMPLE_AREA_H
#define ORVIK_RESAMPLE_AREA_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Area down-scaling by any factors: source column i belongs to destination
 * column floor(i * dstWidth / srcWidth), source row j to destination row
 * floor(j * dstHeight / srcHeight), and every destination pixel is the
 * average of its cell of n pixels, S / n rounded half up (exactly), on every
 * path: the vector unit's rows when units are reserved and the area ratio is
 * at most 256, 32-row groups on the pool for 8-byte aligned images, the
 * caller's thread otherwise. Zero strides mean packed rows. Failed checks
 * (null pointers, zero sizes, strides below their rows, a destination larger
 * than the source) and allocation failures are reported and nothing is
 * written. */
ORVIK_API void orvScaleDownMNu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
/* Two interleaved channels (widths count two-byte pixels), averaged
 * separately over the same cells; also requires srcWidth <= 20 dstWidth and
 * srcHeight <= 20 dstHeight. */
ORVIK_API void orvScaleDownMNInterleaveu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride);

/* Cell sizes of one axis (destination size at most the source size): one
 * byte per destination column (sizes above 255 kept modulo 256), one u16 per
 * destination row (modulo 65536). */
ORVIK_API void scale_downMN_h_input_sizes(uint32_t srcWidth, uint32_t dstWidth, uint8_t *table);
ORVIK_API void scale_downMN_v_input_sizes(uint32_t srcHeight, uint32_t dstHeight, uint16_t *table);

/* The kernels below compute the same cells and the same rounded averages as
 * the entries, on the caller's thread.
 *
 * The record of the 32-row band kernels: the pool's job record of the band
 * paths. The kernels read the geometry, the column counts (those of
 * scale_downMN_h_input_sizes: each at least 1, together srcWidth, or the
 * kernel reports and writes nothing) and nothing else; the counters, the
 * group table and the per-worker scratch (one entry per worker, up to 16)
 * are the driver's. */
typedef struct ScaleDownMNBandJob {
    void *token;                     /* the driver's karvo_synctoken */
    uint32_t nextGroup;              /* next group of 32 destination rows (atomic) */
    uint32_t workerIndex;            /* next worker index (atomic) */
    const uint8_t *const *groupSrc;  /* first source row of each group (scale_downMN_fill_src_array) */
    uint32_t srcWidth;               /* pixels */
    uint32_t srcHeight;
    uint32_t srcStride;              /* bytes */
    uint8_t *dst;
    uint32_t dstWidth;
    uint32_t dstHeight;
    uint32_t dstStride;
    const uint8_t *colCounts;        /* dstWidth entries */
    const uint16_t *rowCounts;       /* dstHeight entries */
    void *scratch[16];               /* per worker: the first (or only) scratch */
    void *scratch2[16];              /* per worker: the second scratch of two channels */
} ScaleDownMNBandJob;

/* One band of `rows` (1 to 32) destination rows of one channel: source from
 * src (the band's first source row), destination from dst, row counts from
 * rowCounts (rows entries; a row of count 0 is skipped, neither read nor
 * written); scratch holds 4 x srcWidth bytes (4-byte aligned). Reads the
 * rows' source rows of srcWidth bytes, nothing else of the image. */
ORVIK_API void scale_DownMN_callback_asm(const uint8_t *src, uint8_t *dst, uint32_t rows, void *scratch,
                                        const uint16_t *rowCounts, const ScaleDownMNBandJob *job);
/* The same for two interleaved channels (srcWidth and dstWidth count
 * two-byte pixels); scratch and scratch2 hold 4 x srcWidth bytes each (the
 * column sums of the first and of the second channel). */
ORVIK_API void scale_DownMNInterleave(const uint8_t *src, uint8_t *dst, uint32_t rows, void *scratch, void *scratch2,
                                     const uint16_t *rowCounts, const ScaleDownMNBandJob *job);
/* The whole image of one channel: writes the column counts into colCounts
 * (dstWidth bytes) and sums the cells' rows into the two row buffers
 * (srcWidth u16 each, destination rows alternating between them). Strides
 * are not defaulted; cells must be at most 255 columns wide and 257 rows
 * high (16-bit column sums), the destination no larger than the source:
 * otherwise, and for null pointers or zero sizes, it reports and writes
 * nothing. */
ORVIK_API void scale_DownMN(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                           uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                           uint8_t *colCounts, uint16_t *rowBuffer0, uint16_t *rowBuffer1);
/* The group table of the band paths: table[g] = src + (the sum of the first
 * g x groupRows row counts) x srcStride for g = 0 .. groups (groups + 1
 * entries: one past the last full group), from groups x groupRows row
 * counts. */
ORVIK_API void scale_downMN_fill_src_array(uint32_t groups, uint32_t groupRows, uint32_t srcStride,
                                          const uint16_t *rowCounts, const uint8_t **table, const uint8_t *src);

ORVIK_EXTERN_C_END

#endif
