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

ORVIK_EXTERN_C_END

#endif
