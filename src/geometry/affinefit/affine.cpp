// Affine fit on the normal equations and the inlier test.
#include <cmath>

#include "geometry/records/records.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/affinefit.h"
#include "orvik/geometry/solve.h"

ORV_LOG_FILE("orvikAffineZ");

using orv::PointPair;
using orv::pairOf;

extern "C" {

ORVIK_API void AffineFitPopulateInputsZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                                        const uint16_t* indices, uint32_t numIndices, float* N, float* g) {
    float xx = 0, xy = 0, yy = 0, xu = 0, yu = 0, xv = 0, yv = 0, sx = 0, sy = 0, su = 0, sv = 0, n = 0;
    for (uint32_t k = 0; k < numIndices; ++k) {
        const PointPair p = pairOf(from, to, fromStride, toStride, indices, k);
        xx = std::fma(p.x, p.x, xx);
        xy = std::fma(p.x, p.y, xy);
        yy = std::fma(p.y, p.y, yy);
        xu = std::fma(p.x, p.u, xu);
        yu = std::fma(p.y, p.u, yu);
        xv = std::fma(p.x, p.v, xv);
        yv = std::fma(p.y, p.v, yv);
        sx = sx + p.x;
        sy = sy + p.y;
        su = su + p.u;
        sv = sv + p.v;
        n = n + 1.0f;
    }
    for (int b = 0; b < 6; b += 3) {
        float* r = N + b * 6 + b;
        r[0] = xx, r[1] = xy, r[2] = sx;
        r[7] = yy, r[8] = sy;
        r[14] = n;
    }
    g[0] = xu, g[1] = yu, g[2] = su, g[3] = xv, g[4] = yv, g[5] = sv;
}

ORVIK_API int AffineEvaluateZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                              const float* a, const uint16_t* indices, uint32_t numIndices, float maxsqerr,
                              uint16_t* inliers, uint32_t* numinliers) {
    int result = 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < numIndices; ++k) {
        const PointPair p = pairOf(from, to, fromStride, toStride, indices, k);
        const float ex = std::fma(p.y, a[1], std::fma(p.x, a[0], a[2])) - p.u;
        const float ey = std::fma(p.y, a[4], std::fma(p.x, a[3], a[5])) - p.v;
        const float e = ex * ex + ey * ey;
        if (maxsqerr > e)
            inliers[count++] = indices[k];
        else
            result = -1;
    }
    *numinliers = count;
    return result;
}

ORVIK_API void orvGeomAffineFitf32(const orvCorrespondences* corrs, float* affine) {
    static constexpr char kName[] = "orvGeomAffineFitf32";
    ORV_LOG_RT(1, "%s:corrs=%p, affine=%p", kName, (const void*)corrs, (void*)affine);
    ORV_CHECK(affine, kName);
    for (int i = 0; i < 9; ++i) affine[i] = 0.0f;
    float N[36] = {}, g[6] = {}, diag[6] = {}, a[6] = {};
    ORV_CHECK(corrs, kName);
    ORV_CHECK(corrs->from, kName);
    ORV_CHECK(corrs->to, kName);
    ORV_CHECK(corrs->indices, kName);
    ORV_CHECK(corrs->toStride >= 2, kName);
    ORV_CHECK(corrs->fromStride >= 2, kName);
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
    return AffineEvaluateZ(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, affine, corrs->indices,
                           corrs->numIndices, maxsqerr, inliers, numinliers);
}

}  // extern "C"
