// Affine fit, evaluation and inversion, perspective transform: exact data
// gives the exact map, noisy data the double-precision least-squares answer,
// OpenCV's getPerspectiveTransform and invertAffineTransform as second
// opinions; refusals, strides, the strict threshold, degenerate quadruples,
// bad arguments and guard slots.
#include <cmath>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include "geom_support.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using geomt::CorrSet;
using geomt::Guarded;
using orvt::Rng;

// Two rows of three, the translation last: (1, 1) maps to (1.2 - 0.3 + 4.5, 0.25 + 0.8 - 2) =
// (5.4, -0.95).
const double kA[6] = {1.2, -0.3, 4.5, 0.25, 0.8, -2.0};

// n pairs with source points within 10 of the origin on each axis, mapped by kA; each target
// coordinate is then moved by at most noise. fs is the source stride in floats, so 3 leaves an
// unused float after each point.
CorrSet affineSet(uint32_t n, Rng& rng, double noise, uint32_t fs = 2) {
    CorrSet s(fs, 2);
    for (uint32_t i = 0; i < n; ++i) {
        const double x = rng.f32(-10, 10), y = rng.f32(-10, 10);
        s.add(x, y, kA[0] * x + kA[1] * y + kA[2] + rng.f32(-1, 1) * noise,
              kA[3] * x + kA[4] * y + kA[5] + rng.f32(-1, 1) * noise);
    }
    return s;
}

TEST(AffineFit, ExactAndNoisyData) {
    Rng rng(80);
    for (uint32_t fs : {2u, 3u}) {
        // Three pairs give six equations for the six unknowns, so without noise the fit has to
        // return kA itself, up to float rounding.
        const CorrSet s = affineSet(3, rng, 0, fs);
        const orvCorrespondences c = s.get();
        Guarded<float> a(9);
        orvGeomAffineFitf32(&c, a.data());
        ASSERT_TRUE(a.intact());
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(a[i], kA[i], 2e-4 * (std::fabs(kA[i]) + 1)) << i;
        // The last row is set, not fitted, so it is compared exactly.
        EXPECT_EQ(a[6], 0.f);
        EXPECT_EQ(a[7], 0.f);
        EXPECT_EQ(a[8], 1.f);
    }
    for (int it = 0; it < 50; ++it) {
        const CorrSet s = affineSet(uint32_t(rng.range(3, 300)), rng, 0.05);
        const uint32_t n = s.pairs();
        // The double-precision normal equations of u and v separately.
        std::vector<double> N(9, 0), gu(3, 0), gv(3, 0);
        for (uint32_t k = 0; k < n; ++k) {
            // With r = (x, y, 1) the sums build N = sum of r * r^T, gu = sum of r * u and gv = sum
            // of r * v. Both rows of the map see the same source points, so they share N and
            // differ only in the right-hand side.
            const double r[3] = {s.from[2 * k], s.from[2 * k + 1], 1};
            for (int i = 0; i < 3; ++i) {
                gu[i] += r[i] * s.to[2 * k];
                gv[i] += r[i] * s.to[2 * k + 1];
                for (int j = 0; j < 3; ++j) N[i * 3 + j] += r[i] * r[j];
            }
        }
        const auto ru = geomt::solveDouble(N, gu, 3), rv = geomt::solveDouble(N, gv, 3);
        const orvCorrespondences c = s.get();
        float a[9];
        orvGeomAffineFitf32(&c, a);
        // Coordinates within 10: the normal matrix's condition is near 1e2.
        for (int i = 0; i < 3; ++i) {
            // The tolerance is relative for large coefficients and absolute near 0: about 5.5e-3
            // for a value of 4.5, and 1e-3 for 0.
            EXPECT_NEAR(a[i], ru[i], 1e-3 * (std::fabs(ru[i]) + 1)) << "n=" << n;
            EXPECT_NEAR(a[3 + i], rv[i], 1e-3 * (std::fabs(rv[i]) + 1)) << "n=" << n;
        }
    }
}

