// The three-point pose on the integer unit: inputs scaled into [−1, 1] and
// held in Q30, the geometry in block-floating numbers, the poses converted
// back to f32 at the end. Runs on the caller's thread, allocates nothing.
#include "geometry/p3p/p3p.h"

#include <cmath>

#include "geometry/p3p/p3p_solve.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/p3p.h"

ORV_LOG_FILE("orvikGeomZ");

namespace orv {
namespace {

// c·s rounded half away from zero into Q30: one f32 product, one fused
// multiply-add, truncated.
int32_t toQ30(float c, float s) {
    const float p = c * s;
    const float q = std::fma(p, 1073741824.0f, p >= 0 ? 0.5f : -0.5f);
    return q >= 2147483647.0f ? INT32_MAX : q <= -2147483648.0f ? INT32_MIN : int32_t(q);
}

}  // namespace
}  // namespace orv

using namespace orv;
using orv::p3p::Fx;
using orv::p3p::V3;

extern "C" ORVIK_API void orvGeom3PointPoseEstimatef32(const orvCorrespondences* corrs, float* poses,
                                                       uint32_t* numPoses) {
    const char* name = "orvGeom3PointPoseEstimatef32";
    ORV_CHECK(corrs, name);
    ORV_CHECK(corrs->from, name);
    ORV_CHECK(corrs->to, name);
    ORV_CHECK(numPoses, name);
    ORV_CHECK(poses, name);
    ORV_CHECK(corrs->indices, name);
    *numPoses = 0;

    float W[3][3], F[3][2];
    float m1 = 0, m2 = 0;
    for (size_t i = 0; i < 3; ++i) {
        const float* w = corrs->from + i * size_t(corrs->fromStride);
        const float* f = corrs->to + i * size_t(corrs->toStride);
        for (size_t c = 0; c < 3; ++c) {
            W[i][c] = w[c];
            if (!std::isfinite(W[i][c])) return;
            m2 = std::fmax(m2, std::fabs(W[i][c]));
        }
        for (size_t c = 0; c < 2; ++c) {
            F[i][c] = f[c];
            if (!std::isfinite(F[i][c])) return;
            m1 = std::fmax(m1, std::fabs(F[i][c]));
        }
    }
    const float s1 = m1 > 1 ? 1.0f / m1 : 1.0f, s2 = m2 > 1 ? 1.0f / m2 : 1.0f;
    const float worldScale = m2 > 1 ? m2 : 1.0f;

    int32_t wq[3][3], fq[3][2];
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 3; ++c) wq[i][c] = toQ30(W[i][c], s2);
        for (int c = 0; c < 2; ++c) fq[i][c] = toQ30(F[i][c], s1);
    }
    // Twice the area of the scaled image triangle, squared in Q24: collinear
    // or coincident image points have no pose.
    int32_t a[2], b[2];
    for (int c = 0; c < 2; ++c) {
        a[c] = sat32(int64_t(fq[1][c]) - fq[0][c]);
        b[c] = sat32(int64_t(fq[2][c]) - fq[0][c]);
    }
    const int32_t area2 = sat32(int64_t(p3pHiMul(a[0], b[1])) - p3pHiMul(a[1], b[0]));
    if (p3pHiMul(area2, area2) <= 1) return;

    const int32_t s1q = toQ30(1.0f, s1);
    V3<Fx> rays[3], pts[3];
    for (int i = 0; i < 3; ++i) {
        rays[i] = {Fx{bfFromQ(fq[i][0], 30)}, Fx{bfFromQ(fq[i][1], 30)}, Fx{bfFromQ(s1q, 30)}};
        if (!p3p::normalise(rays[i])) return;
        // World points relative to point 0.
        const int32_t d[3] = {i ? sat32(int64_t(wq[i][0]) - wq[0][0]) : 0, i ? sat32(int64_t(wq[i][1]) - wq[0][1]) : 0,
                              i ? sat32(int64_t(wq[i][2]) - wq[0][2]) : 0};
        pts[i] = {Fx{bfFromQ(d[0], 30)}, Fx{bfFromQ(d[1], 30)}, Fx{bfFromQ(d[2], 30)}};
    }
    const V3<Fx> P0 = {Fx{bfFromQ(wq[0][0], 30)}, Fx{bfFromQ(wq[0][1], 30)}, Fx{bfFromQ(wq[0][2], 30)}};

    p3p::Solution<Fx> sol[4];
    const int n = p3p::solveKneip(rays, pts, sol);
    uint32_t kept = 0;
    for (int k = 0; k < n; ++k) {
        const V3<Fx> C = sol[k].C + P0;
        float out[12];
        bool finite = true;
        for (int r = 0; r < 3; ++r) {
            const Fx* row = sol[k].R + 3 * r;
            for (int c = 0; c < 3; ++c) out[4 * r + c] = std::ldexp(float(bfToQ(row[c].v, 28)), -28);
            const Fx t = Fx{} - (row[0] * C.x + row[1] * C.y + row[2] * C.z);
            const float tf = bfToFloat(t.v);
            out[4 * r + 3] = tf * worldScale;
            // A translation beyond the fixed-point or single-precision range
            // is no pose.
            finite = finite && std::fabs(tf) < 1.0e38f && std::isfinite(out[4 * r + 3]);
        }
        if (!finite) continue;
        for (int j = 0; j < 12; ++j) poses[12 * kept + j] = out[j];
        ++kept;
    }
    *numPoses = kept;
}
