// Histograms, equalisation and spatial histograms: every path against a
// direct count (and cv::calcHist where OpenCV is installed), the table
// formulas of both equalisation paths, the documented values, wide
// rectangles, lock and allocation failures, bad arguments.
//
// Equalisation looks its table up with the lookup kernel, which is built for
// AVX-512 VBMI too: the per-target suites here take that target.
#define HWY_WANT_AVX3_DL

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

#include "arith/histogram/histogram.h"
#include "kernels.h"
#include "orv_job.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

std::vector<uint32_t> count(const uint8_t* src, uint64_t stride, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
    std::vector<uint32_t> c(256, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ++c[src[(uint64_t(y0) + y) * stride + x0 + x]];
    return c;
}

// A histogram buffer at an offset from 128-byte alignment, filled with garbage.
struct HistBuf {
    alignas(128) uint32_t mem[256 + 64];
    uint32_t* h;
    explicit HistBuf(uint32_t offsetWords) : h(mem + offsetWords) { std::fill(mem, mem + 320, 0xBADC0DE); }
    std::vector<uint32_t> get() const { return std::vector<uint32_t>(h, h + 256); }
    bool fenced() const {
        for (uint32_t i = 0; i < 320; ++i)
            if ((mem + i < h || mem + i >= h + 256) && mem[i] != 0xBADC0DE) return false;
        return true;
    }
};

HWY_BEFORE_TEST(HistogramTargets);

// Rectangles narrow and wide (in place or staged on the DSP), tall and short
// around the caller's-thread threshold (30 rows per thread), at any start;
// histograms at 128-, 8- and 4-byte alignment; every path and failure.
TEST_P(HistogramTargets, EveryPathEqualsCount) {
    Rng rng(2116);
    static const uint32_t heights[] = {0, 1, 2, 29, 30, 31, 60, 119, 120, 121, 240, 481};
    static const uint32_t widths[] = {1, 23, 24, 25, 100, 127, 128, 200, 1000};
    for (const auto& fp : orvt::pathsWithFailures()) {
        for (int i = 0; i < 6; ++i) {
            const uint32_t w = rng.range(0, 1) ? widths[rng.range(0, 8)] : uint32_t(rng.range(1, 300));
            const uint32_t h = heights[rng.range(0, 11)];
            const uint32_t x0 = uint32_t(rng.range(0, 1) ? 0 : rng.range(1, 130)), y0 = uint32_t(rng.range(0, 2));
            uint32_t srcWidth = w + x0 + uint32_t(rng.range(0, 40));
            if (rng.range(0, 1)) srcWidth = (srcWidth + 7) / 8 * 8;
            GuardedImage img(srcWidth, std::max(1u, y0 + h), srcWidth, rng.range(0, 1) ? 0 : orvt::randomOffset(rng));
            img.fillRandom(rng);
            HistBuf out(rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 3)) * 2 - 1);
            fp.apply();
            orvImageIntensityHistogram(img.data(), srcWidth, x0, y0, w, h, out.h);
            platform_reset();
            ASSERT_EQ(out.get(), count(img.data(), srcWidth, x0, y0, w, h))
                << fp.name << " " << w << "x" << h << " at " << x0 << "," << y0 << " srcWidth=" << srcWidth;
            ASSERT_TRUE(out.fenced()) << fp.name;
        }
    }
}

// Rectangles tall enough for the pool, from 8-byte aligned images into an
// aligned histogram, on every path and, without units (where the
// coordinator counts beside the workers), at every worker count; with more
// chunks than workers, so that some threads' last chunks come early.
TEST_P(HistogramTargets, PooledRectanglesEqualCount) {
    auto paths = orvt::pathsWithFailures();
    for (uint32_t workers : {1u, 2u, 7u, 16u}) {
        orvt::PathConfig c;
        c.workers = workers;
        c.units = 0;
        paths.push_back({"no units, " + std::to_string(workers) + " workers", c, nullptr});
    }
    struct Case {
        uint32_t w, h, x0, y0;
    };
    // Chunks of 48 KiB of rows with units, so that the wide rectangles are
    // pooled at every worker count, 16 workers included.
    const Case cases[] = {{200, 481, 0, 0},  {1001, 300, 3, 1}, {4001, 200, 5, 0}, {2000, 401, 0, 2},
                          {37, 1000, 5, 0},  {8, 700, 0, 2},    {64, 520, 7, 0}};
    Rng rng(77);
    for (const auto& fp : paths)
        for (const Case& c : cases) {
            const uint32_t srcWidth = (c.w + c.x0 + 15) / 8 * 8;
            GuardedImage img(srcWidth, c.y0 + c.h, srcWidth, 0);
            img.fillRandom(rng);
            HistBuf out(0);
            fp.apply();
            orvImageIntensityHistogram(img.data(), srcWidth, c.x0, c.y0, c.w, c.h, out.h);
            platform_reset();
            ASSERT_EQ(out.get(), count(img.data(), srcWidth, c.x0, c.y0, c.w, c.h)) << fp.name << " " << c.w << "x" << c.h;
            ASSERT_TRUE(out.fenced()) << fp.name;
        }
}

