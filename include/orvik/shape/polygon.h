#ifndef ORVIK_SHAPE_POLYGON_H
#define ORVIK_SHAPE_POLYGON_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Integer polygons of packed (u32 x, u32 y) points.
 *
 * orvFillConvexPolyu8 paints the outline (8-connected lines between
 * consecutive points, the last joined to the first, clipped to the image)
 * and, for 3 points or more with every coordinate below 2^31, the interior
 * of a convex polygon of nPts points: every pixel of a row between its two
 * edges, both ends included. A pixel is nChannel bytes, receiving the
 * nChannel bytes at color. A dstStride of 0 means dstWidth * nChannel.
 * Checks (logged; nothing written): null polygon (with points), color or
 * dst, nChannel 0, zero sizes, a stride below the row.
 *
 * orvPointPolygonTest: the polygon of nPts / 2 points (nPts counts u32
 * words). *resultFlag is 1 inside, -1 outside, 0 on the border; with a
 * distance pointer, *distance is the distance to the border, positive
 * inside and negative outside (an empty polygon: -3037000448). Checks: null
 * resultFlag, or a null polygon with points (logged; nothing written).
 *
 * orvFindConvexHull: the convex hull of the polygonal chain of
 * nPtsContour / 2 points (Melkman's algorithm, which assumes a simple
 * chain), after collinear inner points are dropped. convexHull receives
 * the hull's points with the first repeated at the end (room for
 * nPtsContour + 2 words), *nPtsHull the number of words written. tmpBuff is
 * scratch of 2 * nPtsContour words. Fewer than 3 points (before or after
 * the collinear ones are dropped) and a refused work block (logged) set
 * *nPtsHull to 0 and write no hull; a null pointer is logged and nothing is
 * written. */
ORVIK_API void orvFillConvexPolyu8(uint32_t nPts, const uint32_t *polygon, uint32_t nChannel, const uint8_t *color,
                                   uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride);
ORVIK_API void orvPointPolygonTest(uint32_t nPts, const uint32_t *polygonContour, uint32_t px, uint32_t py,
                                   float *distance, int16_t *resultFlag);
ORVIK_API void orvFindConvexHull(const uint32_t *polygonContour, uint32_t nPtsContour, uint32_t *convexHull,
                                 uint32_t *nPtsHull, uint32_t *tmpBuff);

ORVIK_EXTERN_C_END

#endif
