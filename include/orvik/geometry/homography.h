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

ORVIK_EXTERN_C_END

#endif