// Rectangles wider than a pool chunk's 48 KiB or a block's 8 KiB still end.
TEST(HistogramValues, WideRectangles) {
    Rng rng(9);
    for (uint32_t w : {8193u, 49153u, 60000u})
        for (uint32_t h : {1u, 3u, 200u}) {
            GuardedImage img(w, h, w, 0);
            img.fillRandom(rng);
            HistBuf out(0);
            orvImageIntensityHistogram(img.data(), w, 0, 0, w, h, out.h);
            ASSERT_EQ(out.get(), count(img.data(), w, 0, 0, w, h)) << w << "x" << h;
        }
}

// Images of one or two values fill the counters many times over, with rows
// narrower and wider than a worker counts between two merges of its counts.
TEST_P(HistogramTargets, SaturatedCounts) {
    struct Case {
        uint32_t w, h;
        int kind;  // 0 one value, 1 two values alternating, 2 one value per row
    };
    const Case cases[] = {{256, 2100, 0}, {60001, 12, 0}, {60001, 12, 1}, {1001, 700, 2}};
    for (const auto& path : orvt::standardPaths())
        for (const Case& c : cases) {
            GuardedImage img(c.w, c.h, c.w, 0);
            for (uint32_t y = 0; y < c.h; ++y)
                for (uint32_t x = 0; x < c.w; ++x)
                    img.row(y)[x] = c.kind == 0 ? 200 : c.kind == 1 ? (x % 2 ? 3 : 250) : uint8_t(y);
            HistBuf out(0);
            path.apply();
            orvImageIntensityHistogram(img.data(), c.w, 0, 0, c.w, c.h, out.h);
            platform_reset();
            ASSERT_EQ(out.get(), count(img.data(), c.w, 0, 0, c.w, c.h)) << path.name << " " << c.w << "x" << c.h;
        }
}

TEST(HistogramValues, Documented) {
    uint8_t img[64];
    for (int i = 0; i < 64; ++i) img[i] = uint8_t(i * 3);
    HistBuf out(0);
    orvImageIntensityHistogram(img, 8, 3, 2, 1, 1, out.h);
    std::vector<uint32_t> one(256, 0);
    one[img[2 * 8 + 3]] = 1;
    EXPECT_EQ(out.get(), one);
    orvImageIntensityHistogram(img, 8, 0, 0, 8, 0, out.h);
    EXPECT_EQ(out.get(), std::vector<uint32_t>(256, 0));
}

TEST(HistogramLocks, Warnings) {
    std::vector<uint8_t> img(256 * 1000, 7);
    std::vector<uint32_t> want(256, 0);
    want[7] = 256 * 1000;
    HistBuf out(0);
    {  // every worker fails to lock: each counts with scalar code
        platform_fail_lock_modes(6);
        orvt::LogCapture log;
        orvImageIntensityHistogram(img.data(), 256, 0, 0, 256, 1000, out.h);
        EXPECT_EQ(out.get(), want);
        EXPECT_TRUE(log.has("Warning - WMU could not be locked. Will run scalar version!", 3)) << log.dump();
        EXPECT_TRUE(log.has("Warning - WMU could not be locked in 128B mode. using scalar!", 3)) << log.dump();
        EXPECT_TRUE(log.has("orvImageIntensityHistogram using WMU implementation: width = 256", 2)) << log.dump();
    }
    platform_reset();
    {  // few rows: the caller's thread, which cannot lock
        platform_fail_lock_threads(1u << 31);
        orvt::LogCapture log;
        orvImageIntensityHistogram(img.data(), 256, 0, 0, 256, 20, out.h);
        want[7] = 256 * 20;
        EXPECT_EQ(out.get(), want);
        EXPECT_TRUE(log.has("orvImageIntensityHistogram: WMU could not be locked", 3)) << log.dump();
    }
}

