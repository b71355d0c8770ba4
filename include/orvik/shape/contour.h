#ifndef ORVIK_SHAPE_CONTOUR_H
#define ORVIK_SHAPE_CONTOUR_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A point of the shape functions: x, then y. Point buffers that count u32
 * words hold two words per point. */
typedef struct orvPointu32 {
    uint32_t x;
    uint32_t y;
} orvPointu32;

/* One record per contour: contour indices, -1 for none. */
typedef struct orvContourHierarchy {
    int32_t next;       /* next sibling */
    int32_t prev;       /* previous sibling */
    int32_t firstChild;
    int32_t parent;
} orvContourHierarchy;

/* Borders of the 8-connected foreground regions of an 8-bit image, by
 * border following (Suzuki-Abe).
 *
 * The handle holds the neighbour offsets for one row stride; it serves every
 * find call whose stride (srcStride, or srcWidth for 0) equals the stride it
 * was made for, and a call with another stride is refused as a bad argument.
 * orvFindContoursAllocate returns NULL when the block cannot be had.
 *
 * The find calls overwrite src: afterwards it holds 0 for background (and
 * throughout its outermost rows and columns), 1 for foreground no followed
 * border visited, and the border labels, as signed bytes: +-2 in External
 * and List, +-(2 + contour index) in Ccomp and Tree. Bytes between the width
 * and the stride are neither read nor written.
 *
 * Outputs: *numContours contours; contour i has numContourPoints[i] points
 * starting at contourStartPoints[i], inside pointBuffer (u32 words, x then
 * y, one contour after the other). A contour begins at its first pixel in
 * raster order (for a hole: the pixel left of the hole's first pixel) and
 * runs counter-clockwise on the screen for outer borders. pointBufferSize
 * counts u32 words: a buffer of 2k words holds k points. When the buffer is
 * full or maxNumContours contours are found, the call ends with the
 * contours completed so far (the arrays' entries of the one being followed
 * are then written but are not part of the result).
 *
 * Hierarchy: External chains its contours in the order found; Ccomp puts
 * outer borders at the top and each hole under the outer border of its
 * region; Tree follows the full nesting. holeFlag[i] is 1 for a hole
 * border. Ccomp and Tree take at most 126 contours (a larger maxNumContours
 * is a bad argument). A failed check is logged and nothing is written, the
 * image included. */
ORVIK_API void *orvFindContoursAllocate(uint32_t srcStride);
/* A NULL handle is logged. */
ORVIK_API void orvFindContoursDelete(void *contourHandle);
ORVIK_API void orvFindContoursExternalu8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                         uint32_t maxNumContours, uint32_t *numContours, uint32_t *numContourPoints,
                                         uint32_t **contourStartPoints, uint32_t *pointBuffer,
                                         uint32_t pointBufferSize, orvContourHierarchy *hierarchy,
                                         void *contourHandle);
ORVIK_API void orvFindContoursListu8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t maxNumContours, uint32_t *numContours, uint32_t *numContourPoints,
                                     uint32_t **contourStartPoints, uint32_t *pointBuffer, uint32_t pointBufferSize,
                                     void *contourHandle);
ORVIK_API void orvFindContoursCcompu8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint32_t maxNumContours, uint32_t *numContours, uint32_t *holeFlag,
                                      uint32_t *numContourPoints, uint32_t **contourStartPoints,
                                      uint32_t *pointBuffer, uint32_t pointBufferSize,
                                      orvContourHierarchy *hierarchy, void *contourHandle);
ORVIK_API void orvFindContoursTreeu8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint32_t maxNumContours, uint32_t *numContours, uint32_t *holeFlag,
                                     uint32_t *numContourPoints, uint32_t **contourStartPoints,
                                     uint32_t *pointBuffer, uint32_t pointBufferSize, orvContourHierarchy *hierarchy,
                                     void *contourHandle);

/* The first step of every find call, in place: rows 0 and srcHeight-1 and
 * columns 0 and srcWidth-1 become 0, every other pixel 1 where it is
 * non-zero and 0 elsewhere. Checks nothing; srcStride is taken as given. */
ORVIK_API void Contour_preprocessu8(uint8_t *src, int32_t srcWidth, uint32_t srcHeight, uint32_t srcStride);

ORVIK_EXTERN_C_END

#endif