TEST(AffineFit, RefusalsAndBadArguments) {
    Rng rng(81);
    // Every point at the origin: the solver refuses, the map is zero.
    CorrSet z;
    // With x = y = 0 everywhere, the sole nonzero entry of the normal matrix is the count, 5, so
    // it is singular. The 7s put into the output beforehand show that the zeros were really
    // written.
    for (int i = 0; i < 5; ++i) z.add(0, 0, 1, 1);
    orvCorrespondences c = z.get();
    float a[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    orvGeomAffineFitf32(&c, a);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a[i], 0.f);
    EXPECT_EQ(a[8], 1.f);

    const CorrSet s = affineSet(4, rng, 0);
    orvt::LogCapture log;
    orvGeomAffineFitf32(&c, nullptr);
    // Each pass spoils one argument: a null pointer, a stride of 1 that cannot hold two floats,
    // two pairs where three are needed, or no set at all. With the null output above that makes
    // the 8 log entries.
    for (int f = 0; f < 7; ++f) {
        orvCorrespondences b = s.get();
        if (f == 0) b.from = nullptr;
        if (f == 1) b.to = nullptr;
        if (f == 2) b.indices = nullptr;
        if (f == 3) b.toStride = 1;
        if (f == 4) b.fromStride = 1;
        if (f == 5) b.numIndices = 2;
        Guarded<float> out(9);
        orvGeomAffineFitf32(f == 6 ? nullptr : &b, out.data());
        ASSERT_TRUE(out.intact());
        // All nine values are 0 here, the last included, unlike the singular fit, which still sets
        // it to 1.
        for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], 0.f) << f;  // cleared, then refused
    }
    EXPECT_EQ(log.count("in: orvGeomAffineFitf32", 2), 8u);
}

TEST(AffineEvaluate, StrictThresholdAndLists) {
    CorrSet s;
    // 0.5 squared is exactly 0.25 in floating point, so this pair sits right on the threshold and
    // a strict comparison must leave it out.
    s.add(0, 0, 0.5, 0);  // e = 0.25 under the identity
    s.add(1, 1, 1, 1);
    s.add(2, 0, 2, 0.1);  // e = 0.01 (rounded)
    s.add(3, 3, 9, 9);
    s.indices = {3, 2, 1, 0};
    const orvCorrespondences c = s.get();
    const float id[6] = {1, 0, 0, 0, 1, 0};
    Guarded<uint16_t> in(4);
    uint32_t num = 0;
    // Pair 3 is off by 6 on both axes, e = 72, and pair 0 is on the limit, which leaves 2 and 1.
    // They are stored as pair indices in list order, and the count is written although two inliers
    // give -1.
    EXPECT_EQ(orvGeomAffineEvaluatef32(&c, id, 0.25f, in.data(), &num), -1);
    ASSERT_EQ(num, 2u);
    EXPECT_EQ(in[0], 2);
    EXPECT_EQ(in[1], 1);
    EXPECT_TRUE(in.intact());
    // An index listed twice counts twice, so pairs 1, 2, 1 make three inliers and the result turns
    // to 0. The set is fetched again because the earlier view described the old list.
    s.indices = {1, 2, 1};
    const orvCorrespondences c2 = s.get();
    EXPECT_EQ(orvGeomAffineEvaluatef32(&c2, id, 0.25f, in.data(), &num), 0);
    EXPECT_EQ(num, 3u);

    orvt::LogCapture log;
    Guarded<uint16_t> g(4);
    Guarded<uint32_t> ng(1, 5);
    // Ten calls with one bad argument each must return -1, log once and leave both outputs alone,
    // whereas the fit clears its output before refusing.
    for (int f = 0; f < 10; ++f) {
        orvCorrespondences b = s.get();
        const float* aff = id;
        uint16_t* inl = g.data();
        uint32_t* nn = ng.data();
        if (f == 1) aff = nullptr;
        if (f == 2) inl = nullptr;
        if (f == 3) nn = nullptr;
        if (f == 4) b.from = nullptr;
        if (f == 5) b.to = nullptr;
        if (f == 6) b.indices = nullptr;
        if (f == 7) b.toStride = 1;
        if (f == 8) b.fromStride = 1;
        if (f == 9) b.numIndices = 2;
        EXPECT_EQ(orvGeomAffineEvaluatef32(f == 0 ? nullptr : &b, aff, 1.f, inl, nn), -1);
    }
    EXPECT_EQ(log.count("in: orvGeomAffineEvaluatef32", 2), 10u);
    EXPECT_TRUE(g.untouched() && ng.untouched());
}