TEST(HistogramErrors, BadArgumentsWriteNothing) {
    std::vector<uint8_t> img(64 * 64, 1);
    HistBuf out(0);
    struct Case {
        const char* what;
        const uint8_t* src;
        uint32_t srcWidth, x, y, w, h;
        uint32_t* hist;
    };
    const Case cases[] = {
        {"null src", nullptr, 64, 0, 0, 8, 8, out.h},
        {"zero width", img.data(), 64, 0, 0, 0, 8, out.h},
        {"null histogram", img.data(), 64, 0, 0, 8, 8, nullptr},
        {"past the row", img.data(), 64, 60, 0, 8, 8, out.h},
        {"wrapping start", img.data(), 64, 0xFFFFFFFFu, 0, 2, 1, out.h},
        {"rows past 2^32 - 1", img.data(), 64, 0, 0xFFFFFFFEu, 8, 3, out.h},
    };
    for (const Case& c : cases) {
        orvt::LogCapture log;
        orvImageIntensityHistogram(c.src, c.srcWidth, c.x, c.y, c.w, c.h, c.hist);
        EXPECT_TRUE(log.has("Assert failure encountered at line no.", 2)) << c.what;
        EXPECT_EQ(out.get(), std::vector<uint32_t>(256, 0xBADC0DE)) << c.what;
    }
}

// ---- equalisation ----

// The two tables: fused multiply-add (8-byte aligned images) and the
// product rounded to single precision plus 0.5 in double (the others).
std::vector<uint8_t> equalizeTable(const std::vector<uint32_t>& hist, bool fused) {
    std::vector<uint32_t> cdf(256);
    uint32_t run = 0;
    for (int i = 0; i < 256; ++i) cdf[i] = run += hist[i];
    const float scale = 255.0f / float(cdf[255]);
    std::vector<uint8_t> lut(256);
    for (int i = 0; i < 256; ++i)
        lut[i] = fused ? uint8_t(uint32_t(std::fma(scale, float(cdf[i]), 0.5f)))
                       : uint8_t(uint32_t(double(float(scale * float(cdf[i]))) + 0.5));
    return lut;
}

TEST_P(HistogramTargets, EqualizeEveryPath) {
    Rng rng(8);
    for (const auto& fp : orvt::pathsWithFailures()) {
        for (int i = 0; i < 4; ++i) {
            const uint32_t n = fp.path.workers;
            const uint32_t hs[] = {1, 30 * n, 30 * n + 1, 30 * n + 80, 200};
            const uint32_t w = uint32_t(rng.range(1, 300)), h = hs[rng.range(0, 4)];
            const bool aligned = rng.range(0, 1);
            const uint32_t ss = aligned ? (w + 7) / 8 * 8 : orvt::randomStride(rng, w);
            const uint32_t ds = aligned ? (w + 7) / 8 * 8 + 8 : orvt::randomStride(rng, w);
            GuardedImage src(w, h, ss, aligned ? 8 : orvt::randomOffset(rng)), dst(w, h, ds, aligned ? 0 : 1);
            src.fillRandom(rng);
            for (uint32_t y = 0; y < h; ++y)  // a skewed histogram
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(src.row(y)[x] % (1 + (y % 200)));
            fp.apply();
            orvImageHistogramEqualizeu8(src.data(), w, h, ss, dst.data(), ds);
            platform_reset();
            const bool fused = aligned && src.stride() % 8 == 0 && dst.stride() % 8 == 0;
            const auto lut = equalizeTable(count(src.data(), src.stride(), 0, 0, w, h), fused);
            GuardedImage want(w, h, ds, 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) want.row(y)[x] = lut[src.row(y)[x]];
            ASSERT_TRUE(orvt::sameRows(want, dst)) << fp.name << " " << w << "x" << h << " fused=" << fused;
            ASSERT_TRUE(orvt::intact(dst) && orvt::intact(src)) << fp.name;
        }
    }
}

