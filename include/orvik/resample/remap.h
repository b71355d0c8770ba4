#ifndef ORVIK_RESAMPLE_REMAP_H
#define ORVIK_RESAMPLE_REMAP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Remapping through two float coordinate maps: destination pixel (c, r)
 * samples the source at x = mapX[r][c], y = mapY[r][c] (source pixel units,
 * pixel centres at integer coordinates). The map entries of destination row
 * r start r * (mapStride & ~3) bytes after mapX and mapY; a mapStride of 0
 * means packed maps (4 * dstWidth bytes). Other zero strides mean packed
 * rows as well.
 *
 * Nearest neighbour rounds half away from zero (2.5 -> 3, -0.5 -> -1); a NaN
 * is outside. Bilinear sampling of the 8-bit functions interpolates
 * top = p00 + fx (p01 - p00), bottom = p10 + fx (p11 - p10),
 * v = top + fy (bottom - top) (single-precision fused multiply-adds over the
 * floor ix, iy and the fractions fx, fy) and rounds v half away from zero;
 * positions with ix or iy below -1 or at the size or beyond, and NaN
 * positions, give the outside value. The RGBA8888 bilinear function sums
 * the four corners with the weights (1-fx)(1-fy), fx(1-fy), (1-fx)fy, fx fy
 * (in that order, fused), corners outside the source adding nothing.
 *
 * Border types of the 8-bit functions: 0 the outside is 0; 1 the outside is
 * borderValue; 2 replicates the nearest edge pixel (coordinates clamped to
 * the image; a NaN coordinate reads index 0). Every path of a call gives the
 * same bytes. */

/* Returns 0; 3 after a failed check (null pointer, zero size, a stride
 * below its row; interpolation other than 0, 1, 2 counts as bilinear);
 * 6 for interpolation 2 (area), nothing written. Border 0. */
ORVIK_API orvStatus orvRemapu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                               const float *mapX, const float *mapY, uint32_t mapStride,
                               orvInterpolationMode interpolation);
/* The same with a border type (0, 1, 2; others return 3) and value. */
ORVIK_API orvStatus orvRemapu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                  const float *mapX, const float *mapY, uint32_t mapStride,
                                  orvInterpolationMode interpolation, orvBorderType borderType,
                                  uint8_t borderValue);
/* Four-byte pixels (widths count pixels); outside samples are 0. Failed
 * checks are reported and nothing is written. */
ORVIK_API void orvRemapRGBA8888NNu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                    const float *mapX, const float *mapY, uint32_t mapStride);
ORVIK_API void orvRemapRGBA8888BLu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                    const float *mapX, const float *mapY, uint32_t mapStride);

/* Row kernels: each writes exactly dstWidth pixels of one row (RemapRGBA8888NNu8Z:
 * `height` rows). RemapNN samples nearest with `fill` outside; RemapBL is the
 * one-channel four-weight bilinear (corners outside add nothing, the sum
 * rounded half away from zero); the RGBA8888 kernels as their functions. */
ORVIK_API void RemapNN(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                       uint8_t *dstRow, uint32_t dstWidth, const float *mapXRow, const float *mapYRow,
                       uint8_t fill);
ORVIK_API void RemapBL(const uint8_t *src, uint32_t dstWidth, const float *mapXRow, const float *mapYRow,
                       uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride, uint8_t *dstRow);
ORVIK_API void RemapRGBA8888NNu8Z(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dst, uint32_t dstWidth, uint32_t height, uint32_t dstStride,
                                  const float *mapX, const float *mapY, uint32_t mapStride);
ORVIK_API void RemapRGBA8888BLu8Z(const uint8_t *src, uint32_t dstWidth, const float *mapXRow,
                                  const float *mapYRow, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  uint8_t *dstRow);

/* References: the same results on the caller's thread, any alignment.
 * orvRemapu8_v2C takes checked arguments and returns 0 or 6. */
ORVIK_API orvStatus orvRemapu8_v2C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                   const float *mapX, const float *mapY, uint32_t mapStride,
                                   orvInterpolationMode interpolation, orvBorderType borderType,
                                   uint8_t borderValue);
ORVIK_API void orvRemapRGBA8888NNu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                     const float *mapX, const float *mapY, uint32_t mapStride);
ORVIK_API void orvRemapRGBA8888BLu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                     uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                     const float *mapX, const float *mapY, uint32_t mapStride);

ORVIK_EXTERN_C_END

#endif
