#ifndef ORVIK_GEOMETRY_POSE_H
#define ORVIK_GEOMETRY_POSE_H

#include "records.h"

ORVIK_EXTERN_C_BEGIN

/* A camera pose: twelve floats, the row-major 3x4 matrix [R | t]
 * (r00 r01 r02 tx, r10 r11 r12 ty, r20 r21 r22 tz). A point X of the object
 * frame maps to Xc = R X + t in the camera frame and to the normalised image
 * point (xc / zc, yc / zc); the camera looks along +z. The rotation is used
 * as stored, never re-orthonormalised. */
typedef struct orvPose3x4 {
    float m[12];
} orvPose3x4;

/* Pose evaluation over a correspondence set whose `from` points are 3-D
 * (x, y, z; fromStride >= 3) and whose `to` points are normalised image
 * points (to.x, to.y; toStride >= 2). For correspondence k: Xc = R X + t,
 * q = 1 / zc (correctly rounded), u = xc q, v = yc q, ex = to.x - u,
 * ey = to.y - v, s = ex^2 + ey^2. Two forms compute them: with the pose at
 * an address that is a multiple of 8, the kernel form (each row product a
 * chain of fused multiply-adds from t, s = fma(ey, ey, ex ex)); otherwise the
 * plain form (rounded products summed left to right, then t added). On the
 * caller's thread, no allocation; index values, strides and sizes are the
 * caller's to keep in bounds. */

/* Lists, in list order, the pair number indices[k] of every correspondence
 * with maxSquErr > s (strictly; a point at zc = 0 never passes) and stores
 * their count in *numInliers. Returns 0 when every listed correspondence
 * passes (also for an empty list), -1 when one does not, or for a null
 * pointer (inliers, corrs, pose, numInliers, then corrs' from, to, indices:
 * reported in the log, nothing written). inliers holds numIndices entries. */
ORVIK_API int orvGeomPoseEvaluatef32(const orvCorrespondences *corrs, const orvPose3x4 *pose, float maxSquErr,
                                     uint16_t *inliers, uint32_t *numInliers);

/* Writes the correspondence information block, n = numIndices, k the list
 * position: corrInfoProjected[k] = u, [n + k] = v; corrInfoReprojErr[k] = ex,
 * [n + k] = ey; corrInfoInvz[k] = q; corrInfoReprojVar[k] = s. Returns the
 * root-mean-square error sqrtf(sum / n), the s summed in list order; -1.0 for
 * a null pointer or an empty list (reported, nothing written). */
ORVIK_API float orvGeomPoseEvaluateErrorf32(const orvCorrespondences *corrs, const orvPose3x4 *pose,
                                            float *corrInfoProjected, float *corrInfoReprojErr,
                                            float *corrInfoInvz, float *corrInfoReprojVar);

/* One robust Gauss-Newton step from an information block of numpts
 * correspondences: the scale sigma = (f 1.4826) sqrtf(m), m the upper median
 * of the squared errors, f = 1 + 5 / (2 numpts - 6); Tukey weights
 * w = (1 - s / c^2)^2 for s <= c^2, c = 4.6851 sigma; the 6x6 normal
 * equations of the projection's derivatives with respect to a small motion
 * Xc -> Xc + omega x Xc + nu, solved with orvSolveCholeskyf32; diffPose
 * receives exp(omega, nu) (a proper rotation from the unit quaternion and
 * the translation through the left Jacobian). Returns 0 when diffPose was
 * written; 1 when no step is possible: fewer than four correspondences, a
 * zero scale, a system the solver refuses, or the sort's temporary refused
 * ("Could not allocate memory for nErrorsSquared", level 4), diffPose then
 * untouched; -1 for a null pointer (reported). */
ORVIK_API int orvGeomPoseUpdatef32(const float *corrInfoProjected, const float *corrInfoReprojErr,
                                   const float *corrInfoInvz, const float *corrInfoReprojVar, int numpts,
                                   float *diffPose);

/* The step applied in place: pose <- D pose (R <- R_D R, t <- R_D t + t_D,
 * each entry a fused chain over the three rotation columns). Returns 0 when
 * updated, 1 when the step was not possible (pose untouched), -1 for a null
 * pointer (reported). */
ORVIK_API int orvGeomPoseOptimizeGNf32(const float *corrInfoProjected, const float *corrInfoReprojErr,
                                       const float *corrInfoInvz, const float *corrInfoReprojVar, int numpts,
                                       float *pose);

/* Gauss-Newton refinement from initpose: evaluate, step, evaluate, ... up to
 * maxIterations steps, stopping earlier when a step fails or, after at least
 * minIterations steps, when the error shrank by 5 % or less in the last one
 * (stopCriteria is traced, not used). Steps continue from the latest pose;
 * refinedpose receives the pose of the smallest RMS error seen (initpose when
 * no step improved it), and that error is returned. The error is taken over
 * every correspondence, outliers included: on data with gross outliers the
 * steps' weights reject them while the RMS error rises, and the pose
 * returned is the iterate of the smallest RMS error, not the last one.
 * -1.0 for a null pointer,
 * 5 or fewer correspondences, or a refused work block (6 numIndices floats):
 * reported in the log, refinedpose untouched. */
ORVIK_API float orvGeomPoseRefineGNf32(const orvCorrespondences *corrs, int minIterations, int maxIterations,
                                       float stopCriteria, const float *initpose, float *refinedpose);

/* ---- kernels (no checks, no log) ---- */

/* The evaluation's kernel form; *numInliers receives the count. */
ORVIK_API int PoseEvalZ(const float *from, const float *to, uint32_t fromStride, uint32_t toStride,
                        const float *pose, const uint16_t *indices, uint32_t numIndices, float maxSquErr,
                        uint16_t *inliers, uint32_t *numInliers);
/* The information block's kernel form; returns the sum of the s (not
 * divided). */
ORVIK_API float PoseEvalErrorZ(const float *from, const float *to, uint32_t fromStride, uint32_t toStride,
                               const float *pose, const uint16_t *indices, uint32_t numIndices,
                               float *corrInfoProjected, float *corrInfoReprojErr, float *corrInfoInvz,
                               float *corrInfoReprojVar);

/* Sorts n 32-bit words in place, ascending as signed integers (for
 * non-negative floats, their order). */
ORVIK_API void Insertion_Sort_asm(int32_t *values, uint32_t n);

/* Adds the weighted normal equations of the n correspondences of an
 * information block to H (6x6 row-major: the diagonal and the upper triangle
 * except H25 and H34, which stay as they are) and g (six floats). A
 * correspondence with s > c2 (compared as signed 32-bit patterns) is left
 * out; the others weigh w = (1 - s invC2)^2, the difference one fused step,
 * and each entry takes fma(w, term, entry) in list order. H33 and H44
 * receive one shared sum (started from H33), H03 the negation of H14's. */
ORVIK_API void PoseUpdate_PrepareJacobian(const float *corrInfoProjected, const float *corrInfoReprojErr,
                                          const float *corrInfoInvz, const float *corrInfoReprojVar, uint32_t n,
                                          float c2, float invC2, float *H, float *g);

ORVIK_EXTERN_C_END

#endif
