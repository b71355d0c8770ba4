#ifndef ORVIK_RESAMPLE_PYRAMID_H
#define ORVIK_RESAMPLE_PYRAMID_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Image pyramids: caller-owned arrays of numLevels levels (orvPyrLevel with
 * packed rows, orvPyrLevel_v2 with a stride), level 0 the base image, each
 * further level a 5x5-Gaussian reduction of the one before.
 *
 * orvPyramidAllocate: levels i >= 1 get width(i - 1) >> 1 by
 * height(i - 1) >> 1 pixels of bytesPerPixel bytes, 32-byte aligned; level 0
 * gets a buffer only when allocateBase is not 0 (and is not written
 * otherwise). Returns 0, or -1 (numLevels 0 or above 32, a null array, or a
 * refused allocation: the levels before it stay allocated, the failed one is
 * null).
 *
 * orvPyramidAllocate_v2: level 0 keeps baseStride (0: packed) and gets a
 * buffer of baseStride x baseHeight bytes when allocateBase is not 0 (else a
 * null pointer); levels i >= 1 record width(i - 1) >> 1 by height(i - 1) >> 1
 * pixels and a stride of the row rounded up to 128 bytes, 128-byte aligned.
 * Each buffer also holds the larger levels orvPyramidCreateu8_v3 writes into
 * it: rounded-up halvings, and the quarter-octave levels whose rows fit its
 * stride. Returns 0, or -1 after freeing what it allocated (and for a null
 * array or numLevels above 32, before anything is written).
 *
 * The delete functions free every non-null level from startLevel on; the
 * _v2 form sets the freed pointers to null. A numLevels above 32 (more levels
 * than a halving pyramid has) is reported and nothing is freed.
 *
 * Every pyramid function takes numLevels entries of its arrays as given:
 * the halving pyramids have at most 32 levels (level 32 of any size has no
 * pixels), the quarter-octave builder at most 129; more are refused. */
ORVIK_API int orvPyramidAllocate(orvPyrLevel *pyr, uint32_t baseWidth, uint32_t baseHeight, uint32_t bytesPerPixel,
                                 uint32_t numLevels, uint32_t allocateBase);
ORVIK_API void orvPyramidDelete(orvPyrLevel *pyr, uint32_t numLevels, uint32_t startLevel);
ORVIK_API int orvPyramidAllocate_v2(orvPyrLevel_v2 *pyr, uint32_t baseWidth, uint32_t baseHeight,
                                    uint32_t baseStride, uint32_t bytesPerPixel, uint32_t numLevels,
                                    uint32_t allocateBase);
ORVIK_API void orvPyramidDelete_v2(orvPyrLevel_v2 *pyr, uint32_t numLevels, uint32_t startLevel);

/* Halving 8-bit pyramids: the base sizes must be multiples of
 * 2^(numLevels - 1); level 0 points at the caller's image and every level
 * from 1 on needs a buffer. The _v2 form rewrites each level's stride to its
 * width (packed rows); a stride below the width is refused. Returns 0, or -1
 * after a failed check or at the first missing buffer (levels before it are
 * built). */
ORVIK_API int orvPyramidCreateu8(const uint8_t *base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                                 orvPyrLevel *pyramid);
ORVIK_API int orvPyramidCreateu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t numLevels, orvPyrLevel_v2 *pyramid);

/* scale 0: halving with rounded-up sizes, (w + 1) >> 1 by (h + 1) >> 1;
 * scale not 0: four levels per octave (factors 2^-1/4, 2^-1/2, 2^-3/4 of
 * each octave's base, then half of it), each level the nearest-neighbour
 * resampling of the blurred level before it. A null level-0 pointer makes
 * level 0 the caller's image; otherwise level 0 must carry the source's
 * sizes and stride (else 1) and the image is copied into it. Every level
 * from 1 on is written at the stride its entry holds (0: packed, written
 * back); a stride below the level's width gives 3. Returns 0; 3 for bad
 * arguments (null pointers, zero sizes or levels, more than 129 levels, a
 * source stride below its
 * width, 0 meaning packed); 1 for a level 0 that does not match; 5 for a
 * missing level buffer (the levels before it are built) or a refused work
 * buffer (obtained before anything is written: nothing is); or the status of
 * a failed resampling. */
ORVIK_API int orvPyramidCreateu8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint32_t numLevels, int scale, orvPyrLevel_v2 *pyramidGaussian);

/* Halving float pyramids: levels of width(i - 1) >> 1 by height(i - 1) >> 1
 * floats, the 5x5 binomial reduction with the taps outside the image
 * dropped (interior sums times 1/256 in single precision, border sums
 * divided in double by their kept weights). The base sizes must be
 * multiples of 2^(numLevels - 1). The _v2 form takes a stride in bytes
 * (0: packed; one below the row of 4 x srcWidth bytes is logged and refused
 * with nothing written) and rewrites the level strides to 4 x width.
 * Returns 0, or -1. */
ORVIK_API int orvPyramidCreatef32(const float *base, uint32_t baseWidth, uint32_t baseHeight, uint32_t numLevels,
                                  orvPyrLevel *pyramid);
ORVIK_API int orvPyramidCreatef32_v2(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t numLevels, orvPyrLevel_v2 *pyramid);

/* Gradient pyramids over an image pyramid: for every level i the 3x3 Sobel
 * gradient of image level i (rows packed) into the dx and dy levels, whose
 * buffers the caller provides (2, 1 or 4 bytes per pixel of a full level).
 * The dx and dy sizes are written from level 0's halved, whatever the image
 * levels say. i16 and i8: the sums shifted right by 3 (i8 saturated); f32:
 * times 0.125. Returns 0, or -1 at the first missing dx or dy buffer (the
 * levels before it are written), for a null array, or for numLevels above
 * 32 (reported, nothing written). */
ORVIK_API int orvPyramidSobelGradientCreatei16(const orvPyrLevel *imgPyr, orvPyrLevel *dxPyr, orvPyrLevel *dyPyr,
                                               uint32_t numLevels);
ORVIK_API int orvPyramidSobelGradientCreatei8(const orvPyrLevel *imgPyr, orvPyrLevel *dxPyr, orvPyrLevel *dyPyr,
                                              uint32_t numLevels);
ORVIK_API int orvPyramidSobelGradientCreatef32(const orvPyrLevel *imgPyr, orvPyrLevel *dxPyr, orvPyrLevel *dyPyr,
                                               uint32_t numLevels);

ORVIK_EXTERN_C_END

#endif
