#ifndef ORVIK_FEATURES_HARRIS_H
#define ORVIK_FEATURES_HARRIS_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Harris corners of 8-bit grey images, integer response: dx and dy the
 * halved central differences (floor), products dx^2, dy^2, dx*dy, their
 * 5x5 binomial smoothing A, B, C ([1 4 6 4 1]^2 sums >> 8), and
 * R = A*B - C*C - ((A + B)^2 >> 4). A pixel with b' <= x < width - b' and
 * b' <= y < height - b', b' = max(border, 5), is a corner when R > threshold
 * and R is strictly above the 24 other responses of its 5x5 window. Corners
 * come as (x, y) pairs in raster order, at most maxnumcorners (the first
 * ones). Checks: stride (0: width) at least the width, non-null image, list,
 * count (and bitMask), non-zero sizes; a failed check writes nothing.
 * bitMask: one bit per mask pixel, rows of ceil(maskWidth / 8) bytes, most
 * significant bit first, a set bit excludes; the mask is the image scaled
 * by 2^s (s = -3 .. 3) exactly, any other size gives no corners. */
ORVIK_API void orvCornerHarrisu8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                 uint32_t border, uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners,
                                 int32_t threshold);
ORVIK_API void orvCornerHarrisInMasku8(const uint8_t *srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                       uint32_t border, uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners,
                                       int32_t threshold, const uint8_t *bitMask, uint32_t maskWidth,
                                       uint32_t maskHeight);
/* The references: the whole image on the caller's thread. */
ORVIK_API void orvCornerHarrisu8C(const uint8_t *srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                  uint32_t border, uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners,
                                  int32_t threshold);
ORVIK_API void orvCornerHarrisInMasku8C(const uint8_t *srcImg, uint32_t width, uint32_t height, uint32_t stride,
                                        uint32_t border, uint32_t *xy, uint32_t maxnumcorners, uint32_t *numcorners,
                                        int32_t threshold, const uint8_t *bitMask, uint32_t maskWidth,
                                        uint32_t maskHeight);

/* Harris row kernels. Product rows: s16 planes, element x holding image
 * column x (columns 1 .. width - 2 written); smoothed rows and responses:
 * element x centred on image column x (columns 3 .. width - 4 written). */
/* Products of one image row: up, centre and down rows of width pixels. */
ORVIK_API void gradients_wmu(const uint8_t *centre, uint32_t stride, uint32_t width, int16_t *pxx, int16_t *pyy,
                             int16_t *pxy);
/* 5x5 binomial smoothing of one plane from its five rows (oldest first). */
ORVIK_API void blur5x5s16Row_wmu(const int16_t *const *rows, uint32_t width, int16_t *out);
/* R = A*B - C*C - ((A + B)^2 >> 4) (s32) of columns 3 .. width - 4. */
ORVIK_API void corner_response_wmu(const int16_t *a, const int16_t *b, const int16_t *c, uint32_t width,
                                   int32_t *out);

/* The largest Harris response of the 5 x 5 pixels centred on (posX, posY):
 * products of the differences I(x-1) - I(x+1), I(y-1) - I(y+1) (halved,
 * floor), the filter family's s16 5x5 Gaussian, R as above; the first of
 * equal maxima in raster order, a response of -1 or less never. Returns 1
 * with the position and value, or 0: a failed check (stride (0: width)
 * below the width, nulls, zero sizes), an 11 x 11 window that does not lie
 * inside the image, no response above -1, working memory refused. */
ORVIK_API uint32_t orvLocalHarrisMaxu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                       uint32_t posX, uint32_t posY, uint32_t *maxX, uint32_t *maxY,
                                       int32_t *maxScore);
/* Its kernels: the three product planes (9 rows of 12 s16, element (r, c)
 * from window pixel (r + 1, c + 1)) of an 11 x 11 window in rows of 12
 * bytes, the planes and the 88 bytes after them zeroed first (the planes
 * follow each other: pxx, then pxy, then pyy, 216 bytes apart); and the
 * first strictly larger response of the 25 positions from A, B, C at their
 * (2, 2) (rows 12 elements apart), index = row * 5 + column, starting from
 * *index and *score. */
