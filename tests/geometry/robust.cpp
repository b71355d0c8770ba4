// Robust homography fit and the fit with a choice of method: the generator's
// sequence and the trial bound's documented values; synthetic sets with
// 10-60% outliers (every true inlier found, the map within tolerance of the
// truth, the same answer at 1 and 16 workers and on every run); the
// documented short cuts and statuses; every allocation refused in turn; the
// direct linear transform against the normal-equation fit; OpenCV's RANSAC
// as a second opinion on the inlier set.
#include <algorithm>
#include <cmath>
#include <set>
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

const double kH[9] = {1.05, 0.1, 12.0, -0.08, 0.95, -7.0, 2e-4, -1e-4, 1.0};

// n correspondences in a 640x480 frame, the first (1 - outlierShare) n exact
// (plus noise) under kH, the others random; the true inliers' pair numbers.
CorrSet ransacSet(uint32_t n, double outlierShare, Rng& rng, std::set<uint16_t>& truth, double noise = 0.0,
                  uint32_t fs = 2) {
    CorrSet s(fs, 2);
    const uint32_t good = uint32_t(std::lround(n * (1 - outlierShare)));
    for (uint32_t i = 0; i < n; ++i) {
        const double x = rng.f32(0, 640), y = rng.f32(0, 480);
        double u, v;
        geomt::project(kH, x, y, u, v);
        if (i < good) {
            s.add(x, y, u + rng.f32(-1, 1) * noise, v + rng.f32(-1, 1) * noise);
            truth.insert(uint16_t(i));
        } else {
            s.add(x, y, u + 30 + rng.f32(0, 200), v - 30 - rng.f32(0, 200));
        }
    }
    return s;
}

TEST(RobustParts, GeneratorAndBound) {
    orv::ParkMiller r;
    EXPECT_EQ(r(200), 0);
    int64_t s = 200;
    for (int i = 0; i < 10000; ++i) {
        s = s * 16807 % 2147483647;
        ASSERT_EQ(r(0), s) << i;
    }
    EXPECT_EQ(r(-5) > 0, true);
    orv::ParkMiller q;
    q(200);
    EXPECT_EQ(q(0), 3361400);
    EXPECT_EQ(orv::iterationBound(0.995f, 0.5f, 4, 1500), 82);
    EXPECT_EQ(orv::iterationBound(0.995f, 0.8f, 4, 1500), 10);
    EXPECT_EQ(orv::iterationBound(0.995f, 0.3f, 4, 1500), 651);
    EXPECT_EQ(orv::iterationBound(0.995f, 0.1f, 4, 1500), 1500);
    EXPECT_EQ(orv::iterationBound(0.995f, 1.0f, 4, 1500), 0);
    EXPECT_EQ(orv::iterationBound(0.995f, 10.f / 12.f, 4, 1500), 8);
    EXPECT_EQ(orv::iterationBound(0.995f, 0.5f, 4, 50), 50);  // never above the current bound
}

// 10 to 60% outliers, both modes: every true inlier found (exact data: the
// threshold of 2 pixels holds all of them), no outlier accepted, the map
// within tolerance; the same bits at 1 and 16 workers and on a second run.
TEST(RobustFit, OutlierShares) {
    Rng rng(90);
    for (const double share : {0.1, 0.3, 0.45, 0.6}) {
        for (int mode : {0, 1}) {
            std::set<uint16_t> truth;
            const CorrSet s = ransacSet(200, share, rng, truth, 0.0, mode ? 3 : 2);
            const orvCorrespondences c = s.get();
            std::vector<float> first;
            for (uint32_t workers : {1u, 16u, 1u}) {
                platform_set_workers(workers);
                Guarded<float> h(9);
                ASSERT_EQ(orvGeomHomographyRobustFitf32_v2(&c, h.data(), 2.f, mode), 0) << share << " " << mode;
                ASSERT_TRUE(h.intact());
                if (first.empty())
                    first.assign(h.data(), h.data() + 9);
                else
                    EXPECT_EQ(std::memcmp(first.data(), h.data(), 36), 0) << "workers " << workers;
            }
            std::vector<uint16_t> in(200);
            uint32_t num = 0;
            orvGeomHomographyEvaluatef32(&c, first.data(), 4.f, in.data(), &num);
            const std::set<uint16_t> found(in.begin(), in.begin() + num);
            EXPECT_EQ(found, truth) << share << " mode " << mode;
            double err = 0;
            for (double x : {0.0, 320.0, 640.0})
                for (double y : {0.0, 240.0, 480.0}) {
                    double u, v, hu, hv;
                    double hd[9];
                    for (int i = 0; i < 9; ++i) hd[i] = first[i];
                    geomt::project(kH, x, y, u, v);
                    geomt::project(hd, x, y, hu, hv);
                    err = std::fmax(err, std::hypot(u - hu, v - hv));
                }
            // Exact data: only rounding; single precision on a 640-pixel frame.
            EXPECT_LT(err, 0.05) << share << " mode " << mode;
        }
    }
}

