#ifndef ORVIK_SHAPE_REGIONGROW_H
#define ORVIK_SHAPE_REGIONGROW_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Segmentations by region growing into u32 labels (0: none; regions 1, 2,
 * ... ; segLabelStride in bytes, 0 meaning 4 * srcWidth). Images of 1 or 3
 * interleaved channels; 4-neighbours.
 *
 * orvImageSegmentationSeedRegionGrows16: from each seed (x, y of
 * pointVector, read as signed values), every unlabelled pixel of its 3 x 3
 * neighbourhood inside the image starts a region, which takes every
 * 4-neighbour close to the reference: the pixel it grows from (mode 0) or
 * the seed (any other mode); close means |n - r| < threshGrow for one
 * channel and the sum of the squared channel differences (64-bit) below
 * threshGrow for three. srcStride in bytes, 0 meaning 2 * numChannel *
 * srcWidth. The labels are cleared first (srcWidth words per row); another
 * numChannel or no seed leaves them cleared. Returns 0, 3 for null
 * pointers, zero sizes or short strides (logged; nothing written), 5 when
 * the queue cannot be had (labels cleared).
 *
 * orvImageSegmentationRegionGrow: the whole 8-bit image: 4-neighbours whose
 * distance is below threshGrow are joined; then, while a pass removes at
 * least 5 % of the regions, each region is joined to its closest neighbour
 * by mean colour when it has fewer than minRegionSize pixels or the
 * distance is below threshGrow. Labels are numbered in raster order of each
 * region's first pixel and are written to segLabel and to the start of
 * workBuffer (rows segLabelStride apart), which is work memory of
 * segLabelStride * srcHeight + (10 + numChannel) * srcWidth * srcHeight
 * bytes at a multiple of 4. Returns 0; 1 for a misaligned workBuffer; 3 for
 * zero sizes, null pointers, numChannel not 1 or 3, sizes of 32768 or more,
 * short strides (srcStride 0: numChannel * srcWidth); nothing is written
 * then. */
ORVIK_API orvStatus orvImageSegmentationSeedRegionGrows16(const int16_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                          uint32_t srcStride, uint32_t numChannel,
                                                          uint32_t threshGrow, const uint32_t *pointVector,
                                                          uint32_t numSeed, uint32_t mode, uint32_t *segLabel,
                                                          uint32_t segLabelStride);
ORVIK_API orvStatus orvImageSegmentationRegionGrow(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, uint32_t numChannel, int32_t threshGrow,
                                                   uint32_t minRegionSize, uint32_t *segLabel,
                                                   uint32_t segLabelStride, uint32_t *workBuffer);

ORVIK_EXTERN_C_END

#endif
