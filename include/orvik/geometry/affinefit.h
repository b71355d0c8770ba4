#ifndef ORVIK_GEOMETRY_AFFINEFIT_H
#define ORVIK_GEOMETRY_AFFINEFIT_H

#include "records.h"

ORVIK_EXTERN_C_BEGIN

/* Affine fit by linear least squares (6x6 normal equations, sums in single
 * precision, the products fused, solved with orvSolveCholeskyf32). Writes
 * nine floats (a0 .. a5, 0, 0, 1). A null affine is reported and nothing is
 * written; the other bad arguments (null pointers, a stride below 2, fewer
 * than three correspondences) are reported after the nine values were
 * cleared to 0. A system the solver refuses (a pivot <= 0, or diagonal
 * square roots more than 1e4 apart) gives (0, 0, 0, 0, 0, 0, 0, 0, 1) and
 * no other sign. */
ORVIK_API void orvGeomAffineFitf32(const orvCorrespondences *corrs, float *affine);

/* Lists, in list order, the pair numbers of the correspondences whose
 * squared distance e = ex^2 + ey^2 (ex = fma(y, a1, fma(x, a0, a2)) - u, ey
 * likewise) is below maxsqerr (strictly); *numinliers receives the count.
 * Returns 0 when all are inliers, -1 when one is not or for a bad argument
 * (null pointers, a stride below 2, fewer than three correspondences:
 * reported in the log, nothing written). affine is the six-float form. */
ORVIK_API int orvGeomAffineEvaluatef32(const orvCorrespondences *corrs, const float *affine, float maxsqerr,
                                       uint16_t *inliers, uint32_t *numinliers);

/* The inverse of the affine map M (six floats) as nine floats (.., 0, 0, 1):
 * D = fma(M0, M4, -(M1 M3)) and its reciprocal r (0 for D = 0, which gives
 * zeros in the first two rows). No checks; returns 0. */
ORVIK_API int orvInvertAffineTransformf32(const float *M, float *invAffineMat);

/* The homography (nine floats, h8 = 1) mapping the four points of src1
 * (x0, y0, .., x3, y3) onto those of src2: both quadruples centred and
 * scaled to a mean distance of sqrt 2, the 8x8 system solved with
 * orvSolvef32, the result denormalised. Null pointers are reported; four
 * coincident points in either quadruple, or a solve that could not run (its
 * work block refused), leave the output as it was. */
ORVIK_API void orvGetPerspectiveTransformf32(const float *src1, const float *src2, float *transformCoefficient);

/* ---- kernels (no checks) ---- */

/* The upper entries of the 6x6 normal matrix N (36 floats) and g (6). */
ORVIK_API void AffineFitPopulateInputsZ(const float *from, const float *to, uint32_t fromStride, uint32_t toStride,
                                        const uint16_t *indices, uint32_t numIndices, float *N, float *g);
/* The evaluation's loop; *numinliers receives the whole count. */
ORVIK_API int AffineEvaluateZ(const float *from, const float *to, uint32_t fromStride, uint32_t toStride,
                              const float *affine, const uint16_t *indices, uint32_t numIndices, float maxsqerr,
                              uint16_t *inliers, uint32_t *numinliers);

ORVIK_EXTERN_C_END

#endif