// Every CPU target (the decomposition of mode 1 is compiled per target):
// the same bits, and the same as on 16 workers.
TEST(RobustFit, EveryTargetSameBits) {
    Rng rng(96);
    std::set<uint16_t> truth;
    const CorrSet s = ransacSet(150, 0.3, rng, truth, 0.3);
    const orvCorrespondences c = s.get();
    for (int mode : {0, 1}) {
        std::vector<float> first;
        orvt::forEachTarget([&](const char* target) {
            for (uint32_t workers : {1u, 16u}) {
                platform_set_workers(workers);
                float h[9];
                ASSERT_EQ(orvGeomHomographyRobustFitf32_v2(&c, h, 1.5f, mode), 0);
                if (first.empty())
                    first.assign(h, h + 9);
                else
                    EXPECT_EQ(std::memcmp(first.data(), h, 36), 0) << target << " mode " << mode;
            }
        });
    }
}

// Ten exact pairs and two wild ones: the bound drops to 8 trials, the refit
// uses the ten, the map is the truth.
TEST(RobustFit, TenAndTwo) {
    Rng rng(91);
    std::set<uint16_t> truth;
    const CorrSet s = ransacSet(12, 2.0 / 12, rng, truth);
    const orvCorrespondences c = s.get();
    float h[9];
    ASSERT_EQ(orvGeomHomographyRobustFitf32(&c, h, 1.f), 0);
    // The refit of exactly the ten inliers.
    CorrSet ten;
    for (uint16_t p : truth) ten.add(s.from[2 * p], s.from[2 * p + 1], s.to[2 * p], s.to[2 * p + 1]);
    const orvCorrespondences ct = ten.get();
    float h10[9];
    ASSERT_EQ(orvGeomHomographyFitf32_v2(&ct, h10, 0), 0);
    EXPECT_EQ(std::memcmp(h, h10, 36), 0);
}

TEST(RobustFit, ShortCutsAndStatuses) {
    Rng rng(92);
    std::set<uint16_t> truth;
    CorrSet s = ransacSet(20, 0.0, rng, truth);
    orvCorrespondences c = s.get();
    // Empty list: 0, untouched.
    Guarded<float> h(9);
    c.numIndices = 0;
    EXPECT_EQ(orvGeomHomographyRobustFitf32(&c, h.data(), 1.f), 0);
    EXPECT_TRUE(h.untouched());
    // Exactly four: the direct fit, whatever numCorrespondences says.
    c.numIndices = 4;
    c.numCorrespondences = 0;
    float direct[9];
    orvGeomHomographyFitf32_v2(&c, direct, 1);
    EXPECT_EQ(orvGeomHomographyRobustFitf32_v2(&c, h.data(), 1.f, 1), 0);
    EXPECT_EQ(std::memcmp(h.data(), direct, 36), 0);
    // Fewer than four pairs to draw from: 3 before any draw, untouched.
    Guarded<float> g(9);
    c.numIndices = 6;
    for (uint32_t pairs : {0u, 1u, 3u}) {
        c.numCorrespondences = pairs;
        EXPECT_EQ(orvGeomHomographyRobustFitf32(&c, g.data(), 1.f), 3);
    }
    // A zero threshold accepts nothing: 3 after every trial.
    c = s.get();
    EXPECT_EQ(orvGeomHomographyRobustFitf32(&c, g.data(), 0.f), 3);
    EXPECT_TRUE(g.untouched());
    // A negative threshold is the squared threshold 3: pairs 1.5 pixels off
    // (squared 2.25) are inliers, 2 pixels off (4) are not.
    CorrSet t;
    for (uint32_t i = 0; i < 20; ++i) {
        const double x = rng.f32(0, 640), y = rng.f32(0, 480);
        double u, v;
        geomt::project(kH, x, y, u, v);
        t.add(x, y, u + (i % 2 ? 1.5 : 0.0), v);
    }
    t.add(10, 10, 500, 500);
    const orvCorrespondences ct = t.get();
    float hn[9];
    ASSERT_EQ(orvGeomHomographyRobustFitf32(&ct, hn, -1.f), 0);
    std::vector<uint16_t> in(21);
    uint32_t num = 0;
    orvGeomHomographyEvaluatef32(&ct, hn, 3.f, in.data(), &num);
    EXPECT_GE(num, 10u);
}