TEST(EqualizeValues, Documented) {
    for (uint32_t off : {0u, 1u}) {
        alignas(8) uint8_t buf[64 + 8], out[64 + 8];
        std::memset(buf, 42, sizeof buf);
        orvImageHistogramEqualizeu8(buf + off, 8, 8, 0, out + off, 0);
        EXPECT_EQ(std::count(out + off, out + off + 64, 255), 64) << off;
        for (int i = 0; i < 64; ++i) buf[off + i] = i % 2 ? 200 : 10;
        orvImageHistogramEqualizeu8(buf + off, 8, 8, 0, out + off, 0);
        for (int i = 0; i < 64; ++i) EXPECT_EQ(out[off + i], i % 2 ? 255 : 128) << off;
    }
}

TEST(EqualizeErrors, BadArguments) {
    std::vector<uint8_t> a(64, 1), b(64, 9);
    struct Case {
        const uint8_t* s;
        uint32_t w, h, ss;
        uint8_t* d;
        uint32_t ds;
    };
    const Case cases[] = {{nullptr, 8, 8, 0, b.data(), 0}, {a.data(), 8, 8, 0, nullptr, 0}, {a.data(), 0, 8, 0, b.data(), 0},
                          {a.data(), 8, 0, 0, b.data(), 0}, {a.data(), 8, 8, 7, b.data(), 0}, {a.data(), 8, 8, 0, b.data(), 7}};
    for (const Case& c : cases) {
        orvt::LogCapture log;
        orvImageHistogramEqualizeu8(c.s, c.w, c.h, c.ss, c.d, c.ds);
        EXPECT_TRUE(log.has("Assert failure encountered at line no.", 2));
        EXPECT_EQ(b, std::vector<uint8_t>(64, 9));
    }
}

// ---- spatial histograms ----

std::vector<float> spatialRef(const GuardedImage& img, uint32_t w, uint32_t h, uint32_t np, uint32_t gx, uint32_t gy,
                              float nf) {
    const uint32_t cw = w / gx, ch = h / gy;
    std::vector<float> out(size_t(gx) * gy * np, 0.f);
    const float scale = nf != 0.f ? 1.0f / nf : cw * ch != 0 ? 1.0f / float(cw * ch) : 0.f;
    for (uint32_t c = 0; c < gx * gy; ++c) {
        float* hc = out.data() + size_t(c) * np;
        for (uint32_t y = 0; y < ch; ++y)
            for (uint32_t x = 0; x < cw; ++x) {
                const uint8_t v = img.row((c / gx) * ch + y)[(c % gx) * cw + x];
                if (v < np) hc[v] += 1.0f;
            }
        for (uint32_t i = 0; i < np; ++i) hc[i] = hc[i] * scale;
    }
    return out;
}

TEST(SpatialHistogram, CellsScalesAndPatterns) {
    Rng rng(6);
    struct Case {
        uint32_t w, h, np, gx, gy;
        float nf;
    };
    const Case cases[] = {{100, 50, 10, 3, 2, 0.f}, {100, 50, 10, 3, 2, 2.f}, {64, 64, 256, 8, 8, 0.f},
                          {31, 17, 59, 4, 3, 0.f},  {5, 5, 16, 7, 2, 0.f},    {300, 200, 300, 1, 1, 1.f}};
    for (const Case& c : cases)
        for (uint32_t workers : {1u, 4u, 16u}) {
            platform_set_workers(workers);
            GuardedImage img(c.w, c.h, c.w + 3, 1);
            img.fillRandom(rng);
            if (c.np == 59)
                for (uint32_t y = 0; y < c.h; ++y)
                    for (uint32_t x = 0; x < c.w; ++x) img.row(y)[x] %= 64;
            std::vector<float> got(size_t(c.gx) * c.gy * c.np, -7.f);
            ASSERT_EQ(orvImageSpatialHistogramu8_v2(img.data(), c.w, c.h, img.stride(), c.np, c.gx, c.gy, got.data(), c.nf), 0);
            ASSERT_EQ(got, spatialRef(img, c.w, c.h, c.np, c.gx, c.gy, c.nf)) << c.w << "x" << c.h << " grid " << c.gx << "x" << c.gy;
            if (c.nf == 0.f) {
                std::vector<float> v1(got.size(), -7.f);
                ASSERT_EQ(orvImageSpatialHistogramu8(img.data(), c.w, c.h, img.stride(), c.np, c.gx, c.gy, v1.data()), 0);
                ASSERT_EQ(v1, got);
            }
        }
    // 100 x 50 in 3 x 2 cells of 33 x 25: a value of 1 everywhere counts 825
    // per cell, divided by 825; column 99 belongs to no cell.
    std::vector<uint8_t> ones(100 * 50, 1);
    for (uint32_t y = 0; y < 50; ++y) ones[y * 100 + 99] = 2;
    std::vector<float> h(6 * 4, -1.f);
    orvImageSpatialHistogramu8(ones.data(), 100, 50, 0, 4, 3, 2, h.data());
    for (uint32_t c = 0; c < 6; ++c) {
        EXPECT_EQ(h[c * 4 + 1], 1.0f);
        EXPECT_EQ(h[c * 4 + 2], 0.0f);
    }
}

