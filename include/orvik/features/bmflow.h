#ifndef ORVIK_FEATURES_BMFLOW_H
#define ORVIK_FEATURES_BMFLOW_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Block-matching optical flow over 16 x 16 blocks. A grid of blocks
 * (top-left corners) covers the region of interest: columns from roiLeft
 * rounded down to a multiple of shiftSize, every shiftSize pixels, up to
 * min(roiRight rounded up to a multiple of shiftSize, srcWidth) - 16, rows
 * alike. A block is skipped when its mean in src1 is below 20, or when it
 * differs from the same block of src2 by little more than a brightness
 * shift (zero-mean SAD below 8% of its sum plus 1280). The others are
 * searched in src2 over top-left corners within +-searchWidth and
 * +-searchHeight of the block (inside the image), in steps of searchStep,
 * rows then columns ascending, by the sum of absolute differences; the first
 * strictly smaller SAD wins, starting from the block in place. A step of 2
 * or more is refined over the 8 neighbours of the best. A block is reported
 * when its best SAD is below half the largest SAD seen and below half its
 * sum, and the best is not in place: locX/locY its corner, mvX/mvY the
 * corner of its match (absolute), in row-major grid order; *numMv the count.
 * The arrays need room for one entry per grid block. usePrevious is only
 * logged. Both images share srcStride (bytes; any value of at least
 * srcWidth).
 * Returns 0; 1 for a null pointer; 2 for a region narrower or lower than 16
 * (or inverted), an image smaller than 16 x 16, a stride below the width, a
 * region outside the image, a shiftSize or searchStep of 0. Nothing is
 * written (not even *numMv) unless 0 is returned. */
ORVIK_API int orvTrackBMOpticalFlow16x16u8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth,
                                           uint32_t srcHeight, uint32_t srcStride, uint32_t roiLeft, uint32_t roiTop,
                                           uint32_t roiRight, uint32_t roiBottom, uint32_t shiftSize,
                                           uint32_t searchWidth, uint32_t searchHeight, uint32_t searchStep,
                                           int32_t usePrevious, uint32_t *numMv, uint32_t *locX, uint32_t *locY,
                                           uint32_t *mvX, uint32_t *mvY);

/* Block kernels over 16 rows of 16 pixels at any address (the aligned and
 * unaligned forms give the same results): the pixel sum; the zero-mean SAD
 * sum |(a - b) - m| for m from -255 to 255; the SAD with a stride per
 * block. No checks. */
ORVIK_API uint32_t track_bm_blksum_16x16_asm(const uint8_t *block, uint32_t stride);
ORVIK_API uint32_t track_bm_blksum_16x16_aligned_asm(const uint8_t *block, uint32_t stride);
ORVIK_API uint32_t track_bm_blksum_16x16_unaligned_asm(const uint8_t *block, uint32_t stride);
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_asm(const uint8_t *a, const uint8_t *b, uint32_t stride, int32_t m);
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_aligned_asm(const uint8_t *a, const uint8_t *b, uint32_t stride,
                                                            int32_t m);
ORVIK_API uint32_t track_bm_sad_zero_mean_16x16_unaligned_asm(const uint8_t *a, const uint8_t *b, uint32_t stride,
                                                              int32_t m);
ORVIK_API uint32_t sad_16x16(const uint8_t *a, const uint8_t *b, uint32_t strideA, uint32_t strideB);
ORVIK_API uint32_t sad_16x16_aligned_asm(const uint8_t *a, const uint8_t *b, uint32_t strideA, uint32_t strideB);
ORVIK_API uint32_t sad_16x16_unaligned_asm(const uint8_t *a, const uint8_t *b, uint32_t strideA, uint32_t strideB);

ORVIK_EXTERN_C_END

#endif
