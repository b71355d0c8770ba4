#ifndef ORVIK_SHAPE_HOUGHCIRCLE_H
#define ORVIK_SHAPE_HOUGHCIRCLE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A found circle: centre (whole pixels) and radius. */
typedef struct orvHoughCircle {
    int32_t x;
    int32_t y;
    int32_t radius;
} orvHoughCircle;

/* Circles of an 8-bit grey image by the gradient Hough transform.
 *
 * Canny edges (thresholds max(cannyThreshold >> 1, 1) and cannyThreshold)
 * and the 3x3 Sobel gradient are computed into the caller's scratch `data`;
 * every edge pixel votes along its gradient, both ways, for centres at
 * distances minRadius .. rMax (rMax = maxRadius when it exceeds minRadius,
 * minRadius + 2 when 0 < maxRadius <= minRadius, max(width, height) when
 * maxRadius is 0). Local maxima of the votes (strictly above their four
 * neighbours and above accThreshold) are visited from the most voted down;
 * a centre closer than minDist (1 pixel when minDist <= 1) to one already
 * found is skipped, and each other one takes the radius best supported by
 * the edge pixels around it, written when more than accThreshold pixels
 * support it. At most maxCircle records go to `circles`, their number to
 * *numCircle.
 *
 * `data` must hold 16 * srcWidth * srcHeight bytes (its contents are
 * destroyed). An image whose work areas do not fit in that many bytes (very
 * small images, or strides far above the width) is refused with "please
 * allocate larger buffer" before anything is written to data, *numCircle
 * then 0. srcStride 0 means srcWidth. Images of more than 20 rows vote, and
 * of more than 40 rows search centres, on the worker pool, with the same
 * result as on one thread. A null pointer or zero size is logged and
 * nothing is written. */
ORVIK_API void orvHoughCircleu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                orvHoughCircle *circles, uint32_t *numCircle, uint32_t maxCircle, uint32_t minDist,
                                uint32_t cannyThreshold, uint32_t accThreshold, uint32_t minRadius,
                                uint32_t maxRadius, void *data);

ORVIK_EXTERN_C_END

#endif
