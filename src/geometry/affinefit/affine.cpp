// Affine fit on the normal equations and the inlier test.
#include "geometry/affinefit/affine.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/affinefit.h"
#include "orvik/geometry/solve.h"

// Fits a 2x3 affine map to indexed point pairs by least squares and tests pairs against such a
// map. The fit checks its arguments, has the dispatched loop build the 6x6 normal equations,
// solves them by Cholesky and writes a 3x3 row-major matrix. The two Z entries forward straight to
// the loops without checking anything, so their callers must pass valid arrays.
ORV_LOG_FILE("orvikAffineZ");

extern "C" {

ORVIK_API void AffineFitPopulateInputsZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                                        const uint16_t* indices, uint32_t numIndices, float* N, float* g) {
    orv::affinePopulate(from, to, fromStride, toStride, indices, numIndices, N, g);
}

ORVIK_API int AffineEvaluateZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                              const float* a, const uint16_t* indices, uint32_t numIndices, float maxsqerr,
                              uint16_t* inliers, uint32_t* numinliers) {
    return orv::affineEvaluate(from, to, fromStride, toStride, a, indices, numIndices, maxsqerr, inliers, numinliers);
}

ORVIK_API void orvGeomAffineFitf32(const orvCorrespondences* corrs, float* affine) {
    static constexpr char kName[] = "orvGeomAffineFitf32";
    ORV_LOG_RT(1, "%s:corrs=%p, affine=%p", kName, (const void*)corrs, (void*)affine);
    ORV_CHECK(affine, kName);
    // Cleared before corrs is looked at, so a call that ends at a later check leaves nine zeros;
    // after a refused solve affine[8] is still 1.
    for (int i = 0; i < 9; ++i) affine[i] = 0.0f;
    // N has to start at zero because the populate loop writes only 12 of its 36 elements.
    float N[36] = {}, g[6] = {}, diag[6] = {}, a[6] = {};
    ORV_CHECK(corrs, kName);
    ORV_CHECK(corrs->from, kName);
    ORV_CHECK(corrs->to, kName);
    ORV_CHECK(corrs->indices, kName);
    ORV_CHECK(corrs->toStride >= 2, kName);
    ORV_CHECK(corrs->fromStride >= 2, kName);
    // Each pair gives two equations, so six unknowns need at least three pairs.
    ORV_CHECK(corrs->numIndices >= 3, kName);
    AffineFitPopulateInputsZ(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, corrs->indices,
                             corrs->numIndices, N, g);
    orvSolveCholeskyf32(N, g, diag, 6, a);  // a refused system leaves a zero
    for (int i = 0; i < 6; ++i) affine[i] = a[i];
    affine[8] = 1.0f;
}

ORVIK_API int orvGeomAffineEvaluatef32(const orvCorrespondences* corrs, const float* affine, float maxsqerr,
                                       uint16_t* inliers, uint32_t* numinliers) {
    static constexpr char kName[] = "orvGeomAffineEvaluatef32";
    ORV_LOG_RT(1, "%s:corrs=%p, affine=%p, maxsqerr=%f, inliers=%p, numinliers=%p", kName, (const void*)corrs,
               (const void*)affine, (double)maxsqerr, (void*)inliers, (void*)numinliers);
    ORV_CHECK(corrs, kName, -1);
    ORV_CHECK(affine, kName, -1);
    ORV_CHECK(inliers, kName, -1);
    ORV_CHECK(numinliers, kName, -1);
    ORV_CHECK(corrs->from, kName, -1);
    ORV_CHECK(corrs->to, kName, -1);
    ORV_CHECK(corrs->indices, kName, -1);
    ORV_CHECK(corrs->toStride >= 2, kName, -1);
    ORV_CHECK(corrs->fromStride >= 2, kName, -1);
    ORV_CHECK(corrs->numIndices >= 3, kName, -1);
    *numinliers = 0;
    // A result of 0 means that every pair is an inlier. Since -1 stands for an outlier as well as
    // for a failed check, the result alone does not tell them apart.
    return AffineEvaluateZ(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, affine, corrs->indices,
                           corrs->numIndices, maxsqerr, inliers, numinliers);
}

}  // extern "C"
