#ifndef ORVIK_FEATURES_HOG_H
#define ORVIK_FEATURES_HOG_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The vote tables of 9 bins over 0..179 degrees: for each angle the bin and
 * weight (of 32) of the two bins that share its vote. */
ORVIK_API extern const uint8_t hogBin9Tab1[180];
ORVIK_API extern const uint8_t hogBin9Tab2[180];
ORVIK_API extern const uint8_t hogWeight9Tab1[180];
ORVIK_API extern const uint8_t hogWeight9Tab2[180];

/* Histograms of oriented gradients from a strength and an orientation image
 * (u16, whole degrees). normMethod 0 and 1: per-cell histograms of binSize
 * bins over 0..179 degrees (votes split between two bins), blocks of
 * blockSize pixels every blockStep pixels normalised by their L2 norm (0:
 * scaled to 127; 1: clipped at 0.2, which becomes 127); blocks whose step is a
 * multiple of cellSize share their cells' integer histograms (cell energies in
 * 64 bits), other steps take a single-precision path. normMethod 2: the cell
 * features of Felzenszwalb et al. for every interior cell (3 binSize + 5
 * channels, channel-planar), pixels past the image counting 0 and
 * orientations wrapping within their 2 binSize bins.
 *
 * orvHOGInit gives featureLength for the parameters (methods 0, 1: nbx nby
 * (blockSize / cellSize)^2 binSize; 2: (Cx - 2)(Cy - 2)(3 binSize + 5), Cx and Cy
 * the image's cells rounded to the nearest) and a handle holding the last
 * vote tables. Returns 0, 5 when the handle cannot be had, or 3 (reported,
 * nothing written): a null pointer, a zero width, height, cellSize, blockSize,
 * blockStep or binSize, a block larger than the image, fewer than 2 cells a
 * side for method 2, normMethod above 2, a length past 32 bits. */
ORVIK_API orvStatus orvHOGInit(uint32_t width, uint32_t height, uint32_t cellSize, uint32_t blockSize,
                               uint32_t blockStep, uint32_t binSize, uint32_t normMethod, uint32_t *featureLength,
                               void **hogHandle);
/* Releases a handle (a null one is reported). */
ORVIK_API void orvHOGDeInit(void *hogHandle);
/* The features into hogVector (featureLength u16, at least what orvHOGInit
 * gave for these parameters). Strides in bytes, 0 meaning 2 width, used
 * rounded down to even. Returns 0; 5: a null handle (methods 0, 1) or
 * working memory refused; 3 (nothing written): the checks of orvHOGInit, null
 * images or vector, a stride below its row (reported as the assertion
 * "strengthStride>=(width*2) && orientationStride>=(width*2)"), a featureLength
 * below the parameters' length. */
ORVIK_API orvStatus orvExtractHOGu16(const uint16_t *strength, uint32_t width, uint32_t height, uint32_t strengthStride,
                                     const uint16_t *orientation, uint32_t orientationStride, uint32_t cellSize,
                                     uint32_t blockSize, uint32_t blockStep, uint32_t binSize, uint32_t normMethod,
                                     uint16_t *hogVector, uint32_t featureLength, void *hogHandle);
/* The scalar layer of the two: the same arguments after the defaults and
 * checks. */
ORVIK_API orvStatus orvHOGInitC(uint32_t width, uint32_t height, uint32_t cellSize, uint32_t blockSize,
                                uint32_t blockStep, uint32_t binSize, uint32_t normMethod, uint32_t *featureLength,
                                void **hogHandle);
ORVIK_API orvStatus orvExtractHOGu16C(const uint16_t *strength, uint32_t width, uint32_t height,
                                      uint32_t strengthStride, const uint16_t *orientation, uint32_t orientationStride,
                                      uint32_t cellSize, uint32_t blockSize, uint32_t blockStep, uint32_t binSize,
                                      uint32_t normMethod, uint16_t *hogVector, uint32_t featureLength,
                                      void *hogHandle);

ORVIK_EXTERN_C_END

#endif
