// Homography fit on the normal equations and the inlier test.
#include "homography.h"

#include <cmath>
#include <cstring>

#include "geometry/records/records.h"
#include "orv_check.h"
#include "orv_log.h"
#include "orvik/geometry/solve.h"

// Fits a homography by least squares and finds the point pairs that agree with one. The fit sums
// the pairs into an 8x8 system for the first eight entries, the ninth being fixed at 1, and solves
// it by Cholesky: first in single precision, then again in double if that solve does not report 1.
// The evaluation entries check their pointers and hand the pairs to the loops dispatched per CPU
// target. The systems live on the stack, so no fit state passes from one call to the next.
ORV_LOG_FILE("orvikHomographyZ");

namespace orv {

namespace {

// Each pair gives two equations for the eight unknowns, so four pairs are the least that can
// determine them.
constexpr uint32_t kMinFit = 4;

// Solves the upper-triangle system in double precision; false at a pivot <= 0.
bool choleskyDouble(double N[8][8], const double g[8], double h[8]) {
    // Square roots of the pivots: the diagonal of N keeps the pivots themselves, so both
    // substitutions divide by s instead.
    double s[8];
    for (int k = 0; k < 8; ++k) {
        // Written as a negation so that a NaN pivot is refused along with zero and negative ones.
        if (!(N[k][k] > 0.0)) return false;
        s[k] = std::sqrt(N[k][k]);
        for (int j = k + 1; j < 8; ++j) N[k][j] = N[k][j] / s[k];
        for (int i = k + 1; i < 8; ++i)
            for (int j = i; j < 8; ++j) N[i][j] = N[i][j] - N[k][i] * N[k][j];
    }
    // Forward substitution with the transposed factor, hence N[j][i]. h holds the intermediate
    // vector, which the backward loop then replaces from the last entry up.
    for (int i = 0; i < 8; ++i) {
        double t = g[i];
        for (int j = 0; j < i; ++j) t = t - N[j][i] * h[j];
        h[i] = t / s[i];
    }
    for (int i = 7; i >= 0; --i) {
        double t = h[i];
        for (int j = i + 1; j < 8; ++j) t = t - N[i][j] * h[j];
        h[i] = t / s[i];
    }
    return true;
}

}  // namespace

void orvGeomHomographyFitDPf32(const orvCorrespondences* corrs, float* homography) {
    static constexpr char kName[] = "orvGeomHomographyFitDPf32";
    ORV_CHECK(corrs, kName);
    ORV_CHECK(homography, kName);
    ORV_CHECK(corrs->to, kName);
    ORV_CHECK(corrs->from, kName);
    ORV_CHECK(corrs->indices, kName);
    ORV_CHECK(corrs->numIndices >= kMinFit, kName);
    for (int i = 0; i < 9; ++i) homography[i] = 0.0f;
    double N[8][8] = {}, g[8] = {}, h[8] = {};
    for (uint32_t k = 0; k < corrs->numIndices; ++k) {
        const PointPair p = pairOf(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, corrs->indices, k);
        const double x = p.x, y = p.y, u = p.u, v = p.v;
        // The rows come from u * (h6 x + h7 y + 1) = h0 x + h1 y + h2 and its twin for v. The pair
        // (2, 3) -> (4, 5) gives a1 = {2, 3, 1, 0, 0, 0, -8, -12} with right side 4 and a2 = {0,
        // 0, 0, 2, 3, 1, -10, -15} with right side 5.
        const double a1[8] = {x, y, 1, 0, 0, 0, -double(p.u * p.x), -double(p.u * p.y)};
        const double a2[8] = {0, 0, 0, x, y, 1, -double(p.v * p.x), -double(p.v * p.y)};
        // (A product with the constant 1 is the other factor itself: exact.)
        static constexpr int kCols1[5] = {0, 1, 2, 6, 7}, kCols2[5] = {3, 4, 5, 6, 7};
        // a1 is zero in columns 3 to 5 and a2 in columns 0 to 2, so each block needs one row only
        // and N[0..2][3..5] stays zero.
        for (int i = 0; i < 3; ++i)
            for (int j : kCols1)
                if (i <= j) N[i][j] = N[i][j] + a1[i] * a1[j];
        for (int i = 3; i < 6; ++i)
            for (int j : kCols2)
                if (i <= j) N[i][j] = N[i][j] + a2[i] * a2[j];
        for (int i = 6; i < 8; ++i)
            for (int j = i; j < 8; ++j) N[i][j] = N[i][j] + (a1[i] * a1[j] + a2[i] * a2[j]);
        for (int i = 0; i < 3; ++i) g[i] = g[i] + a1[i] * u;
        for (int i = 3; i < 6; ++i) g[i] = g[i] + a2[i] * v;
        g[6] = g[6] + (a1[6] * u + a2[6] * v);
        g[7] = g[7] + (a1[7] * u + a2[7] * v);
    }
    // A system that cannot be factored ends as eight zeros and a final 1, with no status for the
    // caller. This happens, for example, when x is 0 in all the from points, which makes the first
    // pivot 0.
    if (!choleskyDouble(N, g, h))
        for (double& d : h) d = 0.0;
    for (int i = 0; i < 8; ++i) homography[i] = float(h[i]);
    homography[8] = 1.0f;
}

}  // namespace orv

