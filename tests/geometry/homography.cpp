// Homography fit and evaluation: exact data gives the exact map, noisy data
// the double-precision least-squares answer within a bound from its
// condition, OpenCV's plain fit as a second opinion; the double-precision
// fallback, the degenerate and short sets, strides and lists, the inlier
// test's strict threshold and scale invariance, error lists, bad arguments
// and guard slots.
#include <cmath>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

#include "geom_support.h"
#include "geometry/homography/homography.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using geomt::CorrSet;
using geomt::Guarded;
using orvt::Rng;

const double kH[9] = {1.1, 0.2, 0.3, -0.1, 0.9, 0.25, 0.05, -0.08, 1.0};

CorrSet exactSet(const double H[9], uint32_t n, Rng& rng, double scale = 1.0, uint32_t fs = 2, uint32_t ts = 2) {
    CorrSet s(fs, ts);
    for (uint32_t i = 0; i < n; ++i) {
        const double x = rng.f32(-1, 1) * scale, y = rng.f32(-1, 1) * scale;
        double u, v;
        geomt::project(H, x, y, u, v);
        s.add(x, y, u, v);
    }
    return s;
}

double maxDiff(const float* h, const double H[9]) {
    double e = 0;
    for (int i = 0; i < 9; ++i) e = std::fmax(e, std::fabs(h[i] - H[i] / H[8]));
    return e;
}

TEST(HomographyFit, UnitSquareOntoQuadrilateral) {
    CorrSet s;
    const double q[4][2] = {{0.1, 0.2}, {1.3, -0.1}, {1.1, 0.9}, {-0.2, 1.2}};
    const double sq[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) s.add(sq[i][0], sq[i][1], q[i][0], q[i][1]);
    const orvCorrespondences c = s.get();
    Guarded<float> h(9);
    orvGeomHomographyFitf32(&c, h.data());
    ASSERT_TRUE(h.intact());
    EXPECT_EQ(h[8], 1.f);
    // The exact map through the double-precision DLT of four points.
    std::vector<double> A(64), b(8);
    for (int i = 0; i < 4; ++i) {
        const double x = sq[i][0], y = sq[i][1], u = q[i][0], v = q[i][1];
        const double r1[8] = {x, y, 1, 0, 0, 0, -u * x, -u * y}, r2[8] = {0, 0, 0, x, y, 1, -v * x, -v * y};
        for (int j = 0; j < 8; ++j) A[i * 16 + j] = r1[j], A[i * 16 + 8 + j] = r2[j];
        b[2 * i] = u, b[2 * i + 1] = v;
    }
    const auto ref = geomt::solveDouble(A, b, 8);
    double H[9];
    for (int i = 0; i < 8; ++i) H[i] = ref[i];
    H[8] = 1;
    EXPECT_LT(maxDiff(h.data(), H), 1e-4);
    Guarded<uint16_t> in(4);
    uint32_t num = 99;
    EXPECT_EQ(orvGeomHomographyEvaluatef32(&c, h.data(), 1e-6f, in.data(), &num), 0);
    EXPECT_EQ(num, 4u);
    EXPECT_TRUE(in.intact());
}

// Exact correspondences at strides 2 and 3, through a shuffled list with
// repeats; coordinates in the thousands (the single-precision solver refuses,
// the double-precision fit answers, the same as calling it directly).
TEST(HomographyFit, ExactDataAndDoubleFallback) {
    Rng rng(70);
    for (const double scale : {1.0, 3000.0}) {
        double H[9];
        for (int i = 0; i < 9; ++i) H[i] = kH[i];
        if (scale > 1) H[2] *= scale, H[5] *= scale, H[6] /= scale, H[7] /= scale;
        for (uint32_t fs : {2u, 3u}) {
            CorrSet s = exactSet(H, 40, rng, scale, fs, 2);
            std::reverse(s.indices.begin(), s.indices.end());
            s.indices.push_back(s.indices[3]);
            const orvCorrespondences c = s.get();
            Guarded<float> h(9);
            orvGeomHomographyFitf32(&c, h.data());
            ASSERT_TRUE(h.intact());
            EXPECT_EQ(h[8], 1.f);
            double err = 0;
            for (uint32_t k = 0; k < 40; ++k) {
                const double x = s.from[k * fs], y = s.from[k * fs + 1];
                const double w = h[6] * x + h[7] * y + 1;
                err = std::fmax(err, std::hypot((h[0] * x + h[1] * y + h[2]) / w - s.to[2 * k],
                                                (h[3] * x + h[4] * y + h[5]) / w - s.to[2 * k + 1]));
            }
            EXPECT_LT(err, 1e-3 * scale) << scale;
            if (scale > 1) {
                Guarded<float> d(9);
                orv::orvGeomHomographyFitDPf32(&c, d.data());
                EXPECT_EQ(std::memcmp(h.data(), d.data(), 36), 0);
            }
#if ORVIK_HAVE_OPENCV
            std::vector<cv::Point2f> a, b;
            for (uint32_t k = 0; k < 40; ++k)
                a.emplace_back(s.from[k * fs], s.from[k * fs + 1]), b.emplace_back(s.to[2 * k], s.to[2 * k + 1]);
            const cv::Mat ch = cv::findHomography(a, b, 0);
            ASSERT_FALSE(ch.empty());
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(h[i], ch.at<double>(i / 3, i % 3), 2e-3 * (std::fabs(H[i]) + 1e-3)) << i;
#endif
        }
    }
}