TEST(AffineInvert, DocumentedValuesRoundTripAndSingular) {
    // x' = 2x + 4 and y' = 4y + 8 invert to 0.5x - 2 and 0.25y - 2. Every value is exact in
    // binary, so equality can be asked for.
    const float M[6] = {2, 0, 4, 0, 4, 8};
    Guarded<float> inv(9);
    EXPECT_EQ(orvInvertAffineTransformf32(M, inv.data()), 0);
    const float want[9] = {0.5f, 0, -2, 0, 0.25f, -2, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(inv[i], want[i]) << i;
    EXPECT_TRUE(inv.intact());
    // The determinant is 1 * 4 - 2 * 2 = 0: no inverse exists, and the map comes back as zeros
    // with the last element 1.
    const float S[6] = {1, 2, 3, 2, 4, 5};
    float z[9];
    orvInvertAffineTransformf32(S, z);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(z[i], 0.f);
    EXPECT_EQ(z[8], 1.f);
    Rng rng(82);
    for (int it = 0; it < 200; ++it) {
        float A[6], B[9], C[9];
        for (float& v : A) v = rng.f32(-3, 3);
        // This puts the diagonal between 1 and 7 against off-diagonal entries within 3, so nearly
        // singular matrices become less likely.
        A[0] += 4, A[4] += 4;
        orvInvertAffineTransformf32(A, B);
        // The second call reads the first six floats of B, its two upper rows; inverting twice
        // must lead back to A.
        orvInvertAffineTransformf32(B, C);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(C[i], A[i], 1e-5 * (std::fabs(A[i]) + 1));
#if ORVIK_HAVE_OPENCV
        cv::Mat ci;
        cv::invertAffineTransform(cv::Mat(2, 3, CV_32F, A), ci);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(B[i], ci.at<float>(i / 3, i % 3), 1e-5 * (std::fabs(B[i]) + 1));
#endif
    }
}

TEST(Perspective, DocumentedSquaresAndRandomQuads) {
    const float sq[8] = {0, 0, 1, 0, 1, 1, 0, 1}, big[8] = {0, 0, 2, 0, 2, 2, 0, 2};
    Guarded<float> h(9);
    orvGetPerspectiveTransformf32(sq, sq, h.data());
    ASSERT_TRUE(h.intact());
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, two[9] = {2, 0, 0, 0, 2, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], id[i], 1e-5) << i;
    orvGetPerspectiveTransformf32(sq, big, h.data());
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], two[i], 1e-5) << i;
    Rng rng(83);
    for (int it = 0; it < 200; ++it) {
        float a[8], b[8];
        const float base[8] = {0, 0, 100, 0, 100, 100, 0, 100};
        for (int i = 0; i < 8; ++i) {
            // Corners move by at most 20 from a square of side 100, so they keep their order and
            // the quadrilateral stays convex. The target is the square scaled by 1.5 and shifted
            // by 30, with its own jitter.
            a[i] = base[i] + rng.f32(-20, 20);
            b[i] = base[i] * 1.5f + rng.f32(-20, 20) + 30;
        }
        float H[9];
        orvGetPerspectiveTransformf32(a, b, H);
        EXPECT_EQ(H[8], 1.f);
        double err = 0;
        for (int i = 0; i < 4; ++i) {
            // w is the perspective divisor. err keeps the largest distance of the four corners
            // from their targets.
            const double x = a[2 * i], y = a[2 * i + 1], w = H[6] * x + H[7] * y + H[8];
            err = std::fmax(err, std::hypot((H[0] * x + H[1] * y + H[2]) / w - b[2 * i],
                                            (H[3] * x + H[4] * y + H[5]) / w - b[2 * i + 1]));
        }
        // Normalised coordinates keep the 8x8 system's condition small:
        // a few ulps of the 100-pixel scale.
        EXPECT_LT(err, 2e-3) << it;
#if ORVIK_HAVE_OPENCV
        std::vector<cv::Point2f> pa, pb;
        for (int i = 0; i < 4; ++i) pa.emplace_back(a[2 * i], a[2 * i + 1]), pb.emplace_back(b[2 * i], b[2 * i + 1]);
        const cv::Mat ch = cv::getPerspectiveTransform(pa, pb);
        // The coefficients of a near-degenerate quadruple are ill-conditioned
        // although its map is not: compare the maps over the quadrilateral.
        double Hc[9], Hd[9];
        for (int i = 0; i < 9; ++i) Hc[i] = ch.at<double>(i / 3, i % 3), Hd[i] = H[i];
        for (int i = 0; i <= 4; ++i) {
            // The four corners, then (50, 50), the centre of the unjittered square, as a point
            // that neither solution was fitted to.
            const double x = i < 4 ? a[2 * i] : 50, y = i < 4 ? a[2 * i + 1] : 50;
            double u0, v0, u1, v1;
            geomt::project(Hd, x, y, u0, v0);
            geomt::project(Hc, x, y, u1, v1);
            EXPECT_LT(std::hypot(u0 - u1, v0 - v1), 2e-3) << it;
        }
#endif
    }
}