ORVIK_API void LocalHarris_grad(const uint8_t *window, int16_t *pxx, int16_t *pxy, int16_t *pyy);
ORVIK_API void LocalHarris_cornerscore(const int16_t *a, const int16_t *b, const int16_t *c, int32_t *index,
                                       int32_t *score);

/* Contrast-normalised Harris corners with sub-pixel positions: a copy of
 * the image padded by 12 zero pixels; 5-tap derivative and prefilter pair
 * [112 283 0 -283 -112] / [39 255 437 255 39] (Ix, Iy rounded >> 12,
 * products (v + 4096) >> 13 kept in 16 bits); A, B, C the 13-tap and c, d
 * the 25-tap Q15 Gaussians (sigma 2 and 4) of Pxx, Pyy, Pxy through the
 * filter family's separable s16 correlation; Rn = (A B - C^2 -
 * floor((A + B)^2 / 25)) / max(floor((c + d)^2 / 40000), 1) in 32 bits; a
 * position 2 <= x < width - 2, 2 <= y < height - 2 equal to the maximum of
 * its 5 x 5 window and above threshold is a corner; corners by column (x,
 * then y), at most maxnumcorners, refined by a parabola through the
 * neighbours in 1/128 pixel, as f32 pairs. `reserved` is not read. Checks:
 * non-zero sizes of at least 5, nulls, the stride (0: width) at least the
 * width; a failed check or refused working memory writes nothing. */
ORVIK_API void orvCornerHarrisAdaptiveu8(const uint8_t *src, uint32_t imgWd, uint32_t imgHt, uint32_t stride,
                                         uint32_t reserved, float *xy, uint32_t maxnumcorners, uint32_t *numcorners,
                                         int32_t threshold);

/* Harris score map: f32 responses of Sobel derivatives of kernelSize (3, 5
 * or 7, replicated border), products scaled by 1 / (blockSize *
 * 2^(kernelSize - 1) * 255), blockSize box means A, B, C, R = A*B - C*C -
 * sensitivity*(A + B)^2 into harrisResp (respStride bytes, a multiple of 4);
 * normalize != 0 rescales the map to 0 .. 255. Corners: every pixel above
 * threshold (nmsEnabled 0), or those equal to the maximum of 0 and their
 * (2r + 1)^2 window, r = (u32)minDistance >> 1; raster order of bands, at
 * most nCornersMax. Returns 0, 3 (kernelSize, null pointers, zero sizes, a
 * stride below its row, blockSize 0 or above the width or the height), 5
 * (work memory, the box means' included: nothing is written to harrisResp,
 * xy or nCorners then), or the status of the Sobel filter. */
ORVIK_API orvStatus orvCornerHarrisScoreu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight,
                                           uint32_t srcStride, float *harrisResp, uint32_t respStride, uint32_t *xy,
                                           uint32_t nCornersMax, uint32_t *nCorners, float threshold,
                                           float sensitivity, uint32_t kernelSize, uint32_t blockSize,
                                           uint32_t nmsEnabled, float minDistance, uint32_t normalize);
/* Row kernels of the score map (pitches in elements): the scaled products,
 * the response, the rescaling response = offset + response * g. */
ORVIK_API void gradSq_asm(const int16_t *dx, const int16_t *dy, uint32_t width, float s, float *pxx, float *pyy,
                          float *pxy, uint32_t rows, uint32_t pitch);
ORVIK_API void computeHarrisResponse_asm(const float *a, const float *b, const float *c, float *resp, float k,
                                         uint32_t width, uint32_t rows, uint32_t planePitch, uint32_t respPitch);
ORVIK_API void normResponse_asm(float *resp, uint32_t width, uint32_t rows, uint32_t pitch, float g, float offset);

ORVIK_EXTERN_C_END

#endif