// Noisy data: the fit is the least-squares solution of the algebraic rows,
// computed here in double precision; points in [-1, 1] keep the normal
// matrix's condition near 1e3, so single precision holds about 1e-3.
TEST(HomographyFit, NoisyDataMatchesDoubleLeastSquares) {
    Rng rng(71);
    for (int it = 0; it < 50; ++it) {
        CorrSet s;
        const uint32_t n = uint32_t(rng.range(4, 200));
        for (uint32_t i = 0; i < n; ++i) {
            const double x = rng.f32(-1, 1), y = rng.f32(-1, 1);
            double u, v;
            geomt::project(kH, x, y, u, v);
            s.add(x, y, u + rng.f32(-0.01f, 0.01f), v + rng.f32(-0.01f, 0.01f));
        }
        std::vector<double> N(64, 0), g(8, 0);
        for (uint32_t k = 0; k < n; ++k) {
            const double x = s.from[2 * k], y = s.from[2 * k + 1], u = s.to[2 * k], v = s.to[2 * k + 1];
            const double r1[8] = {x, y, 1, 0, 0, 0, -u * x, -u * y}, r2[8] = {0, 0, 0, x, y, 1, -v * x, -v * y};
            for (int i = 0; i < 8; ++i) {
                g[i] += r1[i] * u + r2[i] * v;
                for (int j = 0; j < 8; ++j) N[i * 8 + j] += r1[i] * r1[j] + r2[i] * r2[j];
            }
        }
        const auto ref = geomt::solveDouble(N, g, 8);
        const orvCorrespondences c = s.get();
        float h[9];
        orvGeomHomographyFitf32(&c, h);
        for (int i = 0; i < 8; ++i) EXPECT_NEAR(h[i], ref[i], 2e-3) << "n=" << n << " i=" << i;
    }
}

TEST(HomographyFit, DegenerateAndRefusedSets) {
    Rng rng(72);
    // All points at the origin: both solvers refuse; the map is (0, ..., 0, 1).
    CorrSet z;
    for (int i = 0; i < 6; ++i) z.add(0, 0, 0, 0);
    orvCorrespondences c = z.get();
    float h[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    orvGeomHomographyFitf32(&c, h);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], 0.f);
    EXPECT_EQ(h[8], 1.f);
    // Three correspondences, null pointers: reported, the homography untouched.
    CorrSet s = exactSet(kH, 3, rng);
    c = s.get();
    Guarded<float> g(9);
    orvt::LogCapture log;
    orvGeomHomographyFitf32(&c, g.data());
    orvGeomHomographyFitf32(nullptr, g.data());
    orvGeomHomographyFitf32(&c, nullptr);
    orvCorrespondences bad = c;
    bad.numIndices = 4;
    for (int f = 0; f < 3; ++f) {
        orvCorrespondences b = bad;
        if (f == 0) b.to = nullptr;
        if (f == 1) b.from = nullptr;
        if (f == 2) b.indices = nullptr;
        orvGeomHomographyFitf32(&b, g.data());
    }
    EXPECT_EQ(log.count("in: orvGeomHomographyFitf32", 2), 6u);
    EXPECT_TRUE(g.untouched());
}

