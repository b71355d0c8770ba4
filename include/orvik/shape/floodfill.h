#ifndef ORVIK_SHAPE_FLOODFILL_H
#define ORVIK_SHAPE_FLOODFILL_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* The region a flood fill filled: its pixel count, the mean of its source
 * values (integer division), and its bounding box (top-left corner, width
 * and height, each extent counting both end pixels). */
typedef struct orvConnectedComponent {
    uint32_t area;
    uint32_t mean;
    uint32_t x;
    uint32_t y;
    uint32_t width;
    uint32_t height;
} orvConnectedComponent;

/* Flood fill of the region around the seed (xBegin, yBegin): every pixel
 * connected to the seed through pixels of the seed's source value, with
 * 8-connectivity when connectivity is 8 and 4-connectivity for any other
 * value. cc, when not null, receives the region's statistics. Strides of 0
 * mean packed rows.
 *
 * orvFloodfillSimpleu8 writes a mask: newVal on the region, 0 elsewhere
 * (the srcWidth bytes of each destination row). lineBuffer is the caller's
 * work memory of at least 48 * max(srcWidth, srcHeight) bytes; it is used
 * when src, dst and both strides are multiples of 8, cc of 4 and lineBuffer
 * of 16, and an own block is allocated otherwise. Large aligned images whose
 * region is tall are filled as three bands on the pool and then joined; the
 * result is the same region and the same statistics as the single fill.
 *
 * orvFloodfillMergedu8 writes the source with the region replaced by
 * newVal. It returns 0 after a fill with cc, 1 after a fill without, 3 for
 * a failed check, 5 when its work memory cannot be had (nothing written
 * when the first block is refused; dst all 0 when a later one, to hold
 * more pending runs, is refused).
 *
 * Checks (logged; nothing written): null src, dst or (Simple) lineBuffer,
 * zero sizes, strides below the width, a seed outside the image, and
 * newVal 0 (which could not mark a pixel filled). When the Simple fill's
 * work memory cannot be had or grown, it is logged and dst is left all 0
 * (nothing written when its first block is refused). */
ORVIK_API void orvFloodfillSimpleu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstStride, uint32_t xBegin, uint32_t yBegin,
                                    uint8_t newVal, orvConnectedComponent *cc, uint32_t connectivity,
                                    void *lineBuffer);
ORVIK_API orvStatus orvFloodfillMergedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                         uint32_t srcStride, uint8_t *dst, uint32_t dstStride, uint32_t xBegin,
                                         uint32_t yBegin, uint8_t newVal, orvConnectedComponent *cc,
                                         uint32_t connectivity);

/* One band's fill, the band taken as an image of its own: orvFloodfillSimpleu8
 * on the caller's thread without the band split. queue is work memory of
 * 16 * max(w, h) bytes (a third of the entry's line buffer), 4-byte aligned;
 * a fill that keeps more runs pending moves them to a block of its own. The
 * checks of orvFloodfillSimpleu8 (zero strides mean packed rows; null
 * queue, a queue not on 4 bytes and newVal 0 are refused), reported under
 * this function's name with nothing written; when the queue cannot grow,
 * dst is left all 0 and cc unwritten. */
ORVIK_API void orvFloodfillSimpleu8_block(const uint8_t *src, uint32_t w, uint32_t h, uint32_t srcStride, uint8_t *dst,
                                          uint32_t dstStride, uint32_t x, uint32_t y, uint8_t newVal,
                                          orvConnectedComponent *cc, uint32_t connectivity, void *queue);

/* Kernel: for each of the height rows and each of the width bytes (width a
 * multiple of 8), the destination byte stays where it equals value and takes
 * the source byte otherwise. Checks nothing. */
ORVIK_API void CondCopy2D(const uint8_t *src, uint32_t width, uint32_t height, uint32_t srcStride, uint8_t *dst,
                          uint32_t dstStride, uint8_t value);

ORVIK_EXTERN_C_END

#endif
