// The ICP Jacobian's points in C, one after the other.
#include <cmath>
#include <cstdint>

#include "geometry/icp/icp.h"

namespace orv {
namespace {

// trunc(a + 0.5) when it lies in 0 .. n - 1 (a + 0.5 in (-1, n)); NaN and
// infinities lie outside.
inline bool pixelIndex(float a, uint32_t n, uint32_t& index) {
    // Adding half rounds to the nearest pixel for non-negative input, but truncation goes toward
    // zero, so the first pixel also takes a little more on its left: a = -1.2 gives h = -0.7 and
    // index 0.
    const float h = a + 0.5f;
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // rejected before the conversion, which is undefined outside the unsigned range.
    if (!(h > -1.0f && h < 4294967296.0f)) return false;
    index = uint32_t(h);
    return index < n;
}

}  // namespace

void icpPointsC(const IcpArgs& a, size_t first, size_t count) {
    const float* R = a.pose;
    const float fx = a.camera[0], fy = a.camera[1], cx = a.camera[2], cy = a.camera[3];
    const float invFx = a.camera[4], invFy = a.camera[5];
    for (size_t i = first; i < first + count; ++i) {
        const float* p = a.points + 6 * i;
        float* jac = a.jacobian + 6 * i;
        float pc[3], nc[3];
        for (int r = 0; r < 3; ++r) {
            pc[r] = R[4 * r] * p[0] + R[4 * r + 1] * p[1] + R[4 * r + 2] * p[2] + R[4 * r + 3];
            nc[r] = R[4 * r] * p[3] + R[4 * r + 1] * p[4] + R[4 * r + 2] * p[5];
        }
        // A zero pc[2] needs no test of its own: the quotient is infinite or NaN and pixelIndex
        // turns it down.
        const float u = pc[0] / pc[2], v = pc[1] / pc[2];
        uint32_t col = 0, row = 0;
        float d = 0.0f;
        if (pixelIndex(std::fma(fx, u, cx), a.width, col) && pixelIndex(std::fma(fy, v, cy), a.height, row))
            d = float(a.depth[size_t(row) * a.strideElems + col]) * 0.001f;
        float e = 0.0f, J[6] = {};
        // d is still 0 when the projection misses the image and when the depth sample is 0; both
        // cases store farAway, which the threshold test would not accept, with zero error and
        // Jacobian.
        if (!(d > 0.0f)) {
            a.sqDists[i] = a.farAway;
        } else {
            const float ex = d * ((float(col) - cx) * invFx) - pc[0];
            const float ey = d * ((float(row) - cy) * invFy) - pc[1];
            const float ez = d - pc[2];
            const float sq = ex * ex + ey * ey + ez * ez;
            a.sqDists[i] = sq;
            if (a.threshold > sq) {
                e = ex * nc[0] + ey * nc[1] + ez * nc[2];
                J[0] = nc[0], J[1] = nc[1], J[2] = nc[2];
                // The last three entries are the cross product of pc and nc. The second product is
                // rounded and the first fused, as in the vector form; swapping them could change
                // the last bit.
                J[3] = std::fma(pc[1], nc[2], -(pc[2] * nc[1]));
                J[4] = std::fma(pc[2], nc[0], -(pc[0] * nc[2]));
                J[5] = std::fma(pc[0], nc[1], -(pc[1] * nc[0]));
            }
        }
        a.errors[i] = e;
        for (int c = 0; c < 6; ++c) jac[c] = J[c];
    }
}

}  // namespace orv
