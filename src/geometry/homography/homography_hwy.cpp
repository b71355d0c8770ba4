// The homography kernels' loops, compiled once per CPU target: the same
// scalar operations everywhere (every fused step is std::fma, so each target
// gives the same bits); on targets with fused multiply-add the compiler
// issues it in place of a library call.
#include <cmath>
#include <cstddef>
#include <cstdint>

#undef HWY_TARGET_INCLUDE
// Sums point pairs into the normal equations of the homography fit, and tests pairs against a
// given homography. Highway includes the file again through the path defined here, once per
// target, so each loop gets a copy in each target's namespace. The part under HWY_ONCE is compiled
// a single time and holds the plain functions that pick a copy at run time. Both loops fetch their
// points with pairOf and write only to the caller's buffers.
#define HWY_TARGET_INCLUDE "geometry/homography/homography_hwy.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "geometry/homography/homography.h"
#include "geometry/records/records.h"

HWY_BEFORE_NAMESPACE();
namespace orv {
namespace HWY_NAMESPACE {

// Gathers the sums first and stores them into N and g once at the end, so earlier contents of the
// stored entries are replaced, not added to.
void HomographyPopulateRows(const float* from, const float* to, uint32_t fromStride,
                                            uint32_t toStride, const uint16_t* indices, uint32_t numIndices,
                                            float* N, float* g) {
    float sx = 0, sy = 0, su = 0, sv = 0, sxx = 0, syy = 0, sxy = 0;
    // Accumulators of -u x^2, -u xy, -u y^2, -u x, -u y, the same for v, and
    // r x^2, r xy, r y^2, r x, r y.
    float ux2 = 0, uxy = 0, uy2 = 0, ux = 0, uy = 0;
    float vx2 = 0, vxy = 0, vy2 = 0, vx = 0, vy = 0;
    float rx2 = 0, rxy = 0, ry2 = 0, rx = 0, ry = 0;
    for (uint32_t k = 0; k < numIndices; ++k) {
        const PointPair p = pairOf(from, to, fromStride, toStride, indices, k);
        const float x2 = p.x * p.x, y2 = p.y * p.y, xy = p.x * p.y;
        const float nu = -p.u, nv = -p.v;
        // The entries for h6 and h7 combine the u and v rows, where u^2 + v^2 factors out. For (2,
        // 3) -> (4, 5), r = 41 and r x^2 = 164, the same as (-8)^2 + (-10)^2.
        const float r = nu * nu + nv * nv;
        sx = sx + p.x;
        sy = sy + p.y;
        su = su + p.u;
        sv = sv + p.v;
        sxx = sxx + x2;
        syy = syy + y2;
        sxy = sxy + xy;
        ux2 = std::fma(nu, x2, ux2);
        uxy = std::fma(nu, xy, uxy);
        uy2 = std::fma(nu, y2, uy2);
        ux = std::fma(nu, p.x, ux);
        uy = std::fma(nu, p.y, uy);
        vx2 = std::fma(nv, x2, vx2);
        vxy = std::fma(nv, xy, vxy);
        vy2 = std::fma(nv, y2, vy2);
        vx = std::fma(nv, p.x, vx);
        vy = std::fma(nv, p.y, vy);
        rx2 = std::fma(r, x2, rx2);
        rxy = std::fma(r, xy, rxy);
        ry2 = std::fma(r, y2, ry2);
        rx = std::fma(r, p.x, rx);
        ry = std::fma(r, p.y, ry);
    }
    const float n = float(numIndices);
    auto at = [N](int i, int j) -> float& { return N[i * 8 + j]; };
    // Rows 0 to 2 belong to the u equations and rows 3 to 5 to the v equations, so they share the
    // sums of x and y alone. The zero block between them and the lower triangle are not written.
    at(0, 0) = sxx, at(0, 1) = sxy, at(0, 2) = sx, at(0, 6) = ux2, at(0, 7) = uxy;
    at(1, 1) = syy, at(1, 2) = sy, at(1, 6) = uxy, at(1, 7) = uy2;
    at(2, 2) = n, at(2, 6) = ux, at(2, 7) = uy;
    at(3, 3) = sxx, at(3, 4) = sxy, at(3, 5) = sx, at(3, 6) = vx2, at(3, 7) = vxy;
    at(4, 4) = syy, at(4, 5) = sy, at(4, 6) = vxy, at(4, 7) = vy2;
    at(5, 5) = n, at(5, 6) = vx, at(5, 7) = vy;
    at(6, 6) = rx2, at(6, 7) = rxy;
    at(7, 7) = ry2;
    // The accumulators were built with -u and -v, so the signs flip back here. For the pair above,
    // g[6] = -(41 * 2) = -82, which is -8 * 4 + -10 * 5.
    g[0] = -ux, g[1] = -uy, g[2] = su, g[3] = -vx, g[4] = -vy, g[5] = sv, g[6] = -rx, g[7] = -ry;
}

// Returns 0 when all pairs pass, also for an empty list, and -1 as soon as one fails; the loop
// still runs on to collect the remaining inliers.
int HomographyEvaluateRows(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                                  const float* h, const uint16_t* indices, uint32_t numIndices, float maxsqerr,
                                  uint16_t* inliers, uint32_t* numinliers, float* errinliers) {
    int result = 0;
    uint32_t count = 0;
    for (uint32_t k = 0; k < numIndices; ++k) {
        const PointPair p = pairOf(from, to, fromStride, toStride, indices, k);
        const float X = std::fma(p.y, h[1], std::fma(p.x, h[0], h[2]));
        const float Y = std::fma(p.y, h[4], std::fma(p.x, h[3], h[5]));
        const float w = std::fma(p.y, h[7], std::fma(p.x, h[6], h[8]));
        // The errors stay multiplied by w, and the threshold is scaled by w^2 to match, which
        // avoids a division. With w = 2, ex = ey = 4 and maxsqerr = 9, e = 32 is below 36, just as
        // 32 / 4 = 8 is below 9. A pair with w = 0 fails, since the test is strict, and so does a
        // NaN. The value stored in errinliers is this scaled e.
        const float ex = std::fma(-p.u, w, X), ey = std::fma(-p.v, w, Y);
        const float e = ex * ex + ey * ey;
        if ((maxsqerr * w) * w > e) {
            inliers[count] = indices[k];
            if (errinliers) errinliers[count] = e;
            ++count;
        } else {
            result = -1;
        }
    }
    *numinliers = count;
    return result;
}

}  // namespace HWY_NAMESPACE
}  // namespace orv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orv {

// Builds the table of per-target copies that HWY_DYNAMIC_DISPATCH chooses from.
HWY_EXPORT(HomographyPopulateRows);
HWY_EXPORT(HomographyEvaluateRows);

void homographyPopulate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                        const uint16_t* indices, uint32_t numIndices, float* N, float* g) {
    HWY_DYNAMIC_DISPATCH(HomographyPopulateRows)(from, to, fromStride, toStride, indices, numIndices, N, g);
}
int homographyEvaluate(const float* from, const float* to, uint32_t fromStride, uint32_t toStride, const float* h,
                       const uint16_t* indices, uint32_t numIndices, float maxsqerr, uint16_t* inliers,
                       uint32_t* numinliers, float* errinliers) {
    return HWY_DYNAMIC_DISPATCH(HomographyEvaluateRows)(from, to, fromStride, toStride, h, indices, numIndices, maxsqerr, inliers,
                                          numinliers, errinliers);
}

}  // namespace orv
#endif
