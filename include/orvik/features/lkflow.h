#ifndef ORVIK_FEATURES_LKFLOW_H
#define ORVIK_FEATURES_LKFLOW_H

#include "../types.h"

ORVIK_EXTERN_C_BEGIN

/* Pyramidal Lucas-Kanade optical flow: featureLen points of the first image
 * (featureXY, interleaved x, y in level-0 pixels) are tracked into the second
 * image, from the coarsest of nPyramidLevels levels down to level 0, by
 * Gauss-Newton steps on the sum of squared differences over a window; the
 * positions go to featureXY_out, a status per feature to featureStatus.
 *
 * Window: hw = windowWidth >> 1, hh = windowHeight >> 1; the window is
 * (2 hw + 1) x (2 hh + 1) (an even size tracks with the next odd one) and
 * its column c covers x + c - hw - 0.5: it is centred half a pixel up and
 * left of the point. Windows the level border cuts are tracked on the part
 * inside the level. A window smaller than 4 x 4 (hw or hh <= 1) tracks
 * nothing: featureXY_out holds the start positions, featureStatus is left as
 * it was.
 *
 * Pyramids: level 0 is the full image (the first image's pixels are read
 * through src1 / src2 on the floating-point path and through the level-0
 * records otherwise: pass the same image both ways), level l has the
 * coordinates scaled by 2^-l (orvPyramidCreateu8, orvPyramidCreateu8_v2
 * build them). Each level's width, height and stride come from its record
 * (a stride of 0 means packed rows; a record with a null pointer is a level
 * with no pixels, where every window is lost).
 *
 * Three trackers:
 *  - floating point (the reference): statuses 1 tracked, -2 structure
 *    tensor determinant below 1e-7 at some level, -4 window outside the
 *    level;
 *  - fixed point, 16.16 positions and Q16 samples, for 7x7 and 9x9 windows:
 *    statuses 1 tracked, 0 lost (window outside, or determinant below 1);
 *  - vector, 16.16 positions and Q7 samples, square windows up to 29x29 on
 *    128-byte aligned images when the platform has 128-byte units: statuses
 *    1 and 0 as the fixed-point tracker.
 * Every entry sets all statuses to 1 before it tracks; a feature that is
 * lost at a level is skipped at the finer ones and keeps the last position
 * written for it (in that level's coordinates).
 *
 * Stop rules per level: at most the iteration cap; the step's squared
 * length below epsilon (termCriteria 0: 0.0009 px^2 and the cap maxIterations
 * clamped to 1..100; 1: epsilon from maxEpsilon and the cap 30; other: epsilon
 * from maxEpsilon and the clamped maxIterations); a step that nearly undoes
 * the previous one (both coordinates of their sum within 0.01 px) ends with
 * the position moved back by half the last step. Epsilon from maxEpsilon:
 * the floating-point tracker clamps it to 0..10; the other two take no
 * epsilon rule for a value above 10 and maxEpsilon x 2^32 + 1 (as a 64-bit
 * Q32 threshold) otherwise. A NaN maxEpsilon counts as 0.
 *
 * orvTrackLKOpticalFlowu8: the fixed-point tracker for a 7x7 or 9x9 window
 * when src1 is a multiple of 8 and src2 and width are multiples of 8 (it
 * then checks featureLen >= 0 and the pointers, reports a failure through
 * orv_err_printf and writes nothing; featureLen 0 does nothing), else the
 * floating-point tracker without checks. dx1Pyr, dy1Pyr, maxResidue,
 * minDisplacement, minEigenvalue and lightingNormalized are only logged.
 * A refused work buffer writes the start positions and status -4 on the
 * floating-point path, nothing on the fixed-point one (the allocator logs
 * it). orvTrackLKOpticalFlowf32 is the floating-point path of it, always.
 *
 * orvTrackLKOpticalFlowu8_v3: start positions from featureXY_estimate when
 * use_initial_estimate is not 0 (else featureXY; the estimate is not read
 * then). Square windows up to 29 on src1, src2 and stride multiples of 128
 * take the vector tracker when 128-byte units are present, 7x7 and 9x9 the
 * fixed-point tracker otherwise; all other calls the floating-point tracker.
 * The fixed-point and vector trackers take termCriteria by its low 8 bits
 * (256 is criterion 0) and run on the pool by chunks of features from five
 * features per worker on; the vector tracker's workers lock a 128-byte
 * context only, and one without a context (none granted, or only 64-byte
 * ones) tracks its chunks with scalar fallbacks of the same steps, whose
 * sums carry a sixteenth of the determinant's scale (a nearly flat window
 * may then be lost where the vector kernels keep it).
 * Returns 0; 3 from the checks of the fixed-point and vector paths (stride
 * below width, featureLen <= 0, a null pointer; nothing written); 5 when a
 * work buffer is refused (nothing written).
 * orvTrackLKOpticalFlowu8_v2 is _v3 with termCriteria 0 and no estimate. */
