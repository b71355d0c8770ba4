// Adaptive thresholds: the six functions and their references on every
// platform path and Highway target against the rule (src > B - value) on
// the definition of each blur, the degenerate cases and their byte bounds;
// the comparison kernels in the kernel harness; OpenCV's adaptiveThreshold
// where it computes the same; logs and bad arguments.
#include <functional>
#include <vector>

#include "filter/adaptive/adaptive.h"
#include "filter_refs.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using fref::Frame;
using orvt::GuardedImage;
using orvt::Rng;

using Fn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, uint8_t*, uint32_t);

struct Form {
    const char* name;
    bool gaussian;
    int n;  // window
    Fn fn;
    bool reference;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvAdaptiveThresholdGaussian3x3u8", true, 3, orvAdaptiveThresholdGaussian3x3u8, false},
        {"orvAdaptiveThresholdGaussian5x5u8", true, 5, orvAdaptiveThresholdGaussian5x5u8, false},
        {"orvAdaptiveThresholdGaussian11x11u8", true, 11, orvAdaptiveThresholdGaussian11x11u8, false},
        {"orvAdaptiveThresholdMean3x3u8", false, 3, orvAdaptiveThresholdMean3x3u8, false},
        {"orvAdaptiveThresholdMean5x5u8", false, 5, orvAdaptiveThresholdMean5x5u8, false},
        {"orvAdaptiveThresholdMean11x11u8", false, 11, orvAdaptiveThresholdMean11x11u8, false},
        {"orvAdaptiveThresholdGaussian3x3u8C", true, 3, orvAdaptiveThresholdGaussian3x3u8C, true},
        {"orvAdaptiveThresholdGaussian5x5u8C", true, 5, orvAdaptiveThresholdGaussian5x5u8C, true},
        {"orvAdaptiveThresholdGaussian11x11u8C", true, 11, orvAdaptiveThresholdGaussian11x11u8C, true},
        {"orvAdaptiveThresholdMean3x3u8C", false, 3, orvAdaptiveThresholdMean3x3u8C, true},
        {"orvAdaptiveThresholdMean5x5u8C", false, 5, orvAdaptiveThresholdMean5x5u8C, true},
        {"orvAdaptiveThresholdMean11x11u8C", false, 11, orvAdaptiveThresholdMean11x11u8C, true},
    };
    return f;
}

// The definition: B the blur (renormalised Gaussian, zero-bordered box);
// type 0 passes where src > B - value, type 1 where it does not; the
// degenerate types and values fill without a blur.
void reference(const Form& f, const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t maxValue,
               uint32_t type, int32_t value) {
    const uint8_t mv = uint8_t(maxValue);
    int fill = -1;
    if (type > 1) fill = 0;
    else if (type == 0 && value > 255) fill = mv;
    else if (type == 0 && value < -255) fill = 0;
    else if (type == 1 && value > 255) fill = 0;
    else if (type == 1 && value < -254) fill = mv;
    if (fill >= 0) {
        for (uint32_t y = 0; y < h; ++y) std::memset(dst.row(y), fill, w);
        return;
    }
    GuardedImage blur(w, h);
    if (f.gaussian) fref::gaussian<uint8_t>(src, blur, w, h, f.n / 2, true, Frame::Renorm);
    else fref::box(src, blur, w, h, f.n, Frame::Constant, 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool pass = int64_t(src.row(y)[x]) > int64_t(blur.row(y)[x]) - value;
            dst.row(y)[x] = (type == 0) == pass ? mv : 0;
        }
}

int32_t randomValue(Rng& rng) {
    static const int32_t edges[] = {-300, -256, -255, -254, -1, 0, 1, 2, 254, 255, 256, 1000};
    return rng.range(0, 2) ? int32_t(rng.range(-40, 40)) : edges[rng.range(0, 11)];
}

