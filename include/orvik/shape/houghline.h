#ifndef ORVIK_SHAPE_HOUGHLINE_H
#define ORVIK_SHAPE_HOUGHLINE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* A found line segment: its two end points in image pixel coordinates (x to
 * the right, y downwards, pixel centres at integer coordinates). */
typedef struct orvHoughLine {
    float x1;
    float y1;
    float x2;
    float y2;
} orvHoughLine;

/* Straight lines of an edge image (every non-zero byte is an edge point).
 *
 * The image is cut into blocks of 32 x 32 pixels (the last column and row of
 * blocks narrower). Each block votes its edge points into its own table of
 * 64 normal angles (k * pi / 64) and 46 whole-pixel distances, and keeps its
 * best three local vote peaks whose count exceeds (int)(8 * threshold) + 8.
 * Peaks of neighbouring blocks that agree in angle (within 3 pi / 64) and
 * distance (within 4 pixels) are joined into one line, grown block by block
 * from its two ends, fitted by least squares through the pieces and clipped
 * to the box of blocks it spans. Every peak that no line took starts a line
 * of its own; lines come out in the raster order of their starting blocks.
 *
 * srcStride 0 means srcWidth. At most maxLines records are written to
 * pLines and their number to *pNumLines (0 when maxLines <= 0). Images of
 * more than two blocks vote on the worker pool; the lines do not depend on
 * the number of workers. A null pointer or a zero size is logged and nothing
 * is written; a refused work block is logged and *pNumLines is not written. */
ORVIK_API void orvHoughLineu8(const uint8_t *srcImage, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                              float threshold, int32_t maxLines, uint32_t *pNumLines, orvHoughLine *pLines);

ORVIK_EXTERN_C_END

#endif
