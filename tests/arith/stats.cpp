// Intensity statistics: every path against the single-precision formula on
// exact sums, bit for bit, and against a double-precision reference; the
// documented values, the estimator, sums beyond 32 bits, bad arguments and a
// refused partials buffer.
#include <cmath>
#include <cstring>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The float members are compared bit for bit; the double ones are an independent check with a
// tolerance, which would reveal an error that the formula and the implementation share.
struct Want {
    float mean, variance;
    double meanD, varianceD;
};

// The documented formula on exact sums, and the same statistics in double precision.
Want want(const uint8_t* src, uint32_t srcWidth, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, int est) {
    // Integer sums in 64 bits are exact, so rounding starts at the conversion to float below and
    // does not depend on the order of the pixels.
    uint64_t s = 0, q = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t p = src[(uint64_t(y0) + y) * srcWidth + x0 + x];
            s += p;
            q += p * p;
        }
    const uint64_t n = uint64_t(w) * h;
    // The sum is rounded to float before the division. Dividing in double and rounding afterwards
    // could change the last bit and break the exact comparison.
    const float sf = float(s), m = sf / float(n);
    // Estimator 1 divides by n, and 0 by n - 1, which is 0 for a single pixel.
    const float div = est == 1 ? float(n) : float(n - 1);
    const double md = double(s) / double(n);
    // The numerator is the sum of squares minus mean times sum, rounded once by the fused
    // operation; a separate multiply and subtract could differ in the last bit. For pixels 1 and 3
    // the sums are 4 and 10 and the mean is 2, so 10 - 8 = 2: variance 1 with estimator 1, and 2
    // with estimator 0.
    return Want{m, std::fma(-m, sf, float(q)) / div, md, (double(q) - md * double(s)) / (est == 1 ? n : n - 1.0)};
}

// Unlike ==, this tells 0.0 from -0.0 and accepts a NaN with the same bits, which the variance of
// a single pixel needs.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

HWY_BEFORE_TEST(StatsTargets);

// Rectangles of 1..200 rows around the 80-row chunks, widths 1..300, image
// widths that are or are not multiples of 8, any start column, on every path.
TEST_P(StatsTargets, EveryPathEqualsFormula) {
    Rng rng(2115);
    static const uint32_t heights[] = {1, 2, 3, 79, 80, 81, 159, 160, 161, 200};
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 8; ++i) {
            const uint32_t w = uint32_t(rng.range(1, 300)), h = heights[rng.range(0, 9)];
            const uint32_t x0 = uint32_t(rng.range(0, 20)), y0 = uint32_t(rng.range(0, 3));
            // At least w + x0, so the rectangle fits in its row. Half of the widths are then
            // rounded up to a multiple of 8, for example 301 to 304.
            uint32_t srcWidth = w + x0 + uint32_t(rng.range(0, 9));
            if (rng.range(0, 1)) srcWidth = (srcWidth + 7) / 8 * 8;
            // The functions take no stride, so the image's stride has to equal srcWidth.
            GuardedImage img(srcWidth, y0 + h, srcWidth, orvt::randomOffset(rng));
            img.fillRandom(rng);
            for (int est = 0; est < 2; ++est) {
                const Want e = want(img.data(), srcWidth, x0, y0, w, h, est);
                float m = -1, v = -1;
                ASSERT_EQ(orvImageIntensityStats_v2(img.data(), srcWidth, x0, y0, w, h, &m, &v, est), 0);
                const auto ctx = ::testing::Message() << path.name << " " << w << "x" << h << " at " << x0 << ","
                                                      << y0 << " srcWidth=" << srcWidth << " est=" << est;
                ASSERT_TRUE(sameBits(m, e.mean)) << ctx << " mean " << m << " want " << e.mean;
                ASSERT_TRUE(sameBits(v, e.variance)) << ctx << " variance " << v << " want " << e.variance;
                // One pixel with estimator 0 gives 0 / 0, and EXPECT_NEAR fails on a NaN, so the
                // tolerance checks are left out there.
                if (w * h > 1) {
                    EXPECT_NEAR(m, e.meanD, 1e-4 * e.meanD + 1e-6) << ctx;
                    EXPECT_NEAR(v, e.varianceD, 1e-3 * e.varianceD + 1e-2) << ctx;
                }
                // The older function has no estimator argument and has to agree with estimator 0,
                // the division by n - 1.
                if (est == 0) {
                    float m1 = -1, v1 = -1;
                    orvImageIntensityStats(img.data(), srcWidth, x0, y0, w, h, &m1, &v1);
                    ASSERT_TRUE(sameBits(m1, m) && sameBits(v1, v)) << ctx;
                }
            }
        }
    });
}

