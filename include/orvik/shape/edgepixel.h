#ifndef ORVIK_SHAPE_EDGEPIXEL_H
#define ORVIK_SHAPE_EDGEPIXEL_H

#include "../types.h"
#include "contour.h"

ORVIK_EXTERN_C_BEGIN

/* Sparse, well-spread edge pixels from precomputed gradients.
 *
 * gxgy holds one (gx, gy) pair of s16 per pixel, mag one 32-bit magnitude per
 * pixel; both share the row stride srcStride, counted in pixels, so pixel
 * (x, y) is element x + y * srcStride of each plane. The region is columns
 * x0 .. x0 + width - 1 and rows y0 .. y0 + height - 1 with
 * x0 = max(topLeftX, 2), y0 = max(topLeftY, 2); the planes must hold one more
 * pixel on every side of it (the caller's to ensure).
 *
 * The rows y0, y0 + g, ... of the region are scanned first, then (when fewer
 * than N = min(maxnumEdgePixels, 256) points were found) its columns
 * x0, x0 + g, ... (g = gridSize). A pixel qualifies when its magnitude reaches
 * the threshold and is strictly greater than both neighbours across its
 * dominant gradient direction (left and right when |gx| > |gy|, else above
 * and below); after a qualifying pixel the scan of that line skips the next
 * g pixels. Up to N points (x, y) in plane coordinates are written, the row
 * points first, and their number to *numEdgePixels.
 *
 * Regions of more than 20 grid lines per grid step (height / g > 20) use the
 * fast scan: the threshold truncated to an integer (saturated: negative and
 * NaN thresholds give 0), magnitudes compared with their neighbours as signed
 * values. Others use the plain scan: magnitudes as f32 against the threshold,
 * neighbours compared unsigned, and a pixel on a grid node found by a row is
 * not reported again by a column. The result does not depend on the number
 * of workers (with g > 20 and height > 40 x workers each pass shares its grid
 * lines among three pool jobs).
 *
 * Checks (logged through orv_err_printf, nothing written): null pointers, mag
 * and gxgy multiples of 4, coordEdgePixels a multiple of 8, srcStride a
 * multiple of 4, gridSize 0, a region whose right margin column
 * (x0 + width) does not lie within the row stride or whose bottom margin row
 * (y0 + height) is beyond 32-bit coordinates. When the node marks cannot be
 * allocated nothing is written either. */
ORVIK_API void orvImageDetectEdgePixelsu8(const int16_t *gxgy, const uint32_t *mag, uint32_t srcStride,
                                          uint32_t topLeftX, uint32_t topLeftY, uint32_t width, uint32_t height,
                                          uint32_t gridSize, float threshold, uint32_t maxnumEdgePixels,
                                          uint32_t *numEdgePixels, orvPointu32 *coordEdgePixels);

/* The passes, with x0, y0 and maxPoints (<= 256) applied and the checks of
 * the entry passed: each appends to coordEdgePixels from *numEdgePixels on
 * until maxPoints points are held. marks: one byte per grid node,
 * max(height / g, 1) rows of max(width / g, 1) bytes, zeroed before the row
 * pass; the row pass sets the nodes it finds (plain scan), the column pass
 * reads them. A pass on the pool whose point lists cannot be allocated
 * logs and adds nothing. */
ORVIK_API void orvImageDetectEdgePixelsu8_horizontal(const int16_t *gxgy, const uint32_t *mag, uint32_t srcStride,
                                                     uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                                     uint32_t gridSize, float threshold, uint32_t maxPoints,
                                                     uint32_t *numEdgePixels, orvPointu32 *coordEdgePixels,
                                                     uint8_t *marks);
ORVIK_API void orvImageDetectEdgePixelsu8_vertical(const int16_t *gxgy, const uint32_t *mag, uint32_t srcStride,
                                                   uint32_t x0, uint32_t y0, uint32_t width, uint32_t height,
                                                   uint32_t gridSize, float threshold, uint32_t maxPoints,
                                                   uint32_t *numEdgePixels, orvPointu32 *coordEdgePixels,
                                                   uint8_t *marks);

/* One band of a pass: the grid rows (columns) firstLine .. firstLine +
 * numLines - 1 of the region, on the caller's thread; the region and marks
 * as for the pass, so a band scans exactly what the whole pass scans of
 * those lines. */
ORVIK_API void edgePixelsScanRows(const int16_t *gxgy, const uint32_t *mag, uint32_t srcStride, uint32_t x0,
                                  uint32_t y0, uint32_t width, uint32_t height, uint32_t gridSize, float threshold,
                                  uint32_t maxPoints, uint32_t *numEdgePixels, orvPointu32 *coordEdgePixels,
                                  uint8_t *marks, uint32_t firstLine, uint32_t numLines);
ORVIK_API void edgePixelsScanColumns(const int16_t *gxgy, const uint32_t *mag, uint32_t srcStride, uint32_t x0,
                                     uint32_t y0, uint32_t width, uint32_t height, uint32_t gridSize,
                                     float threshold, uint32_t maxPoints, uint32_t *numEdgePixels,
                                     orvPointu32 *coordEdgePixels, uint8_t *marks, uint32_t firstLine,
                                     uint32_t numLines);

/* Kernels: the fast scan of one grid row (column) of lastIndex + 1 pixels
 * from the pixel gxgy / mag point at, which is (firstCol, row) ((col,
 * firstRow)) of the plane; the neighbours one pixel beyond the span on every
 * side are read. Points go to out[*count] on until *count reaches maxPoints
 * (the scan stops there). gxgy and mag are 4-byte aligned. */
ORVIK_API void horizontal_scanline(const int16_t *gxgy, const uint32_t *mag, uint32_t lastIndex, uint32_t srcStride,
                                   uint32_t threshold, uint32_t maxPoints, uint32_t *count, orvPointu32 *out,
                                   uint32_t row, uint32_t firstCol, uint32_t gridSize);
ORVIK_API void vertical_scanline(const int16_t *gxgy, const uint32_t *mag, uint32_t lastIndex, uint32_t srcStride,
                                 uint32_t threshold, uint32_t maxPoints, uint32_t *count, orvPointu32 *out,
                                 uint32_t col, uint32_t firstRow, uint32_t gridSize);

ORVIK_EXTERN_C_END

#endif
