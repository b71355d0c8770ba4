#ifndef ORVIK_FEATURES_GOODFEATURES_H
#define ORVIK_FEATURES_GOODFEATURES_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Good features to track: the Harris detector's products and 5x5 smoothing
 * A, B, C, scored by the smaller eigenvalue of [[A, C], [C, B]]; a pixel
 * with b' <= x < width - b', b' <= y < height - b' (b' = max(border, 5)) is
 * kept when its score is above the threshold and strictly above its 24
 * neighbours, and no closer than distanceMin to a corner kept before it.
 * Vector path (width >= 128 and WMU units): fixed point with 16 fraction
 * bits, ((A + B) << 15) - (wmusqrt((A - B)^2 + 4C^2) >> 1), threshold
 * (i32)(min(barrier, 1000) * 65536), the distance (i32)distanceMin (> 1)
 * against the corners of the same band. Otherwise f32: (a + b) -
 * sqrtf((a - b)^2 + C^2) with a = A / 2, b = B / 2, the threshold barrier,
 * the distance (distanceMin > 1) against every corner kept. Raster order,
 * at most maxnumcorners. Returns 0, 3 (null pointers, zero sizes, a stride
 * below the width, 0 included), 5 (working memory). */
ORVIK_API orvStatus orvGoodFeatureToTracku8(const uint8_t *srcImg, uint32_t width, uint32_t height,
                                            uint32_t srcStride, float distanceMin, uint32_t border, float barrier,
                                            uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners);
/* The f32 path on its own, without checks. */
ORVIK_API orvStatus goodFeatureToTrackScalarMT(const uint8_t *srcImg, uint32_t width, uint32_t height,
                                               uint32_t srcStride, float distanceMin, uint32_t border, float barrier,
                                               uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners);

/* Element-wise score kernels of the vector path over `width` elements
 * (vectorLength is accepted for the 64- and 128-byte modes; both give the
 * same values). */
/* (A - B)^2 + 4 C^2, A - B formed in 16 bits. */
ORVIK_API void minEigenDiscriminant_wmu(const int16_t *a, const int16_t *b, const int16_t *c, uint32_t width,
                                        int32_t *out, uint32_t vectorLength);
/* About 65536 sqrt(x): x normalised by an odd shift into [2^19, 2^21), a
 * 24-segment table of 32768 sqrt(i / 32) (i = 8 .. 31) interpolated by the
 * low 16 bits, shifted back; 0 for 0; saturated at 2^32 - 1. */
ORVIK_API void wmusqrt(const uint32_t *in, uint32_t width, uint32_t *out, uint32_t vectorLength);
/* ((A + B) << 15) - (q >> 1), A + B formed in 32 bits. */
ORVIK_API void minEigenFromSqrt_wmu(const int16_t *a, const int16_t *b, const uint32_t *q, uint32_t width,
                                    int32_t *out, uint32_t vectorLength);
/* The three above: the discriminant and its root in the two scratch rows. */
ORVIK_API void minEigenRow_wmu(const int16_t *a, const int16_t *b, const int16_t *c, uint32_t width,
                               uint32_t *scratch0, uint32_t *scratch1, int32_t *out, uint32_t vectorLength);

ORVIK_EXTERN_C_END

#endif
