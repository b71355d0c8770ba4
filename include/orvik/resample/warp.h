#ifndef ORVIK_RESAMPLE_WARP_H
#define ORVIK_RESAMPLE_WARP_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* ---- perspective warps ----
 * Destination pixel (x, y) samples the source at (X / W, Y / W) with
 * X = M[0]x + M[1]y + M[2], Y = M[3]x + M[4]y + M[5], W = M[6]x + M[7]y + M[8]
 * (M maps destination to source; pixel centres at integer positions).
 * Positions advance by single-precision additions along a row; every row
 * starts from its own index (fma(M[1], y, M[2]) and so on), so the result
 * does not depend on how rows are shared among workers.
 *
 * Bilinear sampling interpolates in 16.16 fixed point and needs the whole
 * 2x2 neighbourhood inside the source: a position on the last column or row
 * is outside. Outside pixels get 0 (borderValue in version 4). Along a row
 * the bilinear paths sample one run: once a sampled pixel is followed by an
 * outside one, the rest of the row is outside while W keeps its sign.
 * Odd widths and sources wider or higher than 32768 pixels use the
 * floating-point form, which may differ by one. Strides are in bytes; 0
 * means packed. The destination must not overlap the source. */
ORVIK_API void orvWarpPerspectiveu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint8_t *dst,
                                    uint32_t dstWidth, uint32_t dstHeight, const float *kernel);
ORVIK_API void orvWarpPerspectiveu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                       const float *warpmatrix);
/* interpolation 0 nearest (halves round up), 1 bilinear, 2 bilinear in
 * floating point; above 2: 3. Bad arguments: 3. */
ORVIK_API orvStatus orvWarpPerspectiveu8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                            uint32_t dstStride, const float *projectionMatrix,
                                            orvInterpolationMode interpolation);
/* Outside pixels get borderValue. borderType 1 with bilinear sampling also
 * samples the one-pixel ring around the source as borderValue. interpolation
 * 0 nearest, 1 and 2 bilinear, above 2: 3. Bad arguments: 3; the padded
 * copy refused: 5. */
ORVIK_API orvStatus orvWarpPerspectiveu8_v4(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                            uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                            uint32_t dstStride, const float *warpmatrix,
                                            orvInterpolationMode interpolation, orvBorderType borderType,
                                            uint8_t borderValue);
/* Three interleaved channels (widths in pixels), bilinear, 0 outside. */
ORVIK_API void orv3ChannelWarpPerspectiveu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint8_t *dst,
                                            uint32_t dstWidth, uint32_t dstHeight, const float *kernel);
ORVIK_API void orv3ChannelWarpPerspectiveu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                               uint32_t srcStride, uint8_t *dst, uint32_t dstWidth,
                                               uint32_t dstHeight, uint32_t dstStride, const float *warpmatrix);
/* Two planes of one size warped at the same positions; 3 on bad arguments. */
ORVIK_API orvStatus orv2PlaneWarpPerspectiveu8(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth,
                                               uint32_t srcHeight, uint32_t src1Stride, uint32_t src2Stride,
                                               uint8_t *dst1, uint8_t *dst2, uint32_t dstWidth, uint32_t dstHeight,
                                               uint32_t dst1Stride, uint32_t dst2Stride, const float *warpmatrix);

/* C forms: positions and interpolation in single precision, the whole
 * destination one block from row 0 (row starts accumulated). */
ORVIK_API orvStatus orvWarpPerspectiveu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                          uint32_t dstStride, const float *warpmatrix,
                                          orvInterpolationMode interpolation, orvBorderType borderType,
                                          uint8_t borderValue);
ORVIK_API void orv3ChannelWarpPerspectiveu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                             uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t dstHeight,
                                             uint32_t dstStride, const float *warpmatrix);
ORVIK_API orvStatus orv2PlaneWarpPerspectiveu8C(const uint8_t *src1, const uint8_t *src2, uint32_t srcWidth,
                                                uint32_t srcHeight, uint32_t src1Stride, uint32_t src2Stride,
                                                uint8_t *dst1, uint8_t *dst2, uint32_t dstWidth, uint32_t dstHeight,
                                                uint32_t dst1Stride, uint32_t dst2Stride, const float *warpmatrix);

/* Row kernels: `rows` destination rows from dst with the parameter block P
 * (P[0..5] the first two matrix rows times 65536, P[2], P[5], P[8] the first
 * row's starts), which they advance by `rows` rows. The caller passes
 * sources of at most 32768 columns and rows. */
ORVIK_API void warp_perspective_flt(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                    uint8_t *dst, uint32_t dstWidth, uint32_t rows, uint32_t dstStride, float *P,
                                    uint32_t borderValue);