TEST(StatsValues, Documented) {
    const uint8_t p = 77;
    float m = 0, v = 0;
    orvImageIntensityStats(&p, 1, 0, 0, 1, 1, &m, &v);
    EXPECT_EQ(m, 77.f);
    // One pixel: the numerator is 77 * 77 - 77 * 77 = 0 and the divisor n - 1 is 0 too. Estimator
    // 1 divides by 1 instead and gives 0.
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(orvImageIntensityStats_v2(&p, 1, 0, 0, 1, 1, &m, &v, 1), 0);
    EXPECT_EQ(v, 0.f);
    std::vector<uint8_t> flat(64 * 100, 9);
    // Just below one 80-row chunk, exactly one, and one with 20 rows over. These sums are small
    // enough to be exact in float, so the variance must be exactly 0.
    for (uint32_t h : {79u, 80u, 100u}) {
        orvImageIntensityStats(flat.data(), 64, 0, 0, 64, h, &m, &v);
        EXPECT_EQ(m, 9.f);
        EXPECT_EQ(v, 0.f);
    }
}

// The estimator is checked before anything is written.
TEST(StatsValues, BadEstimatorWritesNothing) {
    std::vector<uint8_t> img(16 * 16, 4);
    for (int est : {2, -1, 1000}) {
        // Starting values that no image can produce, so a write of either result is noticed.
        float m = -1, v = -2;
        orvt::LogCapture log;
        EXPECT_EQ(orvImageIntensityStats_v2(img.data(), 16, 0, 0, 16, 16, &m, &v, est), 3);
        EXPECT_EQ(m, -1.f);
        EXPECT_EQ(v, -2.f);
        EXPECT_EQ(log.count("orvImageIntensityStats_v2 error invalid varianceEstimator " + std::to_string(est), 2), 1u)
            << log.dump();
    }
}

// Sums beyond 2^32 (more than 16,843,009 pixels of 255) keep the mean.
TEST(StatsValues, SumsBeyond32Bits) {
    // 17,203,200 pixels of 255 add up to 4,386,816,000, above the 4,294,967,296 at which a 32-bit
    // sum wraps.
    const uint32_t w = 8192, h = 2100;
    std::vector<uint8_t> img(size_t(w) * h, 255);
    // Run with one worker and with four, so the total must survive both within a band and when
    // partial sums are joined.
    for (uint32_t workers : {1u, 4u}) {
        platform_set_workers(workers);
        float m = 0, v = -1;
        EXPECT_EQ(orvImageIntensityStats_v2(img.data(), w, 0, 0, w, h, &m, &v, 1), 0);
        EXPECT_EQ(m, 255.f);
        EXPECT_NEAR(v, 0.f, 1e-2);  // single-precision sums of this size are not exact
    }
}

TEST(StatsErrors, BadArgumentsWriteNothing) {
    std::vector<uint8_t> img(64 * 64, 1);
    float m = -1, v = -1;
    struct Case {
        const char* what;
        const uint8_t* src;
        uint32_t srcWidth, x, y, w, h;
        float *mean, *variance;
    };
    // Several cases would pass if checked in 32 bits: start 0xFFFFFFF0 plus width 32 wraps to 16,
    // 65536 * 65536 pixels wrap to 0, and row 0xFFFFFFFF plus 2 wraps to 1. In the case past the
    // row, 60 + 8 is 68 in a row of 64.
    const Case cases[] = {
        {"null src", nullptr, 64, 0, 0, 8, 8, &m, &v},   {"zero width", img.data(), 64, 0, 0, 0, 8, &m, &v},
        {"zero height", img.data(), 64, 0, 0, 8, 0, &m, &v}, {"zero srcWidth", img.data(), 0, 0, 0, 8, 8, &m, &v},
        {"null mean", img.data(), 64, 0, 0, 8, 8, nullptr, &v}, {"null variance", img.data(), 64, 0, 0, 8, 8, &m, nullptr},
        {"past the row", img.data(), 64, 60, 0, 8, 8, &m, &v}, {"wrapping start", img.data(), 64, 0xFFFFFFF0u, 0, 32, 1, &m, &v},
        {"65536 squared pixels", img.data(), 64, 0, 0, 65536, 65536, &m, &v},
        {"rows past 2^32 - 1", img.data(), 64, 0, 0xFFFFFFFFu, 8, 2, &m, &v},
    };
    for (const Case& c : cases) {
        orvt::LogCapture log;
        orvImageIntensityStats(c.src, c.srcWidth, c.x, c.y, c.w, c.h, c.mean, c.variance);
        EXPECT_EQ(orvImageIntensityStats_v2(c.src, c.srcWidth, c.x, c.y, c.w, c.h, c.mean, c.variance, 0), 3) << c.what;
        // Two, because both functions run under the same capture and each has to report the
        // failure once.
        EXPECT_EQ(log.count("Assert failure encountered at line no.", 2), 2u) << c.what << log.dump();
        EXPECT_EQ(m, -1.f) << c.what;
        EXPECT_EQ(v, -1.f) << c.what;
    }
}