ORVIK_API void orvTrackLKOpticalFlowu8(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                       const orvPyrLevel *src1Pyr, const orvPyrLevel *src2Pyr,
                                       const orvPyrLevel *dx1Pyr, const orvPyrLevel *dy1Pyr, const float *featureXY,
                                       float *featureXY_out, int32_t *featureStatus, int32_t featureLen,
                                       int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                       int32_t nPyramidLevels, float maxResidue, float minDisplacement,
                                       float minEigenvalue, int32_t lightingNormalized);
ORVIK_API void orvTrackLKOpticalFlowf32(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                        const orvPyrLevel *src1Pyr, const orvPyrLevel *src2Pyr,
                                        const orvPyrLevel *dx1Pyr, const orvPyrLevel *dy1Pyr, const float *featureXY,
                                        float *featureXY_out, int32_t *featureStatus, int32_t featureLen,
                                        int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                        int32_t nPyramidLevels, float maxResidue, float minDisplacement,
                                        float minEigenvalue, int32_t lightingNormalized);
ORVIK_API int orvTrackLKOpticalFlowu8_v2(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                         uint32_t stride, const orvPyrLevel_v2 *src1Pyr,
                                         const orvPyrLevel_v2 *src2Pyr, const float *featureXY,
                                         float *featureXY_out, int32_t *featureStatus, int32_t featureLen,
                                         int32_t windowWidth, int32_t windowHeight, int32_t maxIterations,
                                         int32_t nPyramidLevels);
ORVIK_API int orvTrackLKOpticalFlowu8_v3(const uint8_t *src1, const uint8_t *src2, uint32_t width, uint32_t height,
                                         uint32_t stride, const orvPyrLevel_v2 *src1Pyr,
                                         const orvPyrLevel_v2 *src2Pyr, const float *featureXY,
                                         const float *featureXY_estimate, float *featureXY_out,
                                         int32_t *featureStatus, int32_t featureLen, int32_t windowWidth,
                                         int32_t windowHeight, int32_t nPyramidLevels, int32_t termCriteria,
                                         int32_t maxIterations, float maxEpsilon, int32_t use_initial_estimate);

/* Kernels of the fixed-point tracker (no checks). Positions are 16.16,
 * samples and derivatives Q16 (value x 65536).
 *
 * getRectSubPix_asm: the n x n patch (n = patchHeight: 7, 9 or 11; other
 * sizes write nothing) whose top-left sample lies at centre - (n - 1) / 2,
 * bilinear with 16-bit fractions, into rows of n + 1 values (the last value
 * of a row is not written); pixels outside the level take the nearest edge
 * pixel. The level must have at least one pixel.
 * calcIxIy_asm: half the Scharr-smoothed central differences of the
 * interior of a (winW + 2) x (winW + 2) patch with rows of winW + 3 values,
 * into winW x winW values of Ix and Iy with rows of winW + 1; winW 7 or 9.
 * calcbxbyGxGy_asm: over h = hm1 + 1 rows of w = wm1 + 1 values (the first
 * patch I with rows of strideI values, J, Ix and Iy with rows of strideO),
 * d = I - J: bx = sum d Ix, by = sum d Iy, Gxx = sum Ix^2, Gxy = sum Ix Iy,
 * Gyy = sum Iy^2, each 64-bit sum rounded by 2^-24, written over J[0..4];
 * calcbxby_asm writes bx and by over J[0..1]. */