ORVIK_API void warp_perspectiveNN_flt(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                      uint8_t *dst, uint32_t dstWidth, uint32_t rows, uint32_t dstStride, float *P,
                                      uint32_t borderValue);
ORVIK_API void warp_perspective_3chan_flt(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, uint8_t *dst, uint32_t dstWidth, uint32_t rows,
                                          uint32_t dstStride, float *P);
ORVIK_API void warp_2plane_perspective_flt(const uint8_t *src1, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t src1Stride, uint8_t *dst1, uint32_t dstWidth, uint32_t rows,
                                           uint32_t dst1Stride, const uint8_t *src2, uint32_t src2Stride,
                                           uint8_t *dst2, uint32_t dst2Stride, float *P);

/* ---- affine patch warps ----
 * Patch pixel (i, j) samples the image bilinearly at
 * nPos + A (i - patchWidth / 2, j - patchHeight / 2), A = [[A0 A1] [A2 A3]]
 * (nAffine, row-major) converted to fixed point with the dspfloat routines.
 * Returns 0 when the patch is written; 1 when the matrix is zero or too
 * large (largest entry 32768 or more) or a corner of the patch lies outside
 * the image; -1 on bad arguments. Samples in the last column or row take
 * the missing neighbour as the edge pixel. */
ORVIK_API int32_t orvTransformAffineu8(const uint8_t *nImage, uint32_t imageWidth, uint32_t imageHeight,
                                       const float *nPos, const float *nAffine, uint8_t *nPatch,
                                       uint32_t patchWidth, uint32_t patchHeight);
ORVIK_API int32_t orvTransformAffineu8_v2(const uint8_t *nImage, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float *nPos, const float *nAffine,
                                          uint8_t *nPatch, uint32_t patchWidth, uint32_t patchHeight,
                                          uint32_t patchStride);
/* 16.16 rows from start (x, y), step = {dx per column, dy per column, dx per
 * row, dy per row}; every sample's 2x2 neighbourhood must lie in the image. */
ORVIK_API void trns_affine(const uint8_t *src, const int32_t *start, uint32_t srcStride, uint8_t *dst, uint32_t width,
                           uint32_t height, uint32_t dstStride, const int32_t *step);
/* The same in single precision, truncating. */
ORVIK_API void trns_affine_flt(const uint8_t *src, uint32_t srcStride, uint8_t *dst, uint32_t dstStride,
                               uint32_t width, uint32_t height, const float *step, const float *start);

/* ---- clipped affine warps ----
 * Destination pixel (x, y) samples the source at (M[0]x + M[1]y + M[2],
 * M[3]x + M[4]y + M[5]) in 16.16 fixed point; rows of 20 are one chunk
 * whose translation is recomputed from its first row. Each row's inside
 * pixels form one run; dstBorder (optional for one channel) receives per row
 * the pair (first, end) of that run, (dstWidth, dstWidth) for an empty row;
 * the rest of the row is the fill value (0; borderValue for borderType 1 in
 * version 3). Samples of the run never read outside the source. */
ORVIK_API void orvTransformAffineClippedu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                          uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                          uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                          uint32_t *dstBorder);
/* interpolation 0 nearest, 1 and 2 bilinear; above 2 or bad arguments: 3. */
ORVIK_API orvStatus orvTransformAffineClippedu8_v2(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                                   uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                   uint32_t *dstBorder, orvInterpolationMode interpolation);
/* On the caller's thread; fill borderValue for borderType 1, else 0. */
ORVIK_API orvStatus orvTransformAffineClippedu8_v3(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                   uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                                   uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                   uint32_t *dstBorder, orvInterpolationMode interpolation,
                                                   orvBorderType borderType, uint8_t borderValue);
/* Three interleaved channels, bicubic (a = -0.75, the taps inside the
 * source, normalised by their weight sum); dstBorder required. */
ORVIK_API void orv3ChannelTransformAffineClippedBCu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                    uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                                    uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                    uint32_t *dstBorder);
/* C forms of one block of rows (the matrix's translation its first row). */
ORVIK_API orvStatus orvTransformAffineClippedu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                 uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                                 uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                 uint32_t *dstBorder, orvInterpolationMode interpolation,
                                                 orvBorderType borderType, uint8_t borderValue);
ORVIK_API void orv3ChannelTransformAffineClippedBCu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                                     uint32_t srcStride, const float *affineMatrix, uint8_t *dst,
                                                     uint32_t dstWidth, uint32_t dstHeight, uint32_t dstStride,
                                                     uint32_t *dstBorder);

ORVIK_EXTERN_C_END

#endif