using namespace orv;

extern "C" {

// The caller must zero N (8x8, row by row) first: only the upper-triangle entries that can be
// non-zero are stored.
ORVIK_API void HomographyFitPopulateInputsZ(const float* from, const float* to, uint32_t fromStride,
                                            uint32_t toStride, const uint16_t* indices, uint32_t numIndices,
                                            float* N, float* g) {
    homographyPopulate(from, to, fromStride, toStride, indices, numIndices, N, g);
}

ORVIK_API int HomographyEvaluateZ(const float* from, const float* to, uint32_t fromStride, uint32_t toStride,
                                  const float* h, const uint16_t* indices, uint32_t numIndices, float maxsqerr,
                                  uint16_t* inliers, uint32_t* numinliers, float* errinliers) {
    return homographyEvaluate(from, to, fromStride, toStride, h, indices, numIndices, maxsqerr, inliers, numinliers,
                              errinliers);
}

ORVIK_API void orvGeomHomographyFitf32(const orvCorrespondences* corrs, float* homography) {
    static constexpr char kName[] = "orvGeomHomographyFitf32";
    ORV_LOG_RT(1, "%s:corrs=%p, homography=%p", kName, (const void*)corrs, (void*)homography);
    ORV_CHECK(corrs, kName);
    ORV_CHECK(homography, kName);
    ORV_CHECK(corrs->to, kName);
    ORV_CHECK(corrs->from, kName);
    ORV_CHECK(corrs->indices, kName);
    ORV_CHECK(corrs->numIndices >= 4, kName);
    for (int i = 0; i < 9; ++i) homography[i] = 0.0f;
    float N[64] = {}, g[8] = {}, diag[8] = {}, h[8] = {};
    HomographyFitPopulateInputsZ(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, corrs->indices,
                                 corrs->numIndices, N, g);
    // On any result but 1, h is dropped and the double-precision fit sums the pairs afresh instead
    // of reusing these float sums.
    if (orvSolveCholeskyf32(N, g, diag, 8, h) == 1) {
        for (int i = 0; i < 8; ++i) homography[i] = h[i];
        homography[8] = 1.0f;
        return;
    }
    orvGeomHomographyFitDPf32(corrs, homography);
}

// errinliers may be null, and then no errors are stored. inliers needs room for numIndices
// entries, since every pair may pass.
ORVIK_API int orvGeomHomographyEvaluatef32_v2(const orvCorrespondences* corrs, const float* homography,
                                              float maxsqerr, uint16_t* inliers, float* errinliers,
                                              uint32_t* numinliers) {
    static constexpr char kName[] = "orvGeomHomographyEvaluatef32_v2";
    ORV_LOG_RT(1, "%s:corrs=%p, homography=%p, maxsqerr=%f, inliers=%p, errinliers=%p, numinliers=%p", kName,
               (const void*)corrs, (const void*)homography, (double)maxsqerr, (void*)inliers, (void*)errinliers,
               (void*)numinliers);
    ORV_CHECK(corrs, kName, -1);
    ORV_CHECK(homography, kName, -1);
    ORV_CHECK(inliers, kName, -1);
    ORV_CHECK(numinliers, kName, -1);
    ORV_CHECK(corrs->from, kName, -1);
    ORV_CHECK(corrs->to, kName, -1);
    ORV_CHECK(corrs->indices, kName, -1);
    *numinliers = 0;
    // The kernel takes numinliers before errinliers, the reverse of this entry's own order.
    return HomographyEvaluateZ(corrs->from, corrs->to, corrs->fromStride, corrs->toStride, homography,
                               corrs->indices, corrs->numIndices, maxsqerr, inliers, numinliers, errinliers);
}

ORVIK_API int orvGeomHomographyEvaluatef32(const orvCorrespondences* corrs, const float* homography, float maxsqerr,
                                           uint16_t* inliers, uint32_t* numinliers) {
    ORV_LOG_RT(1, "%s:corrs=%p, homography=%p, maxsqerr=%f, inliers=%p, numinliers=%p",
               "orvGeomHomographyEvaluatef32", (const void*)corrs, (const void*)homography, (double)maxsqerr,
               (void*)inliers, (void*)numinliers);
    return orvGeomHomographyEvaluatef32_v2(corrs, homography, maxsqerr, inliers, nullptr, numinliers);
}

}  // extern "C"
