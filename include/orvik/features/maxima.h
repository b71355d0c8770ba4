#ifndef ORVIK_FEATURES_MAXIMA_H
#define ORVIK_FEATURES_MAXIMA_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The steepest rises of brightness along the line through pos in the
 * direction normal (a unit vector): the smoothed profile (five-pixel cross,
 * sum >> 2) at the 2 maxDistance + 1 points pos + k normal, k = -D..D, its
 * central differences, and their local maxima of at least minGradient whose
 * Sobel gradient g at the point satisfies (normal . g)^2 / |g|^2 >=
 * maxAngleDiff. maxima receives their offsets k (whole numbers, increasing),
 * at most maxNumMaxima of them (0: none is stored), numMaxima their count.
 * Returns 0, or 1: both end points must lie at least maxDistance + 2 pixels
 * inside the image (else nothing but numMaxima = 0 is written), or the work
 * area could not be had, or an argument is invalid (a null pointer, a zero
 * size, a stride below its row; 0 means srcWidth), reported with nothing
 * written. */
ORVIK_API int32_t orvFindMultipleMaximau8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float *pos, const float *normal,
                                          uint32_t maxDistance, uint32_t maxNumMaxima, int32_t minGradient,
                                          float maxAngleDiff, float *maxima, uint32_t *numMaxima);
/* The same without the entry's trace and argument checks beyond what the
 * search itself needs (null pointers and the stride are not checked). */
ORVIK_API int32_t orvFindMultipleMaximau8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, const float *pos, const float *normal,
                                           uint32_t maxDistance, uint32_t maxNumMaxima, int32_t minGradient,
                                           float maxAngleDiff, float *maxima, uint32_t *numMaxima);

ORVIK_EXTERN_C_END

#endif
