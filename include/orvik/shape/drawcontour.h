#ifndef ORVIK_SHAPE_DRAWCONTOUR_H
#define ORVIK_SHAPE_DRAWCONTOUR_H

#include "contour.h"

ORVIK_EXTERN_C_BEGIN

/* Contours in the layout contour finding produces, drawn into an 8-bit
 * image: each contour of the top-level chain (next from contour 0) with
 * every contour nested under it (firstChild, then their siblings), either
 * filled (thickness 0) by an even-odd scan-line fill or as one-pixel
 * outlines (any other thickness). With holeFlag, a hole contour's own
 * polygon is first filled with the hole colour, in either mode.
 *
 * The fill is half-open: an edge counts on the rows from its upper to one
 * above its lower end, a span stops one pixel short of its right edge, and
 * horizontal edges add their own pixels; lines never set their end point,
 * but an outline's consecutive edges share theirs. Collinear runs of points
 * become one edge, and a closing edge is added only when the last point is
 * 8-adjacent to the first.
 *
 * orvDrawContouru8 draws into one grey plane, orvDrawContourInterleavedu8
 * into R, G, B bytes per pixel (srcStride 0: 3 * srcWidth; a stride must be
 * a multiple of 3), orvDrawContourPlanaru8 into three planes of srcHeight
 * rows one after the other. Colours are the low bytes of the arguments.
 * Pixels outside srcWidth x srcHeight are not drawn. pointBufferSize,
 * pointBuffer and max_level are not used (the points are reached through
 * contourStartPoints). A contour index of the hierarchy at or beyond
 * nContours ends its chain. nContours 0 draws nothing; with contours, null
 * src, numContourPoints, contourStartPoints or hierarchy, zero sizes or a
 * short stride are logged and nothing is drawn. */
ORVIK_API void orvDrawContouru8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                uint32_t **contourStartPoints, uint32_t pointBufferSize, uint32_t *pointBuffer,
                                orvContourHierarchy *hierarchy, int32_t max_level, int32_t thickness, int32_t color,
                                int32_t hole_color);
ORVIK_API void orvDrawContourInterleavedu8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                           uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                           uint32_t **contourStartPoints, uint32_t pointBufferSize,
                                           uint32_t *pointBuffer, orvContourHierarchy *hierarchy, int32_t max_level,
                                           int32_t thickness, int32_t colorR, int32_t colorG, int32_t colorB,
                                           int32_t hole_colorR, int32_t hole_colorG, int32_t hole_colorB);
ORVIK_API void orvDrawContourPlanaru8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                      uint32_t **contourStartPoints, uint32_t pointBufferSize, uint32_t *pointBuffer,
                                      orvContourHierarchy *hierarchy, int32_t max_level, int32_t thickness,
                                      int32_t colorR, int32_t colorG, int32_t colorB, int32_t hole_colorR,
                                      int32_t hole_colorG, int32_t hole_colorB);

/* The bodies behind the entries: the same drawing after the entries'
 * stride defaults, without their checks (the caller passes valid arrays
 * and a stride that holds the row). */
ORVIK_API void orvDrawContouru8C(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                 uint32_t **contourStartPoints, uint32_t pointBufferSize, uint32_t *pointBuffer,
                                 orvContourHierarchy *hierarchy, int32_t max_level, int32_t thickness,
                                 int32_t color, int32_t hole_color);
ORVIK_API void orvDrawContourInterleavedu8C(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                            uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                            uint32_t **contourStartPoints, uint32_t pointBufferSize,
                                            uint32_t *pointBuffer, orvContourHierarchy *hierarchy, int32_t max_level,
                                            int32_t thickness, int32_t colorR, int32_t colorG, int32_t colorB,
                                            int32_t hole_colorR, int32_t hole_colorG, int32_t hole_colorB);
ORVIK_API void orvDrawContourPlanaru8C(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint32_t nContours, uint32_t *holeFlag, uint32_t *numContourPoints,
                                       uint32_t **contourStartPoints, uint32_t pointBufferSize, uint32_t *pointBuffer,
                                       orvContourHierarchy *hierarchy, int32_t max_level, int32_t thickness,
                                       int32_t colorR, int32_t colorG, int32_t colorB, int32_t hole_colorR,
                                       int32_t hole_colorG, int32_t hole_colorB);

ORVIK_EXTERN_C_END

#endif
