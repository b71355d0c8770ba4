#ifndef ORVIK_SHAPE_LINESEGMENT_H
#define ORVIK_SHAPE_LINESEGMENT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* One detected segment (also the record of a chain while it grows). */
typedef struct orvLineSegment {
    float x1, y1, x2, y2;     /* end points, level-0 pixel coordinates */
    float cosTheta, sinTheta; /* of the seed pixel's gradient angle */
    uint32_t numPoints;       /* pixels of the chain */
    int32_t pointOffset;      /* first entry in the point index list, -1 without one */
    uint32_t strength;        /* sum of the gradient magnitudes of the chain's pixels but the seed */
} orvLineSegment;

/* Straight line segments of one pyramid level.
 *
 * Level 1 is searched when pyrLevel > 1 (its chains are then moved to level
 * 0, each point to the strongest of three level-0 positions along the
 * gradient, and a chain with fewer than one such point in five is dropped),
 * else level 0; pyr[0] and that level are read (pointer, width, height,
 * stride in bytes). doBlur == 1 smooths the level with a 3x3 Gaussian first.
 * Pixels whose 2x2 gradient magnitude reaches gradThreshold seed chains of
 * neighbours whose angle stays within acos(angleCos) of the chain's mean
 * angle (angleCos outside [-1, 1] or NaN: a tolerance of 0); a chain whose
 * first and last pixels are not more than minLength apart is dropped, and so
 * is a fitted segment shorter than minLength.
 *
 * The caller's arrays, by need: lines holds maxLines records (at most
 * maxLines - 1 are written); pointIndices, when not null, holds
 * maxLines * (w0 + h0) u32 entries (w0, h0: level 0's size) and is cleared
 * whole, then receives each segment's pixels as x + w0 * y, segment after
 * segment from entry 0 on. *numLines receives the count.
 *
 * Returns 0 when done; 1 when the working memory of about
 * 7 w h + 4 maxLines (w0 + h0) + 36 maxLines bytes (+ h max(stride, w) with
 * blur; w, h, stride: the level's) cannot be allocated, or when a level is wider
 * or taller than 65535 pixels (32767 for level 1), which its 16-bit point
 * lists cannot hold; nothing is written then. The result does not depend on
 * the number of workers (the gradient rows of levels taller than 36 rows are
 * shared among them). A level stride of 0 means packed rows. Null pyr, lines or numLines are not
 * supported. */
ORVIK_API int32_t orvImageDetectLineSegmentsu8(const orvPyrLevel_v2 *pyr, uint32_t pyrLevel, uint32_t doBlur,
                                               float angleCos, uint32_t minLength, uint32_t gradThreshold,
                                               uint32_t maxLines, uint32_t *pointIndices, orvLineSegment *lines,
                                               uint32_t *numLines);

/* Kernel: the gradient of ⌊width / 4⌋ · 4 pixels x from rows A (the upper)
 * and B, which hold one pixel more: gx = (A[x+1] - A[x] + B[x+1] - B[x]) >> 1,
 * gy = (B[x] + B[x+1] - A[x] - A[x+1]) >> 1, magOut[x] = gx² + gy², mapOut[x]
 * = 2 where that reaches magThreshold2 (other bytes left alone). angleOut[x]
 * is the angle from the arctangent table atanTab128Q12 (12717 to a half
 * turn), written for the four pixels of a step where one of them reaches
 * the threshold; below it the angle means nothing. */
ORVIK_API void ImageGradient2x2_fixed_asm(const uint8_t *rowA, const uint8_t *rowB, int16_t *angleOut,
                                          int32_t *magOut, uint8_t *mapOut, uint32_t width, int32_t magThreshold2);

/* Kernel: grows the chain whose seed is points[0..1] (u16 x, y; marked 1
 * in the map) breadth-first over the w x h planes: the eight neighbours of a
 * listed point (not within 4 pixels of the border) with map value 2 and
 * angle a join while |a count - sum| <= angleTolerance count (count and sum
 * of the chain so far); joined pixels are marked 1 and their magnitude
 * added to *strength. Stops when the list is exhausted or holds w + h
 * points (points must hold that many); writes the count. */
ORVIK_API void followEdge_core_asm(const int32_t *mag, uint16_t *points, const int16_t *angle, uint8_t *map,
                                   uint32_t w, uint32_t h, int32_t angleTolerance, int32_t seedAngle,
                                   uint32_t *count, uint32_t *strength);

ORVIK_EXTERN_C_END

#endif
