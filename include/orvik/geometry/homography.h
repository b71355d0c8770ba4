#ifndef ORVIK_GEOMETRY_HOMOGRAPHY_H
#define ORVIK_GEOMETRY_HOMOGRAPHY_H

#include "records.h"

ORVIK_EXTERN_C_BEGIN

/* Homography fit by linear least squares on the algebraic error with h8 = 1:
 * the 8x8 normal equations of the rows
 *   x h0 + y h1 + h2 - u x h6 - u y h7 = u,  x h3 + y h4 + h5 - v x h6 - v y h7 = v
 * over the listed correspondences are summed in single precision and solved
 * with orvSolveCholeskyf32; when that solver refuses them (a diagonal spread
 * above 1e8, as with coordinates in the thousands, or a pivot <= 0) the same
 * fit is made in double precision. A null pointer or fewer than four
 * correspondences is reported in the log and the homography is left as it
 * was; a system the double-precision fit cannot factor either gives
 * (0, 0, 0, 0, 0, 0, 0, 0, 1). On the caller's thread, no allocation. */
ORVIK_API void orvGeomHomographyFitf32(const orvCorrespondences *corrs, float *homography);

/* Lists, in list order, the pair numbers of the correspondences that the
 * homography (all nine values used) maps within sqrt(maxsqerr) of their
 * second point: with X, Y, w the fused products of the homography's rows and
 * (x, y, 1), ex = fma(-u, w, X), ey = fma(-v, w, Y) and e = ex^2 + ey^2, a
 * correspondence is an inlier when (maxsqerr w) w > e (strictly; w = 0 never
 * is). *numinliers receives the count. Returns 0 when every correspondence
 * is an inlier (also for an empty list), -1 when one is not, or for a null
 * pointer (reported in the log, nothing written). inliers holds numIndices
 * entries. */
ORVIK_API int orvGeomHomographyEvaluatef32(const orvCorrespondences *corrs, const float *homography, float maxsqerr,
                                           uint16_t *inliers, uint32_t *numinliers);
/* The same; errinliers, when not null, receives beside each inlier its e
 * (w^2 times the squared distance: it scales with the homography). */
ORVIK_API int orvGeomHomographyEvaluatef32_v2(const orvCorrespondences *corrs, const float *homography,
                                              float maxsqerr, uint16_t *inliers, float *errinliers,
                                              uint32_t *numinliers);

/* ---- kernels (no checks) ---- */

/* Writes the upper-triangle entries of the normal matrix N (64 floats) that
 * the fit uses and the right-hand side g (8 floats); the other entries of N
 * stay as the caller left them. One accumulator per sum, updated in list
 * order: the products x^2, y^2, xy and r = u^2 + v^2 rounded first; the
 * terms that multiply them or a coordinate by -u, -v or r fused; the plain
 * sums added. */
ORVIK_API void HomographyFitPopulateInputsZ(const float *from, const float *to, uint32_t fromStride,
                                            uint32_t toStride, const uint16_t *indices, uint32_t numIndices,
                                            float *N, float *g);
/* The evaluation's loop; *numinliers receives the count (the whole 32-bit
 * count: a 16-bit store would wrap lists of more than 65535 inliers). */
ORVIK_API int HomographyEvaluateZ(const float *from, const float *to, uint32_t fromStride, uint32_t toStride,
                                  const float *homography, const uint16_t *indices, uint32_t numIndices,
                                  float maxsqerr, uint16_t *inliers, uint32_t *numinliers, float *errinliers);

/* ---- robust fit and the fit with a choice of method ---- */

/* Random sample consensus: models fitted (orvGeomHomographyFitf32_v2 with
 * the mode) to samples of four distinct pairs drawn among all
 * numCorrespondences pairs (a Park-Miller minimal-standard generator seeded
 * with 200 at every call, so a fit is deterministic; at most 200 draws per
 * sample), scored by orvGeomHomographyEvaluatef32 over the caller's list with
 * the squared threshold reprojThreshold^2 (3.0 for a negative threshold); a
 * model replaces the best one only with more inliers, and at least four; the
 * number of trials starts at 1500 and shrinks with the inlier ratio
 * (confidence 0.995). The best model's inliers are refitted into the
 * homography. Returns
 *   0  done (also for an empty list, the homography untouched); a list of
 *      exactly four is fitted directly;
 *   1  a work block of the search refused (logged): the homography holds the
 *      best model found, not refitted, or is untouched;
 *   3  no model with four inliers, fewer than four pairs to draw from
 *      (numCorrespondences < 4, refused before any draw), or no sample could
 *      be drawn in the first trial; the homography untouched;
 *   5  the work block refused, or a block size beyond 32 bits, or the final
 *      fit (or the direct fit of four) refused its own storage: the
 *      homography keeps what it held (the best model found, for a failed
 *      refit), never a cleared one.
 * Pointers are not tested. */
ORVIK_API int orvGeomHomographyRobustFitf32(const orvCorrespondences *corr, float *homography, float reprojThreshold);
ORVIK_API int orvGeomHomographyRobustFitf32_v2(const orvCorrespondences *corr, float *homography,
                                               float reprojThreshold, int mode);

/* The fit with a choice of method: mode 0 is orvGeomHomographyFitf32; any
 * other mode the normalised direct linear transform (both point sets centred
 * and scaled to a mean distance of sqrt 2, the homogeneous 2n x 9 system
 * decomposed in the full form, the right singular vector of the smallest
 * singular value denormalised and divided by its h8). Clears the homography
 * first; returns 0, 3 for fewer than four correspondences, 5 when the
 * transform's storage (one block of about 300 n bytes: the decomposition's
 * left factor, which the fit does not read, is kept thin from five
 * correspondences on) is refused or beyond 32 bits.
 * Pointers are not tested. */
ORVIK_API int orvGeomHomographyFitf32_v2(const orvCorrespondences *corrs, float *homography, int mode);

ORVIK_EXTERN_C_END

#endif