TEST(SpatialHistogram, BadArgumentsReturn3Silently) {
    std::vector<uint8_t> img(64, 1);
    std::vector<float> h(64, -1.f);
    orvt::LogCapture log;
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(nullptr, 8, 8, 0, 4, 2, 2, h.data(), 0.f), 3);
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(img.data(), 0, 8, 0, 4, 2, 2, h.data(), 0.f), 3);
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(img.data(), 8, 0, 0, 4, 2, 2, h.data(), 0.f), 3);
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(img.data(), 8, 8, 0, 4, 2, 2, nullptr, 0.f), 3);
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(img.data(), 8, 8, 0, 4, 0, 2, h.data(), 0.f), 3);
    EXPECT_EQ(orvImageSpatialHistogramu8(img.data(), 8, 8, 0, 4, 2, 0, h.data()), 3);
    EXPECT_FALSE(log.has("Assert failure"));
    EXPECT_EQ(h, std::vector<float>(64, -1.f));
    // No patterns: nothing to write, at once, for any grid (2^32 - 1 cells
    // took minutes).
    EXPECT_EQ(orvImageSpatialHistogramu8_v2(img.data(), 8, 8, 0, 0, 0xFFFFFFFFu, 1, h.data(), 0.f), 0);
    EXPECT_EQ(h, std::vector<float>(64, -1.f));
}

#if ORVIK_HAVE_OPENCV
TEST(HistogramOpenCV, MatchesCalcHist) {
    Rng rng(1);
    GuardedImage img(1920, 1080, 2048, 0);
    img.fillRandom(rng);
    for (uint32_t y = 0; y < 1080; ++y)
        for (uint32_t x = 0; x < 1920; ++x) img.row(y)[x] = uint8_t(img.row(y)[x] / (1 + x % 5));
    const cv::Mat m(1080, 1920, CV_8U, img.data(), img.stride());
    for (auto [x0, y0, w, h] : {std::array<int, 4>{0, 0, 1920, 1080}, std::array<int, 4>{3, 7, 1001, 333}}) {
        cv::Mat hist;
        const int channels[] = {0}, bins[] = {256};
        const float range[] = {0, 256};
        const float* ranges[] = {range};
        cv::Mat roi = m(cv::Rect(x0, y0, w, h));
        cv::calcHist(&roi, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        for (uint32_t workers : {1u, 4u}) {
            platform_set_workers(workers);
            // rows of the whole image: the histogram's stride is its srcWidth
            GuardedImage packed(1920, 1080, 1920, 0);
            packed.copyRowsFrom(img);
            HistBuf out(0);
            orvImageIntensityHistogram(packed.data(), 1920, uint32_t(x0), uint32_t(y0), uint32_t(w), uint32_t(h), out.h);
            for (int b = 0; b < 256; ++b) ASSERT_EQ(out.h[b], uint32_t(hist.at<float>(b))) << b;
        }
    }
}
#endif

// ---- the table lookup row in the harness ----

uint8_t kLut[256];
const bool kLutReady = [] {
    for (int i = 0; i < 256; ++i) kLut[i] = uint8_t(255 - i * 7);
    return true;
}();

const orvt::KernelRegistrar kKernels({
    {"lookupRow", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         for (uint32_t x = 0; x < w; ++x) d[x] = kLut[s[0][x]];
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orv::lookupRow(s[0], w, kLut, d); }, 1, 1, 1, true},
});

