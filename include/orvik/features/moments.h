#ifndef ORVIK_FEATURES_MOMENTS_H
#define ORVIK_FEATURES_MOMENTS_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Raw moments up to third order of an image region (x the column, y the row
 * within the region, from 0 at its top-left pixel; I the pixel value), the
 * central moments of second and third order, and sqrt(|1 / m00|). */
typedef struct orvMoments {
    float m00, m10, m01, m20, m11, m02, m30, m21, m12, m03;
    float mu20, mu11, mu02, mu30, mu21, mu12, mu03;
    float inv_sqrt_m00; /* 0 when |m00| <= 1.19209e-7, as are the centroid and the central moments' shifts */
} orvMoments;

/* A search window: its top-left pixel and its size. */
typedef struct orvWindowRect {
    int32_t x, y;
    uint32_t width, height;
} orvWindowRect;

/* When mean shift stops: after maxIterations steps, or when a step moves the
 * window by less than epsilon pixels (dx^2 + dy^2 < round(epsilon^2): an
 * epsilon below about 0.71 never stops it). */
typedef struct orvMeanShiftCriteria {
    uint32_t maxIterations;
    float epsilon;
} orvMeanShiftCriteria;

/* The tracked region: the centre of the new window, its minor and major axis
 * lengths (rounded) and its angle in whole degrees, 0 to 179. */
typedef struct orvCircuBox {
    int32_t centerX, centerY;
    int32_t width, height;
    int32_t angle;
} orvCircuBox;

/* Moments of the srcWidth x srcHeight region at src (rows srcStride bytes
 * apart; 0 means packed). The region is summed in tiles of 32 x 32 pixels:
 * each tile's moments in its own coordinates (integer row sums for u8 and s32,
 * the s32 ones in 64 bits over the full 32-bit values; single-precision row
 * sums for f32), accumulated row by row in single precision, shifted to the
 * region's coordinates; the tiles of each band of 32 rows are summed in order
 * and the bands in order, so the result is the same on every path and at
 * every worker count. With binary non-zero every tile's moments are scaled
 * by 1/255 first (an image of 0 and 255 gives the moments of its 0/1 mask).
 * Regions taller than 32 rows (of 2^16 pixels or more) share their bands
 * among the pool's workers.
 * A zero width or height gives all-zero moments. A null src or moments, or a
 * row longer than the stride, is reported and nothing is written. */
ORVIK_API void orvImageMomentsu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                 orvMoments *moments, uint8_t binary);
ORVIK_API void orvImageMomentss32(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments *moments, uint8_t binary);
ORVIK_API void orvImageMomentsf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments *moments, uint8_t binary);
/* The u8 moments on the caller's thread, for rows at any address: the same
 * result as orvImageMomentsu8. Checks nothing (srcStride as given). */
ORVIK_API void orvImageMomentsu8C(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvMoments *moments, uint8_t binary);

/* The ten moments t00, t10, t01, t20, t11, t02, t30, t21, t12, t03 of one
 * tile of at most 32 x 32 pixels in its own coordinates, into out (cleared
 * first). squares and cubes are the tables of k^2 and k^3, k = 0..31 (u16 for
 * u8 tiles, u32 for s32, f32 for f32; the u8 kernel reads its column weights
 * k from a third table, identity); the kernels compute what the tables hold
 * and give the same bits whatever tables are passed only when they hold those
 * values. Tile widths: a multiple of 4 (u8) or even (s32, f32). */
ORVIK_API void MomentsInTileu8Z_asm(const uint8_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                    float *out, const uint16_t *squares, const uint16_t *cubes,
                                    const uint16_t *identity);
ORVIK_API void MomentsInTiles32Z_asm(const int32_t *src, uint32_t width, uint32_t height, uint32_t stride,
                                     float *out, const uint32_t *squares, const uint32_t *cubes);
ORVIK_API void MomentsInTilef32Z_asm(const float *src, uint32_t width, uint32_t height, uint32_t stride, float *out,
                                     const float *squares, const float *cubes);

/* Mean shift: moves window over the weight image until the rounded offset of
 * its centre of mass from its centre is shorter than criteria.epsilon, or for
 * criteria.maxIterations steps. Each step clamps the window into the image
 * (a size of 0 becomes 1; sizes only shrink), takes the moments of the pixels
 * under it and moves it by (round(m10/m00 - width/2), round(m01/m00 -
 * height/2)), halves away from zero, clamped to the image. Returns the number
 * of steps after which the loop went on (0 when the first step already stops
 * it or the window has no mass; maxIterations when the limit ends it) and
 * stores the last window; maxIterations 0 returns 0 with the window as it
 * was. A null src or window, a zero size or a row longer than the stride is
 * reported and returns 0xFFFFFFFF with the window untouched. */
ORVIK_API uint32_t orvMeanShiftu8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                  orvWindowRect *window, orvMeanShiftCriteria criteria);
ORVIK_API uint32_t orvMeanShifts32(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   orvWindowRect *window, orvMeanShiftCriteria criteria);
ORVIK_API uint32_t orvMeanShiftf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                   orvWindowRect *window, orvMeanShiftCriteria criteria);

/* Adaptive mean-shift tracking: mean shift, then the second-order moments of
 * the window enlarged by 10 pixels on each side (within the image) give the
 * region's axes and angle (circuBox) and the window becomes the upright
 * rectangle around the rotated region (2 pixels wider and taller, at most
 * twice the distance from the centre to the right and bottom borders).
 * Returns the mean-shift step count, or -1: bad arguments (reported, nothing
 * written) or an enlarged window without mass (the window keeps the enlarged
 * rectangle, circuBox is not written). */
ORVIK_API int orvConAdaTracku8(const uint8_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                               orvWindowRect *window, orvMeanShiftCriteria criteria, orvCircuBox *circuBox);
ORVIK_API int orvConAdaTracks32(const int32_t *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                orvWindowRect *window, orvMeanShiftCriteria criteria, orvCircuBox *circuBox);
ORVIK_API int orvConAdaTrackf32(const float *src, uint32_t srcWidth, uint32_t srcHeight, uint32_t srcStride,
                                orvWindowRect *window, orvMeanShiftCriteria criteria, orvCircuBox *circuBox);

ORVIK_EXTERN_C_END

#endif