// Every allocation refused in turn (mode 0: the work block, the sample set,
// the first trial's draw buffer, a later draw buffer, the inlier set), and
// the direct linear transform's block in mode 1.
TEST(RobustFit, RefusedBlocks) {
    Rng rng(93);
    std::set<uint16_t> truth;
    const CorrSet s = ransacSet(30, 0.2, rng, truth);
    const orvCorrespondences c = s.get();
    float ref[9];
    ASSERT_EQ(orvGeomHomographyRobustFitf32(&c, ref, 2.f), 0);
    struct Case {
        uint32_t nth;
        int status;
        const char* message;
    };
    // Blocks in order: work, sample, one draw buffer per trial, inlier set.
    const Case cases[] = {{1, 5, nullptr},
                          {2, 1, " malloc failed for modelCorrsFrom \n"},
                          {3, 3, "getSubCorres - malloc failed\n"},
                          {4, 0, "getSubCorres - malloc failed\n"}};
    for (const Case& k : cases) {
        Guarded<float> h(9);
        orvt::LogCapture log;
        platform_heap_refuse_nth(k.nth);
        const int r = orvGeomHomographyRobustFitf32(&c, h.data(), 2.f);
        platform_heap_refuse_nth(0);
        EXPECT_EQ(r, k.status) << k.nth;
        if (k.message) {
            EXPECT_TRUE(log.has(k.message, 2)) << k.nth << log.dump();
        }
        if (k.status != 0) {
            EXPECT_TRUE(h.untouched()) << k.nth;
        }
        ASSERT_TRUE(h.intact());
    }
    // The inlier set refused: 1, the best candidate unrefined. Find its
    // block: the last of a successful run.
    for (uint32_t nth = 3; nth < 2000; ++nth) {
        Guarded<float> h(9);
        orvt::LogCapture log;
        platform_heap_refuse_nth(nth);
        const int r = orvGeomHomographyRobustFitf32(&c, h.data(), 2.f);
        platform_heap_refuse_nth(0);
        if (!log.has(" malloc failed for inlierFrom \n", 2)) continue;
        EXPECT_EQ(r, 1);
        EXPECT_FALSE(h.untouched());
        EXPECT_NE(std::memcmp(h.data(), ref, 36), 0);  // the candidate, not the refit
        break;
    }
    // Mode 1: the refit's storage refused gives 5 and keeps the best
    // candidate; the direct fit of four refused gives 5, untouched.
    orvCorrespondences four = c;
    four.numIndices = 4;
    Guarded<float> h4(9);
    platform_heap_refuse_nth(2);
    EXPECT_EQ(orvGeomHomographyRobustFitf32_v2(&four, h4.data(), 2.f, 1), 5);
    platform_heap_refuse_nth(0);
    EXPECT_TRUE(h4.untouched());
    Guarded<float> hc(9);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvGeomHomographyFitf32_v2(&c, hc.data(), 1), 5);
    platform_heap_refuse_all(0);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(hc[i], 0.f);  // cleared, as documented
}

TEST(FitMode, DirectLinearTransformAgreesWithNormalEquations) {
    Rng rng(94);
    for (uint32_t n : {4u, 5u, 12u, 100u}) {
        std::set<uint16_t> truth;
        const CorrSet s = ransacSet(n, 0.0, rng, truth);
        const orvCorrespondences c = s.get();
        float h0[9], h1[9];
        ASSERT_EQ(orvGeomHomographyFitf32_v2(&c, h0, 0), 0);
        ASSERT_EQ(orvGeomHomographyFitf32_v2(&c, h1, 1), 0);
        EXPECT_EQ(h1[8], 1.f);
        for (double x : {0.0, 640.0})
            for (double y : {0.0, 480.0}) {
                double a[9], b[9], u0, v0, u1, v1;
                for (int i = 0; i < 9; ++i) a[i] = h0[i], b[i] = h1[i];
                geomt::project(a, x, y, u0, v0);
                geomt::project(b, x, y, u1, v1);
                EXPECT_LT(std::hypot(u0 - u1, v0 - v1), 0.05) << n;
            }
    }
    CorrSet s3;
    for (int i = 0; i < 3; ++i) s3.add(i, i * i, i, 1);
    const orvCorrespondences c3 = s3.get();
    float h[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(orvGeomHomographyFitf32_v2(&c3, h, 1), 3);
    for (float v : h) EXPECT_EQ(v, 0.f);
}

#if ORVIK_HAVE_OPENCV
// OpenCV's RANSAC with the same threshold and confidence finds the same
// inlier set on noise-free data.
TEST(RobustFit, AgreesWithOpenCV) {
    Rng rng(95);
    std::set<uint16_t> truth;
    const CorrSet s = ransacSet(500, 0.3, rng, truth);
    const orvCorrespondences c = s.get();
    float h[9];
    ASSERT_EQ(orvGeomHomographyRobustFitf32(&c, h, 2.f), 0);
    std::vector<cv::Point2f> a, b;
    for (uint32_t k = 0; k < 500; ++k) a.emplace_back(s.from[2 * k], s.from[2 * k + 1]), b.emplace_back(s.to[2 * k], s.to[2 * k + 1]);
    std::vector<uint8_t> mask;
    const cv::Mat ch = cv::findHomography(a, b, cv::RANSAC, 2.0, mask, 1500, 0.995);
    std::vector<uint16_t> in(500);
    uint32_t num = 0;
    orvGeomHomographyEvaluatef32(&c, h, 4.f, in.data(), &num);
    std::set<uint16_t> cvIn;
    for (uint32_t k = 0; k < 500; ++k)
        if (mask[k]) cvIn.insert(uint16_t(k));
    EXPECT_EQ(std::set<uint16_t>(in.begin(), in.begin() + num), cvIn);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(h[i], ch.at<double>(i / 3, i % 3), 1e-3 * (std::fabs(kH[i]) + 1e-3)) << i;
}
#endif

}  // namespace
