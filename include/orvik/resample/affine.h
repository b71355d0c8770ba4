#ifndef ORVIK_RESAMPLE_AFFINE_H
#define ORVIK_RESAMPLE_AFFINE_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* One 8x8 patch through a 16.16 affine map: patch pixel (i, j) samples at
 * (x + i a0 + j a1 - 4 a0 - 4 a1, y + i a2 + j a3 - 4 a2 - 4 a3), with
 * nPos = {x, y} and nAffine = {a0, a1, a2, a3} in 16.16, bilinearly on the
 * upper 8 bits of each fraction (truncating). Returns 0 when the patch is
 * written, 1 when a corner of the patch lies outside the image (the patch
 * is left as it was), -1 on bad arguments. Samples in the last column or
 * row take the missing neighbour as the edge pixel. */
ORVIK_API int32_t orvTransformAffine8x8u8(const uint8_t *nImage, uint32_t imageWidth, uint32_t imageHeight,
                                          const int32_t *nPos, const int32_t *nAffine, uint8_t *nPatch);
/* With strides: srcStride 0 means srcWidth, patchStride 0 means 8. */
ORVIK_API int32_t orvTransformAffine8x8u8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, const int32_t *nPos, const int32_t *nAffine,
                                             uint8_t *patch, uint32_t patchStride);
/* The N x N kernel: 1 when the patch is written, 0 when N <= 0 or a corner
 * lies outside the width x height image. */
ORVIK_API int32_t trns_AffineTransform8x8Fixed(const uint8_t *src, uint32_t width, uint32_t height,
                                               const int32_t *nPos, const int32_t *nAffine, uint8_t *patch, int32_t N,
                                               uint32_t patchStride, uint32_t srcStride);

ORVIK_EXTERN_C_END

#endif
