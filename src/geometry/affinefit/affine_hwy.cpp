// The affine kernels' loops, compiled once per CPU target: the same scalar
// operations everywhere (every fused step is std::fma, so each target gives
// the same bits); on targets with fused multiply-add the compiler issues it
// in place of a library call.
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// Holds the two loops over indexed point pairs: one accumulates the normal equations of an affine
// fit, the other sorts pairs into inliers and outliers. Both fetch their pairs through pairOf, and
// the wrappers at the end select the build for the running CPU. The sums are single floats taken
// in index order, so reordering the steps can change the result bits.
#define HWY_TARGET_INCLUDE "geometry/affinefit/affine_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/affinefit/affine.h"
#include "geometry/records/records.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

void AffinePopulateRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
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
    // The u and v equations share one 3x3 matrix, placed on the diagonal at N[0] and N[21]. A row
    // of N is 6 long, so r[7] is (1,1) and r[14] is (2,2) of the block. Only upper triangles are
    // written; the caller must have zeroed the rest.
    for (int b = 0; b < 6; b += 3) {
        float* r = N + b * 6 + b;
        r[0] = xx, r[1] = xy, r[2] = sx;
        r[7] = yy, r[8] = sy;
        r[14] = n;
    }
    g[0] = xu, g[1] = yu, g[2] = su, g[3] = xv, g[4] = yv, g[5] = sv;
}

int AffineEvaluateRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                              const float* a, const uint16_t* indices, uint32_t numIndices, float maxsqerr,
                              uint16_t* inliers, uint32_t* numinliers) {
    int result = 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < numIndices; ++k) {
        const PointPair p = pairOf(from, to, fromStride, toStride, indices, k);
        const float ex = std::fma(p.y, a[1], std::fma(p.x, a[0], a[2])) - p.u;
        const float ey = std::fma(p.y, a[4], std::fma(p.x, a[3], a[5])) - p.v;
        const float e = ex * ex + ey * ey;
        // The limit itself is outside: with maxsqerr 1, a pair off by ex = 1, ey = 0 has e = 1 and
        // is rejected. A NaN error also fails the comparison and counts as an outlier. inliers
        // needs room for numIndices entries, as all may pass.
        if (maxsqerr > e)
            inliers[count++] = indices[k];
        else
            result = -1;
    }
    *numinliers = count;
    return result;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// The tables of per-target functions may be defined only once, hence the HWY_ONCE guard around
// them.
HWY_EXPORT(AffinePopulateRows);
HWY_EXPORT(AffineEvaluateRows);

void affinePopulate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                    const uint16_t* indices, uint32_t numIndices, float* N, float* g) {
    HWY_DYNAMIC_DISPATCH(AffinePopulateRows)(from, to, fromStride, toStride, indices, numIndices, N, g);
}
int affineEvaluate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* a,
                   const uint16_t* indices, uint32_t numIndices, float maxsqerr, uint16_t* inliers,
                   uint32_t* numinliers) {
    return HWY_DYNAMIC_DISPATCH(AffineEvaluateRows)(from, to, fromStride, toStride, a, indices, numIndices, maxsqerr, inliers,
                                          numinliers);
}

}  // namespace orv
#endif
