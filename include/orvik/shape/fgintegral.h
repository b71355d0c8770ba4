#ifndef ORVIK_SHAPE_FGINTEGRAL_H
#define ORVIK_SHAPE_FGINTEGRAL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A coarse foreground mask from integral images (u32 entry (y, x) = the sum
 * of rows 0..y-1 and columns 0..x-1) of a background and a current YCbCr
 * 4:2:0 frame: the Y integrals of srcHeight + 1 rows of srcWidth + 1
 * entries, the chroma ones of srcHeight / 2 + 1 rows of srcWidth / 2 + 1
 * entries; strides in bytes. Cells of srcWidth / outputWidth by srcHeight /
 * outputHeight pixels, one output byte each, are compared coarse to fine
 * (4 x 4, 2 x 2, then single cells, refining only where the coarser cell was
 * foreground) with displaced boxes of the background: a cell is background
 * (0) when one of its probes has Y, Cb and Cr sums within the scale's
 * thresholds (from threshold times the cell's area), else foreground
 * (255). At the finest scale, cells within two of the grid's border are
 * background. Output bytes beyond the coarsest grid stay 0; only the
 * outputWidth bytes of each mask row are written. Many cell rows are shared
 * among the pool's workers.
 *
 * Checks (logged; nothing written): null pointers, zero sizes, an output
 * larger than the image, integral strides below their rows (4 * (srcWidth +
 * 1) bytes for Y, 4 * (srcWidth / 2 + 1) for chroma), a mask stride below
 * outputWidth. */
ORVIK_API void orvFindForegroundIntegrateImageYCbCr420u32(
    const uint32_t *bgIntegralY, const uint32_t *bgIntegralCb, const uint32_t *bgIntegralCr,
    const uint32_t *fgIntegralY, const uint32_t *fgIntegralCb, const uint32_t *fgIntegralCr, uint32_t srcWidth,
    uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *outputMask,
    uint32_t outputWidth, uint32_t outputHeight, uint32_t outputMaskStride, float threshold);
/* The same on the caller's thread, after the same checks. */
ORVIK_API void orvFindForegroundIntegrateImageYCbCr420u32C(
    const uint32_t *bgIntegralY, const uint32_t *bgIntegralCb, const uint32_t *bgIntegralCr,
    const uint32_t *fgIntegralY, const uint32_t *fgIntegralCb, const uint32_t *fgIntegralCr, uint32_t srcWidth,
    uint32_t srcHeight, uint32_t srcYStride, uint32_t srcCbStride, uint32_t srcCrStride, uint8_t *outputMask,
    uint32_t outputWidth, uint32_t outputHeight, uint32_t outputMaskStride, float threshold);

ORVIK_EXTERN_C_END

#endif