void checkCase(Rng& rng, const Form& f, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds, uint32_t so, uint32_t dso,
               uint32_t type, int32_t value, const char* target, bool fewPaths) {
    const uint32_t maxValue = rng.range(0, 1) ? 255 : uint32_t(rng.range(0, 1000));
    GuardedImage src(w, h, ss, so), prior(w, h, ds, dso), want(w, h, ds, dso);
    src.fillRandom(rng);
    prior.fillRandom(rng);
    want.copyRowsFrom(prior);
    reference(f, src, want, w, h, maxValue, type, value);
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    // The reference runs on the caller's thread: one path and the refused heap.
    const orvt::PathSet paths = f.reference ? orvt::PathSet{orvt::k4Workers, orvt::kScratchRefused}
                                : fewPaths  ? orvt::PathSet{orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail,
                                                           orvt::kSomeWorkersCannotLock, orvt::kScratchRefused,
                                                           orvt::kSecondSubmissionRefused}
                                            : orvt::kEveryPath;
    for (const auto& path : orvt::pathsWithFailures(paths)) {
        GuardedImage got(w, h, ds, dso);
        got.copyRowsFrom(prior);
        path.apply();
        f.fn(fenced.data(), w, h, ss, maxValue, type, value, got.data(), ds);
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " type=" << type
                                              << " value=" << value << " maxValue=" << maxValue << " w=" << w
                                              << " h=" << h << " ss=" << ss << " ds=" << ds << " off=" << so << "/"
                                              << dso;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

HWY_BEFORE_TEST(AdaptiveTargets);

TEST_P(AdaptiveTargets, EveryPathEqualsRule) {
    Rng rng(0xada);
    const char* target = hwy::TargetName(GetParam());
    const uint32_t heights[] = {1, 2, 3, 5, 11, 20, 39, 40, 41, 65, 81, 130};
    for (const Form& f : forms())
        for (int i = 0; i < 8; ++i) {
            const uint32_t w = rng.range(0, 1) ? uint32_t(rng.range(1, 300)) : 127 + uint32_t(rng.range(0, 2)) * 128;
            const uint32_t h = heights[rng.range(0, 11)];
            const uint32_t type = rng.range(0, 5) ? uint32_t(rng.range(0, 1)) : 2;
            checkCase(rng, f, w, h, orvt::randomStride(rng, w), orvt::randomStride(rng, w), orvt::randomOffset(rng),
                      orvt::randomOffset(rng), type, randomValue(rng), target, false);
            if (HasFatalFailure()) return;
        }
}

// 127 and 128 columns (scalar and vector pass) above and below 40 rows, with
// every edge of the value range, on the paths that change the pass.
TEST_P(AdaptiveTargets, PassEdges) {
    Rng rng(0xadb);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms()) {
        if (f.reference) continue;
        for (uint32_t w : {127u, 128u})
            for (uint32_t h : {40u, 41u})
                for (uint32_t type : {0u, 1u})
                    for (int32_t value : {-255, -254, 0, 255}) {
                        checkCase(rng, f, w, h, w, w, 0, 0, type, value, target, true);
                        checkCase(rng, f, w, h, w + 3, 256, 1, 0, type, value, target, true);
                        if (HasFatalFailure()) return;
                    }
    }
}

class AdaptiveValues : public orvt::PlatformTest {};

// A type other than 0 and 1 clears exactly the image's bytes, never the
// bytes between its rows; maxValue 300 writes 44.
TEST_F(AdaptiveValues, DegenerateBounds) {
    const uint32_t w = 50, h = 7;
    GuardedImage src(w, h), got(w, h, 80);
    src.fill(9);
    got.fill(0xEE);
    orvAdaptiveThresholdMean3x3u8(src.data(), w, h, 0, 255, 2, 0, got.data(), 80);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(got.row(y)[x], 0);
    EXPECT_TRUE(orvt::intact(got));
    orvAdaptiveThresholdGaussian3x3u8(src.data(), w, h, 0, 300, 0, 256, got.data(), 80);
    EXPECT_EQ(got.row(3)[3], 44);
    orvAdaptiveThresholdGaussian3x3u8C(src.data(), w, h, 0, 300, 1, -255, got.data(), 80);
    EXPECT_EQ(got.row(6)[49], 44);
    EXPECT_TRUE(orvt::intact(got));
}

TEST_F(AdaptiveValues, LogsAndBadArguments) {
    Rng rng(5);
    const uint32_t w = 200, h = 90;
    GuardedImage src(w, h, 0, 1), got(w, h);
    src.fillRandom(rng);
    {
        orvt::LogCapture log;
        orvAdaptiveThresholdMean5x5u8(src.data(), w, h, 0, 255, 0, 3, got.data(), 0);
        EXPECT_TRUE(log.has("orvAdaptiveThresholdMean5x5u8:src=", 1)) << log.dump();
        EXPECT_TRUE(log.has("orvAdaptiveThresholdMean5x5u8:dstStride=0", 1));
    }
    {
        orvt::LogCapture log;
        platform_fail_lock_modes(6);
        orvAdaptiveThresholdMean3x3u8(src.data(), w, h, 0, 255, 0, 3, got.data(), 0);
        EXPECT_TRUE(log.has("couldn't lock WMU context! Using Scalar Code.", 3)) << log.dump();
        EXPECT_TRUE(log.has("Warning - This thread with thread-ID = ", 3));
    }
    {
        platform_reset();
        orvt::LogCapture log;
        // The blur's own jobs come first: refuse a submission of the pass.
        platform_set_units(4);
        GuardedImage want(w, h);
        const Form& f = forms()[3];
        reference(f, src, want, w, h, 255, 0, 3);
        platform_refuse_submit(2);
        orvAdaptiveThresholdMean3x3u8C(src.data(), w, h, 0, 255, 0, 3, got.data(), 0);
        platform_refuse_submit(0);
        EXPECT_TRUE(orvt::sameRows(want, got));
    }
    {
        orvt::LogCapture log;
        GuardedImage untouched(w, h);
        untouched.copyRowsFrom(got);
        orvAdaptiveThresholdGaussian5x5u8(src.data(), 0, h, 0, 255, 0, 3, got.data(), 0);
        orvAdaptiveThresholdGaussian5x5u8(src.data(), w, h, w - 1, 255, 0, 3, got.data(), 0);
        orvAdaptiveThresholdGaussian5x5u8(src.data(), w, h, 0, 255, 0, 3, nullptr, 0);
        orvAdaptiveThresholdGaussian5x5u8(src.data(), w, h, 0, 255, 0, 3, got.data(), w - 1);
        EXPECT_EQ(log.count("in: orvAdaptiveThresholdGaussian5x5u8", 2), 4u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(untouched, got));
    }
}

// A refused submission of the pass: the rows of the refused job are still
// computed and the call waits only for the jobs that run.
TEST_F(AdaptiveValues, RefusedSubmissions) {
    Rng rng(6);
    const uint32_t w = 300, h = 200;
    GuardedImage src(w, h, 0, 3), want(w, h);
    src.fillRandom(rng);
    reference(forms()[0], src, want, w, h, 255, 1, -7);
    for (uint32_t nth = 1; nth <= 8; ++nth) {
        GuardedImage got(w, h);
        orvt::LogCapture log;
        platform_refuse_submit(nth);
        orvAdaptiveThresholdGaussian3x3u8(src.data(), w, h, 0, 255, 1, -7, got.data(), 0);
        platform_refuse_submit(0);
        EXPECT_TRUE(orvt::sameRows(want, got)) << nth;
    }
}

// One row at a stride near 2^32, on every path, and the references' null
// and zero arguments, which do nothing.
TEST_F(AdaptiveValues, SingleRowAtHugeStrideAndNulls) {
    Rng rng(9);
    const uint32_t w = 260, stride = 0xFFFFFF80u;
    GuardedImage src(w, 1, stride), want(w, 1, stride);
    src.fillRandom(rng);
    for (const Form& f : forms()) {
        reference(f, src, want, w, 1, 255, 0, 2);
        orvt::forEachPath(
            [&](const orvt::PathConfig& path) {
                GuardedImage got(w, 1, stride);
                f.fn(src.data(), w, 1, stride, 255, 0, 2, got.data(), stride);
                EXPECT_TRUE(orvt::sameRows(want, got)) << f.name << " " << path.name;
                EXPECT_TRUE(orvt::intact(got));
            },
            {orvt::k4Workers, orvt::kNoUnits, orvt::k1Worker});
        GuardedImage got(w, 1);
        got.fill(0x42);
        GuardedImage untouched(w, 1);
        untouched.fill(0x42);
        f.fn(nullptr, w, 1, 0, 255, 0, 2, got.data(), 0);
        f.fn(src.data(), 0, 1, 0, 255, 0, 2, got.data(), 0);
        f.fn(src.data(), w, 1, 0, 255, 0, 2, got.data(), w - 1);
        EXPECT_TRUE(orvt::sameRows(untouched, got)) << f.name;
    }
}

// ---- kernels ----

void compareByDefinition(const uint8_t* a, const uint8_t* b, uint32_t w, uint8_t* d, int thr, uint8_t mv, int mode) {
    for (uint32_t x = 0; x < w; ++x) {
        const int diff = std::max(int(a[x]) - int(b[x]), 0);
        d[x] = (mode ? thr > diff : diff > thr) ? mv : 0;
    }
}

const orvt::KernelRegistrar kKernels({
    {"AdaptiveThresholdu8_wmu_asm (mode 0)", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { compareByDefinition(s[0], s[1], w, d, 3, 0x9C, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { AdaptiveThresholdu8_wmu_asm(s[0], s[1], w, 64, d, 3, 0x39C, 0); },
     1, 1, 64, true},
    {"AdaptiveThresholdu8_wmu_asm (mode 1)", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { compareByDefinition(s[0], s[1], w, d, 255, 0xFF, 1); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { AdaptiveThresholdu8_wmu_asm(s[0], s[1], w, 64, d, 255, 255, 1); },
     1, 1, 64, true},
    {"AdaptiveThresholdu8Z_kernel_asm (one row)", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { compareByDefinition(s[0], s[1], w, d, 0, 7, 1); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         AdaptiveThresholdu8Z_kernel_asm(s[0], s[1], w, 1, w, d, w, w, 0, 7, 1);
     },
     1, 1, 1, true},
});

#if ORVIK_HAVE_OPENCV
// cv::adaptiveThreshold with the mean of 3x3 windows rounds S / 9 as the
// 3x3 box reciprocal does and applies the same rule: the pixels whose
// window lies inside the image agree (its border replicates where the box
// counts zeros). Its Gaussian means round where ours truncate, and its
// 5x5 and 11x11 means divide where ours multiply by reciprocals that differ
// for some sums: not the same.
TEST_F(AdaptiveValues, OpenCVMean3x3Interior) {
    Rng rng(7);
    const int w = 211, h = 67;
    GuardedImage src(w, h), got(w, h);
    src.fillRandom(rng);
    const cv::Mat m(h, w, CV_8U, src.data(), src.stride());
    for (int type : {0, 1})
        for (int value : {-5, 0, 7}) {
            cv::Mat want;
            cv::adaptiveThreshold(m, want, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                                  type ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY, 3, value);
            orvAdaptiveThresholdMean3x3u8(src.data(), w, h, 0, 255, uint32_t(type), value, got.data(), 0);
            for (int y = 1; y + 1 < h; ++y)
                for (int x = 1; x + 1 < w; ++x)
                    ASSERT_EQ(want.at<uint8_t>(y, x), got.row(y)[x]) << type << " " << value << " (" << x << ", " << y
                                                                     << ")";
        }
}
#endif

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> adaptiveHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    using Fn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, uint8_t*, uint32_t);
    const std::pair<const char*, Fn> fns[] = {
        {"orvAdaptiveThresholdGaussian3x3u8", orvAdaptiveThresholdGaussian3x3u8},
        {"orvAdaptiveThresholdGaussian5x5u8", orvAdaptiveThresholdGaussian5x5u8},
        {"orvAdaptiveThresholdGaussian11x11u8", orvAdaptiveThresholdGaussian11x11u8},
        {"orvAdaptiveThresholdMean3x3u8", orvAdaptiveThresholdMean3x3u8},
        {"orvAdaptiveThresholdMean5x5u8", orvAdaptiveThresholdMean5x5u8},
        {"orvAdaptiveThresholdMean11x11u8", orvAdaptiveThresholdMean11x11u8},
        {"orvAdaptiveThresholdGaussian3x3u8C", orvAdaptiveThresholdGaussian3x3u8C},
        {"orvAdaptiveThresholdGaussian5x5u8C", orvAdaptiveThresholdGaussian5x5u8C},
        {"orvAdaptiveThresholdGaussian11x11u8C", orvAdaptiveThresholdGaussian11x11u8C},
        {"orvAdaptiveThresholdMean3x3u8C", orvAdaptiveThresholdMean3x3u8C},
        {"orvAdaptiveThresholdMean5x5u8C", orvAdaptiveThresholdMean5x5u8C},
        {"orvAdaptiveThresholdMean11x11u8C", orvAdaptiveThresholdMean11x11u8C},
    };
    std::vector<orvt::hostile::Entry> e;
    for (const auto& [name, fn] : fns)
        e.push_back(srcDst(name, w, h, 1, 1, [=, fn = fn](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            fn(s, w, h, ss, 255, 0, 2, d, ds);
            return -1;
        }));
    return e;
}

TEST_F(AdaptiveValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(adaptiveHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(AdaptiveValues, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(adaptiveHostileEntries(w, h));
}

}  // namespace