TEST(HomographyEvaluate, ThresholdScaleListsAndErrors) {
    Rng rng(73);
    CorrSet s = exactSet(kH, 7, rng);
    // Pair 2 moved off its image by 0.5 in u.
    s.to[2 * 2] += 0.5f;
    s.indices = {5, 2, 3, 1};
    const orvCorrespondences c = s.get();
    float h[9];
    for (int i = 0; i < 9; ++i) h[i] = float(kH[i]);
    Guarded<uint16_t> in(4);
    Guarded<float> err(4);
    uint32_t num = 0;
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&c, h, 0.01f, in.data(), err.data(), &num), -1);
    ASSERT_EQ(num, 3u);
    EXPECT_EQ(in[0], 5);
    EXPECT_EQ(in[1], 3);
    EXPECT_EQ(in[2], 1);
    EXPECT_TRUE(in.intact() && err.intact());
    // Each error is the documented e of its pair.
    const uint16_t pairsIn[3] = {5, 3, 1};
    for (int i = 0; i < 3; ++i) {
        const float x = s.from[2 * pairsIn[i]], y = s.from[2 * pairsIn[i] + 1];
        const float u = s.to[2 * pairsIn[i]], v = s.to[2 * pairsIn[i] + 1];
        const float X = std::fma(y, h[1], std::fma(x, h[0], h[2])), Y = std::fma(y, h[4], std::fma(x, h[3], h[5]));
        const float w = std::fma(y, h[7], std::fma(x, h[6], h[8]));
        const float ex = std::fma(-u, w, X), ey = std::fma(-v, w, Y);
        EXPECT_EQ(err[i], ex * ex + ey * ey);
    }
    // The homography times -2: the same inliers, errors four times larger.
    float h2[9];
    for (int i = 0; i < 9; ++i) h2[i] = -2 * h[i];
    uint16_t in2[4];
    float err2[4];
    uint32_t num2 = 0;
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&c, h2, 0.01f, in2, err2, &num2), -1);
    ASSERT_EQ(num2, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(in2[i], in[i]);
        EXPECT_EQ(err2[i], 4 * err[i]);
    }
    // Exactly on the threshold: an outlier. Pair 2's e is known; the threshold
    // is chosen so that (t w) w == e exactly with w = 1.
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    CorrSet t;
    t.add(0, 0, 0.5, 0);  // e = 0.25
    t.add(0, 0, 0.25, 0);
    t.add(1, 1, 1, 1);
    const orvCorrespondences ct = t.get();
    uint16_t it[3];
    uint32_t nt = 0;
    EXPECT_EQ(orvGeomHomographyEvaluatef32(&ct, id, 0.25f, it, &nt), -1);
    ASSERT_EQ(nt, 2u);
    EXPECT_EQ(it[0], 1);
    EXPECT_EQ(it[1], 2);
    // w = 0 is never an inlier.
    const float far[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(orvGeomHomographyEvaluatef32(&ct, far, 1e30f, it, &nt), -1);
    EXPECT_EQ(nt, 0u);
}

TEST(HomographyEvaluate, EmptyListAndBadArguments) {
    Rng rng(74);
    CorrSet s = exactSet(kH, 4, rng);
    orvCorrespondences c = s.get();
    float h[9];
    for (int i = 0; i < 9; ++i) h[i] = float(kH[i]);
    c.numIndices = 0;
    Guarded<uint16_t> in(4);
    uint32_t num = 7;
    EXPECT_EQ(orvGeomHomographyEvaluatef32(&c, h, 1.f, in.data(), &num), 0);
    EXPECT_EQ(num, 0u);
    EXPECT_TRUE(in.untouched());
    c = s.get();
    orvt::LogCapture log;
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(nullptr, h, 1.f, in.data(), nullptr, &num), -1);
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&c, nullptr, 1.f, in.data(), nullptr, &num), -1);
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&c, h, 1.f, nullptr, nullptr, &num), -1);
    Guarded<uint32_t> numG(1, 77);
    EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&c, h, 1.f, in.data(), nullptr, nullptr), -1);
    for (int f = 0; f < 3; ++f) {
        orvCorrespondences b = c;
        if (f == 0) b.from = nullptr;
        if (f == 1) b.to = nullptr;
        if (f == 2) b.indices = nullptr;
        EXPECT_EQ(orvGeomHomographyEvaluatef32_v2(&b, h, 1.f, in.data(), nullptr, numG.data()), -1);
    }
    EXPECT_EQ(log.count("in: orvGeomHomographyEvaluatef32_v2", 2), 7u);
    EXPECT_TRUE(in.untouched() && numG.untouched());
    // The first version traces itself, then the second.
    log.clear();
    orvGeomHomographyEvaluatef32(&c, h, 1.f, in.data(), &num);
}

// More than 65535 inliers: the count is not cut to 16 bits.
TEST(HomographyEvaluate, CountBeyondSixteenBits) {
    CorrSet s;
    s.add(0, 0, 0, 0);
    s.indices.assign(70000, 0);
    const orvCorrespondences c = s.get();
    const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::vector<uint16_t> in(70000);
    uint32_t num = 0;
    EXPECT_EQ(orvGeomHomographyEvaluatef32(&c, id, 1.f, in.data(), &num), 0);
    EXPECT_EQ(num, 70000u);
}

}  // namespace