ORVIK_API void getRectSubPix_asm(const uint8_t *level, int32_t *dst, uint32_t levelWidth, uint32_t levelHeight,
                                 uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                 uint32_t levelStride);
ORVIK_API void calcIxIy_asm(const int32_t *patch, int32_t *Ix, int32_t *Iy, uint32_t winW);
ORVIK_API void calcbxbyGxGy_asm(const int32_t *I, int32_t *J, const int32_t *Ix, const int32_t *Iy, uint32_t wm1,
                                uint32_t hm1, uint32_t strideI, uint32_t strideO);
ORVIK_API void calcbxby_asm(const int32_t *I, int32_t *J, const int32_t *Ix, const int32_t *Iy, uint32_t wm1,
                            uint32_t hm1, uint32_t strideI, uint32_t strideO);

/* Kernels of the vector tracker (no checks): samples and derivatives are
 * Q7 (value x 128) s16, rows pitch values apart: 32 for the _128 forms, 16
 * for the _64 forms (whose patches are then at most 15 wide).
 *
 * getRectSubPix16_asm_*: the patchWidth x patchHeight patch (odd sizes)
 * whose top-left pixel is (cx >> 16) - W / 2, (cy >> 16) - H / 2, bilinear
 * with the weights ((65535 - f) or f products) >> 16 and (sum + 256) >> 9,
 * saturated; pixels outside the level take the nearest edge pixel; only the
 * W values of each row are written.
 * calcIxIy16_asm_*: (3, 10, 3)-smoothed central differences of the interior
 * of a (winW + 2)-square patch, (sum + 16) >> 5, saturated, into winW rows
 * of winW values.
 * calcbxbyGxGy16_asm_* / calcbxby16_asm_*: over h rows of w values (w up to
 * 31; J, Ix and Iy and the first patch all with rows of pitch values),
 * d = I - J in 16 bits: per row and pair of adjacent columns (the last one
 * alone when w is odd) the products' pair sum rounded (p + 32) >> 6, summed
 * in 32 bits: bx, by, Gxx, Gxy, Gyy (or bx, by) into result. Values are
 * those of Q7 patches and their derivatives (a pair sum below 2^31). */
ORVIK_API void getRectSubPix16_asm_64(const uint8_t *level, int16_t *dst, uint32_t levelWidth, uint32_t levelHeight,
                                      uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                      uint32_t levelStride);
ORVIK_API void getRectSubPix16_asm_128(const uint8_t *level, int16_t *dst, uint32_t levelWidth, uint32_t levelHeight,
                                       uint32_t patchWidth, uint32_t patchHeight, int32_t centreX, int32_t centreY,
                                       uint32_t levelStride);
ORVIK_API void calcIxIy16_asm_64(const int16_t *patch, int16_t *Ix, int16_t *Iy, uint32_t winW);
ORVIK_API void calcIxIy16_asm_128(const int16_t *patch, int16_t *Ix, int16_t *Iy, uint32_t winW);
ORVIK_API void calcbxbyGxGy16_asm_64(const int16_t *I, const int16_t *J, const int16_t *Ix, const int16_t *Iy,
                                     uint32_t w, uint32_t h, int32_t *result);
ORVIK_API void calcbxbyGxGy16_asm_128(const int16_t *I, const int16_t *J, const int16_t *Ix, const int16_t *Iy,
                                      uint32_t w, uint32_t h, int32_t *result);
ORVIK_API void calcbxby16_asm_64(const int16_t *I, const int16_t *J, const int16_t *Ix, const int16_t *Iy, uint32_t w,
                                 uint32_t h, int32_t *result);
ORVIK_API void calcbxby16_asm_128(const int16_t *I, const int16_t *J, const int16_t *Ix, const int16_t *Iy, uint32_t w,
                                  uint32_t h, int32_t *result);

ORVIK_EXTERN_C_END

#endif