// The merge of the partials: the sum of every partial, in the histogram and
// in partial 0, under a WMU context or, when none can be locked, with the
// warning; the context released either way.
TEST(HistogramKernels, MergeHistogramsSumsEveryPartial) {
    Rng rng(61);
    for (const uint32_t count : {1u, 2u, 5u, 17u}) {
        for (const bool lockFails : {false, true}) {
            platform_reset();
            if (lockFails) platform_fail_lock_modes(1u << 2);
            std::vector<uint32_t> partials(size_t(count) * 256);
            for (auto& v : partials) v = rng.u32() >> 8;
            std::vector<uint32_t> want(256, 0);
            for (uint32_t k = 0; k < count; ++k)
                for (uint32_t i = 0; i < 256; ++i) want[i] += partials[size_t(k) * 256 + i];
            std::vector<uint32_t> hist(257, 0xDEADBEEFu);
            orv::WmuReservation res;
            orvt::LogCapture log;
            mergeHistograms_WMU(partials.data(), count, hist.data(), &res.info);
            EXPECT_TRUE(std::equal(want.begin(), want.end(), hist.begin())) << count;
            EXPECT_TRUE(std::equal(want.begin(), want.end(), partials.begin())) << count;
            EXPECT_EQ(hist[256], 0xDEADBEEFu);
            EXPECT_EQ(log.count("Warning - WMU could not be locked in 128B mode. using scalar!", 3),
                      lockFails ? 1u : 0u);
            const platform_counts k = orvt::counts();
            EXPECT_EQ(k.locks, k.unlocks);
            EXPECT_EQ(k.locks, lockFails ? 0u : 1u);
        }
    }
}

}  // namespace

namespace {

using orvt::hostile::Entry;

// The entries with a stride: equalisation and the spatial histograms (a 3 x 2
// grid of 8 patterns; the counts placed by the source's stride argument).
std::vector<Entry> histogramEntries(uint32_t w, uint32_t h) {
    const uint32_t gx = 3, gy = 2, np = 8;
    const orvt::hostile::Plane counts{4, gx * gy * np, 0, true};
    return {orvt::hostile::srcDst("orvImageHistogramEqualizeu8", w, h, 1, 1,
                                  [=](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
                                      orvImageHistogramEqualizeu8(a, w, h, ss, b, ds);
                                      return -1;
                                  }),
            Entry{"orvImageSpatialHistogramu8", {{w, h, 0, false}, counts}, [=](uint8_t* const* p, const uint32_t* s) {
                      return int(orvImageSpatialHistogramu8(p[0], w, h, s[0], np, gx, gy, reinterpret_cast<float*>(p[1])));
                  }},
            Entry{"orvImageSpatialHistogramu8_v2", {{w, h, 0, false}, counts}, [=](uint8_t* const* p, const uint32_t* s) {
                      return int(orvImageSpatialHistogramu8_v2(p[0], w, h, s[0], np, gx, gy, reinterpret_cast<float*>(p[1]), 0.f));
                  }}};
}

}  // namespace

TEST(HistogramHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 64u}) orvt::hostile::expectStrideBelowRowRefused(histogramEntries(w, 300));
}

TEST(HistogramHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 64u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(histogramEntries(w, 300));
}

// Grid and pattern counts over their whole range: counts larger than any
// array (past PTRDIFF_MAX bytes) are refused before anything is written.
TEST(HistogramHostile, SpatialCountsLargerThanAnyArrayRefused) {
    std::vector<uint8_t> src(64 * 4, 1);
    std::vector<float> hist(64, 7.f);
    uint32_t refused = 0;
    for (const uint32_t np : orvt::hostile::sizeValues(0x80000000u))
        for (const uint32_t g : {0x10000u, 0xFFFFu, 0x8000u}) {
            const unsigned __int128 bytes = (unsigned __int128)(uint64_t(g) * g) * np * sizeof(float);
            if (bytes <= PTRDIFF_MAX) continue;  // an array that could exist: the caller's to provide
            ++refused;
            EXPECT_EQ(orvImageSpatialHistogramu8_v2(src.data(), 64, 4, 0, np, g, g, hist.data(), 0.f), 3)
                << "numPatterns " << np << " grid " << g;
            EXPECT_EQ(orvImageSpatialHistogramu8(src.data(), 64, 4, 0, np, g, g, hist.data()), 3);
        }
    EXPECT_GT(refused, 4u);
    for (float v : hist) ASSERT_EQ(v, 7.f);
}