TEST(Perspective, DegenerateRefusedAndBadArguments) {
    // Four equal corners span no area. They are tried as source and as target, and both must leave
    // the output unwritten.
    const float same[8] = {3, 4, 3, 4, 3, 4, 3, 4}, sq[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    Guarded<float> h(9);
    orvGetPerspectiveTransformf32(same, sq, h.data());
    orvGetPerspectiveTransformf32(sq, same, h.data());
    EXPECT_TRUE(h.untouched());
    // With every heap request refused the transform must also write nothing. The refusal is lifted
    // straight after the call, so that what follows can allocate again.
    platform_heap_refuse_all(1);
    orvGetPerspectiveTransformf32(sq, sq, h.data());
    platform_heap_refuse_all(0);
    EXPECT_TRUE(h.untouched());
    orvt::LogCapture log;
    orvGetPerspectiveTransformf32(nullptr, sq, h.data());
    orvGetPerspectiveTransformf32(sq, nullptr, h.data());
    orvGetPerspectiveTransformf32(sq, sq, nullptr);
    EXPECT_EQ(log.count("in: orvGetPerspectiveTransformf32", 2), 3u);
    EXPECT_TRUE(h.untouched());
}

}  // namespace

namespace {

// The kernels' loops are compiled per CPU target: the same bits on each.
TEST(AffineFit, EveryTargetSameBits) {
    orvt::Rng rng(84);
    std::vector<geomt::CorrSet> sets;
    // The sets are drawn before the loop over targets, so every target works on the same data.
    for (int it = 0; it < 20; ++it) sets.push_back(affineSet(uint32_t(rng.range(3, 100)), rng, 0.1));
    std::vector<std::vector<float>> first;
    orvt::forEachTarget([&](const char* target) {
        for (size_t i = 0; i < sets.size(); ++i) {
            const orvCorrespondences c = sets[i].get();
            // One vector per set holds the nine map values, a slot for each possible inlier and,
            // at the end, the inlier count, so a single comparison covers both functions. Unused
            // slots stay 0.
            std::vector<float> out(9 + c.numIndices);
            orvGeomAffineFitf32(&c, out.data());
            std::vector<uint16_t> in(c.numIndices);
            uint32_t num = 0;
            // Evaluation uses the map just fitted. Noise of up to 0.1 on each axis allows squared
            // errors up to 0.02 under kA, so a limit of 0.01 can split the pairs.
            orvGeomAffineEvaluatef32(&c, out.data(), 0.01f, in.data(), &num);
            for (uint32_t k = 0; k < num; ++k) out[9 + k] = in[k];
            out.push_back(float(num));
            // The first target to run stores its results as the reference for the later ones.
            if (first.size() <= i)
                first.push_back(out);
            else
                EXPECT_EQ(first[i], out) << target << " " << i;
        }
    });
}

}  // namespace
