#ifndef ORVIK_SHAPE_BOUNDRECT_H
#define ORVIK_SHAPE_BOUNDRECT_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The axis-aligned bounding rectangle of numPoints points (u32 x, u32 y,
 * packed at xy): the smallest x and y, and width = largest x - smallest x,
 * height = largest y - smallest y (a single point has width and height 0).
 * Coordinates compare as unsigned 32-bit values. 0 points give 0 in all four
 * outputs. Lists of 1000 points or more are shared among the pool's
 * workers. A null xy or output pointer is logged and nothing is written. */
ORVIK_API void orvBoundingRectangle(const uint32_t *xy, uint32_t numPoints, uint32_t *rectTopLeftX,
                                    uint32_t *rectTopLeftY, uint32_t *rectWidth, uint32_t *rectHeight);

/* Kernel: the same rectangle for numPoints >= 2 with xy 8-byte aligned; a
 * null output pointer is skipped. */
ORVIK_API void BoundingRectAligned(const uint32_t *xy, uint32_t numPoints, uint32_t *x, uint32_t *y, uint32_t *w,
                                   uint32_t *h);
/* Reference form: the same rectangle for any numPoints at any alignment (0
 * points: 0 in every output); a null output pointer is skipped. */
ORVIK_API void orvBoundingRectangleC(const uint32_t *xy, uint32_t numPoints, uint32_t *x, uint32_t *y, uint32_t *w,
                                     uint32_t *h);

ORVIK_EXTERN_C_END

#endif