// A refused partials buffer: the warning of each function, then the same
// result on the caller's thread.
TEST(StatsErrors, PartialsRefused) {
    Rng rng(3);
    GuardedImage img(64, 100, 64, 0);
    img.fillRandom(rng);
    const Want e = want(img.data(), 64, 0, 0, 64, 100, 0);
    // Comes after the image and the expected values are ready, and is undone before the results of
    // the second call are checked.
    platform_heap_refuse_all(1);
    orvt::LogCapture log;
    float m = 0, v = 0;
    orvImageIntensityStats(img.data(), 64, 0, 0, 64, 100, &m, &v);
    EXPECT_TRUE(sameBits(m, e.mean) && sameBits(v, e.variance));
    EXPECT_EQ(orvImageIntensityStats_v2(img.data(), 64, 0, 0, 64, 100, &m, &v, 0), 0);
    platform_heap_refuse_all(0);
    EXPECT_TRUE(sameBits(m, e.mean) && sameBits(v, e.variance));
    EXPECT_EQ(log.count("orvImageIntensityStats : Memory allocation failed, re-directing to Single-threaded Scalar "
                        "Implementation!",
                        3),
              1u)
        << log.dump();
    EXPECT_EQ(log.count("orvImageIntensityStats_v2 : Memory allocation failed, re-directing to Single-threaded "
                        "Scalar Implementation!",
                        3),
              1u)
        << log.dump();
    // 100 rows would otherwise go to the pool, which starts at 80, so no submission shows that the
    // caller's thread did the work.
    EXPECT_EQ(orvt::counts().submits, 0u);
}

TEST(StatsLog, TracesAndPool) {
    std::vector<uint8_t> img(64 * 160, 1);
    float m, v;
    // 80 rows is the smallest height that goes to the pool; one row fewer must stay on the
    // caller's thread.
    for (auto [h, submits] : {std::pair{79u, 0u}, std::pair{80u, 4u}}) {
        platform_reset();
        orvt::LogCapture log;
        orvImageIntensityStats_v2(img.data(), 64, 0, 0, 64, h, &m, &v, 0);
        EXPECT_EQ(orvt::counts().submits, submits) << h;
        EXPECT_EQ(orvt::counts().prepares, 0u);
        EXPECT_EQ(log.count("orvImageIntensityStats_v2:src=", 1), 1u) << log.dump();
        EXPECT_TRUE(log.has("varianceEstimator=0"));
    }
    // The sum is 32 bits wide here and the sum of squares 64. With pixels of 1 both equal the
    // pixel count, 10,240.
    uint32_t s = 0;
    uint64_t q = 0;
    imgintensity_stats(img.data(), 64, 64, 160, &s, &q);
    EXPECT_EQ(s, 64u * 160u);
    EXPECT_EQ(q, 64u * 160u);
}

#if ORVIK_HAVE_OPENCV
TEST(StatsOpenCV, CloseToMeanStdDev) {
    Rng rng(1080);
    GuardedImage img(1920, 1080, 1920, 0);
    img.fillRandom(rng);
    cv::Scalar mean, sd;
    cv::meanStdDev(cv::Mat(1080, 1920, CV_8U, img.data(), 1920), mean, sd);
    float m, v;
    // Estimator 1 is needed because meanStdDev divides by n. It returns the standard deviation, so
    // that is squared before the comparison.
    orvImageIntensityStats_v2(img.data(), 1920, 0, 0, 1920, 1080, &m, &v, 1);
    EXPECT_NEAR(m, mean[0], 1e-4 * mean[0]);
    EXPECT_NEAR(v, sd[0] * sd[0], 1e-3 * sd[0] * sd[0]);
}
#endif

}  // namespace

