// Perspective transform of four point pairs: both quadruples normalised
// (centred, mean distance sqrt 2), the 8x8 system solved by least squares,
// the normalised homography mapped back.
#include <cmath>
#include <limits>

#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/affinefit.h"
#include "orvik/geometry/svd.h"

ORV_LOG_FILE("orvikGeomZ");

namespace {

// 4 sqrt 2: four distances summing to this give a mean of sqrt 2.
constexpr float kFourRootTwo = 5.656854f;
constexpr float kTinyW = 1.0e-7f;

struct Normalised {
    float x[4], y[4];
    float s, a, b;  // scale and translation: point' = s point + (a, b)
};

// False when the four points coincide.
bool normalise(const float* p, Normalised& n) {
    float sx = 0.0f, sy = 0.0f;
    for (int i = 0; i < 4; ++i) {
        sx = sx + p[2 * i];
        sy = sy + p[2 * i + 1];
    }
    const float ncx = sx * -0.25f, ncy = sy * -0.25f;  // minus the centroid
    float xc[4], yc[4], d = 0.0f;
    for (int i = 0; i < 4; ++i) {
        xc[i] = ncx + p[2 * i];
        yc[i] = ncy + p[2 * i + 1];
        d = d + SVD_hypot_asm(xc[i], yc[i]);
    }
    if (d == 0.0f) return false;
    n.s = kFourRootTwo / d;
    n.a = ncx * n.s;
    n.b = ncy * n.s;
    for (int i = 0; i < 4; ++i) {
        n.x[i] = n.s * xc[i];
        n.y[i] = n.s * yc[i];
    }
    return true;
}

}  // namespace

extern "C" ORVIK_API void orvGetPerspectiveTransformf32(const float* src1, const float* src2,
                                                       float* transformCoefficient) {
    static constexpr char kName[] = "orvGetPerspectiveTransformf32";
    ORV_LOG_RT(1, "%s:src1=%p, src2=%p, transformCoefficient=%p", kName, (const void*)src1, (const void*)src2,
               (void*)transformCoefficient);
    ORV_CHECK(src1, kName);
    ORV_CHECK(src2, kName);
    ORV_CHECK(transformCoefficient, kName);
    Normalised p, q;
    if (!normalise(src1, p) || !normalise(src2, q)) return;
    float A[64] = {}, rhs[8];
    for (int i = 0; i < 4; ++i) {
        float* r1 = A + 8 * i;
        float* r2 = A + 8 * (4 + i);
        r1[0] = p.x[i], r1[1] = p.y[i], r1[2] = 1.0f;
        r1[6] = -(q.x[i] * p.x[i]), r1[7] = -(q.x[i] * p.y[i]);
        r2[3] = p.x[i], r2[4] = p.y[i], r2[5] = 1.0f;
        r2[6] = -(q.y[i] * p.x[i]), r2[7] = -(q.y[i] * p.y[i]);
        rhs[i] = q.x[i];
        rhs[4 + i] = q.y[i];
    }
    // The solver writes x whenever it runs; a NaN left in place means it
    // could not (its work block was refused).
    float h[8];
    for (float& v : h) v = std::numeric_limits<float>::quiet_NaN();
    orvSolvef32(A, 8, 8, rhs, h);
    if (std::isnan(h[0])) return;

    const float a1 = p.a, b1 = p.b, s1 = p.s, a2 = q.a, b2 = q.b, s2 = q.s;
    float w0 = std::fma(a1, h[6], b1 * h[7]) + 1.0f;
    if (w0 == 0.0f) w0 = kTinyW;
    const float kappa = (s1 / s2) / w0;
    const float t0 = std::fma(-a2, h[6], h[0]), t1 = std::fma(-a2, h[7], h[1]);
    const float t3 = std::fma(-b2, h[6], h[3]), t4 = std::fma(-b2, h[7], h[4]);
    const float sw = s2 * w0;
    float* H = transformCoefficient;
    H[0] = kappa * t0;
    H[1] = kappa * t1;
    H[2] = ((std::fma(a1, t0, b1 * t1) + h[2]) - a2) / sw;
    H[3] = kappa * t3;
    H[4] = kappa * t4;
    H[5] = ((std::fma(a1, t3, b1 * t4) + h[5]) - b2) / sw;
    H[6] = (s1 * h[6]) / w0;
    H[7] = (s1 * h[7]) / w0;
    H[8] = 1.0f;
}
