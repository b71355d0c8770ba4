#ifndef ORVIK_SHAPE_FGMASK_H
#define ORVIK_SHAPE_FGMASK_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Cleans a binary foreground mask in place (any non-zero value is
 * foreground): the outer borders of its regions are found (at most 126, in
 * raster order of their first pixel; the image's outermost rows and columns
 * count as background), the regions whose border has fewer than perimScale
 * points are dropped, and the others are redrawn filled with 255, their
 * borders included, on a cleared mask (holes and regions inside holes come
 * back filled). Polygonal is not used. srcStride 0 means srcWidth; only the
 * srcWidth bytes of each row are written.
 *
 * A null src, zero sizes or a stride below the width are logged and the
 * mask is left as it was; so is a refused work block (logged with
 * "orvSegmentFGMasku8C"; about 32 bytes per pixel are needed). */
ORVIK_API void orvSegmentFGMasku8(uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint32_t Polygonal, uint32_t perimScale);

ORVIK_EXTERN_C_END

#endif