namespace {

using orvt::hostile::Entry;

// The rectangle's image (its rows srcWidth bytes apart, so no stride
// argument of its own), the mean and the variance.
std::vector<Entry> statsEntries(uint32_t w, uint32_t h) {
    // One image that is read and two outputs of 4 bytes, each a float.
    const std::vector<orvt::hostile::Plane> planes{{w, h, 0, false}, {4, 1, 0, true}, {4, 1, 0, true}};
    auto f = [](uint8_t* p) { return reinterpret_cast<float*>(p); };
    return {Entry{"orvImageIntensityStats", planes, [=](uint8_t* const* p, const uint32_t*) {
                      // The rectangle starts at column 1, row 2 and ends two columns before the
                      // row's end, but reaches the last row. Callers must pass w above 3 and h
                      // above 2, or the unsigned sizes wrap or become 0.
                      orvImageIntensityStats(p[0], w, 1, 2, w - 3, h - 2, f(p[1]), f(p[2]));
                      return -1;
                  }},
            Entry{"orvImageIntensityStats_v2", planes, [=](uint8_t* const* p, const uint32_t*) {
                      return int(orvImageIntensityStats_v2(p[0], w, 1, 2, w - 3, h - 2, f(p[1]), f(p[2]), 1));
                  }},
            Entry{"orvImageIntensityHistogram", {{w, h, 0, false}, {4, 256, 0, true}}, [=](uint8_t* const* p, const uint32_t*) {
                      // The second plane is 256 rows of 4 bytes, used as one array of 256
                      // counters.
                      orvImageIntensityHistogram(p[0], w, 1, 2, w - 3, h - 2, reinterpret_cast<uint32_t*>(p[1]));
                      return -1;
                  }}};
}

}  // namespace

TEST(StatsHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    // 300 rows are above the 80 at which the statistics go to the pool, so allocations for the
    // partial sums come into play.
    for (uint32_t w : {21u, 200u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(statsEntries(w, 300));
}

// The rectangle's width over its whole 32-bit range, from column 1 of a
// 40-pixel row: one past the row is refused with nothing written (0 too),
// the others give that rectangle's results.
TEST(StatsHostile, RectangleWidthOverItsRange) {
    const uint32_t w = 40, h = 12;
    // One set of planes serves the three functions: the second holds the 256 counters or, in its
    // first 4 bytes, the mean; the third holds the variance and is not passed to the histogram.
    const std::vector<orvt::hostile::Plane> planes{{w, h, 0, false}, {4, 256, 0, true}, {4, 1, 0, true}};
    // From column 1 of a 40-pixel row at most 39 pixels remain, so 39 is accepted and 40 is not. 0
    // is the answer for a width that must be refused, which also covers v = 0.
    const auto fits = [](uint32_t v) { return v <= 39 ? v : 0u; };
    auto f = [](uint8_t* p) { return reinterpret_cast<float*>(p); };
    orvt::LogCapture log;
    orvt::hostile::expectSizeArgument(
        "orvImageIntensityStats", planes,
        [&](uint8_t* const* p, const uint32_t*, uint32_t v) {
            orvImageIntensityStats(p[0], w, 1, 2, v, h - 2, f(p[1]), f(p[2]));
            return -1;
        },
        fits, orvt::hostile::sizeValues(40));
    orvt::hostile::expectSizeArgument(
        "orvImageIntensityStats_v2", planes,
        [&](uint8_t* const* p, const uint32_t*, uint32_t v) {
            return int(orvImageIntensityStats_v2(p[0], w, 1, 2, v, h - 2, f(p[1]), f(p[2]), 0));
        },
        fits, orvt::hostile::sizeValues(40));
    orvt::hostile::expectSizeArgument(
        "orvImageIntensityHistogram", planes,
        [&](uint8_t* const* p, const uint32_t*, uint32_t v) {
            orvImageIntensityHistogram(p[0], w, 1, 2, v, h - 2, reinterpret_cast<uint32_t*>(p[1]));
            return -1;
        },
        fits, orvt::hostile::sizeValues(40));
}
