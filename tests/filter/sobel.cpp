// Sobel derivative filters: every entry and reference on every platform
// path and Highway target against a direct sum of the definition (each
// border rule, the frame rules of each size), sources against inaccessible
// pages, guard bytes around both planes; OpenCV's Sobel; the 5-tap row
// kernels; values, statuses and bad arguments.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "filter/sobel/sobel.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

std::vector<int64_t> smooth(uint32_t n) {
    std::vector<int64_t> t(1, 1);
    while (t.size() < n) {
        std::vector<int64_t> u(t.size() + 1, 0);
        for (size_t i = 0; i < t.size(); ++i) u[i] += t[i], u[i + 1] += t[i];
        t = u;
    }
    return t;
}
// The derivative: the smoothing of size n - 2 convolved with [-1 0 1].
std::vector<int64_t> deriv(uint32_t n) {
    const std::vector<int64_t> s = smooth(n - 2);
    std::vector<int64_t> d(n, 0);
    for (size_t i = 0; i < s.size(); ++i) d[i] -= s[i], d[i + 2] += s[i];
    return d;
}

// What a call writes: every pixel with the border rule, or the interior only.
enum class Rule { Interior, Constant, Replicate };

// The definition at (x, y); rule Constant takes `value` outside.
int64_t sobelAt(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t n, bool isDx, int64_t x, int64_t y,
                Rule rule, int64_t value) {
    static const std::vector<int64_t> ss[3] = {smooth(3), smooth(5), smooth(7)}, dd[3] = {deriv(3), deriv(5), deriv(7)};
    const std::vector<int64_t>& s = ss[n / 2 - 1];
    const std::vector<int64_t>& d = dd[n / 2 - 1];
    const int64_t r = n / 2;
    int64_t sum = 0;
    for (int64_t j = 0; j < n; ++j)
        for (int64_t i = 0; i < n; ++i) {
            int64_t yy = y - r + j, xx = x - r + i, v;
            if (yy < 0 || xx < 0 || yy >= h || xx >= w) {
                if (rule == Rule::Constant) {
                    v = value;
                } else {
                    yy = std::clamp<int64_t>(yy, 0, h - 1);
                    xx = std::clamp<int64_t>(xx, 0, w - 1);
                    v = src.row(uint32_t(yy))[xx];
                }
            } else {
                v = src.row(uint32_t(yy))[xx];
            }
            sum += (isDx ? s[j] * d[i] : d[j] * s[i]) * v;
        }
    return std::clamp<int64_t>(sum, -32768, 32767);
}

using SobelFn = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t, uint32_t,
                                  uint32_t)>;

struct Form {
    const char* name;
    uint32_t n;
    bool entry;  // defaults zero strides
    SobelFn fn;
};

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvFilterSobel3x3u8s16", 3, true, orvFilterSobel3x3u8s16},
        {"orvFilterSobel5x5u8s16", 5, true, orvFilterSobel5x5u8s16},
        {"orvFilterSobel7x7u8s16", 7, true, orvFilterSobel7x7u8s16},
        {"orvFilterSobel3x3u8s16C", 3, false, orvFilterSobel3x3u8s16C},
        {"orvFilterSobel5x5u8s16C", 5, false, orvFilterSobel5x5u8s16C},
        {"orvFilterSobel7x7u8s16C", 7, false, orvFilterSobel7x7u8s16C},
    };
    return f;
}

// The rule and status of a form for a border type: the 3x3 forms write the
// interior only for type 0 and refuse types above 2; the 5x5 and 7x7
// entries take every other type as a zero border. (The 5x5 and 7x7
// references are not run with other types: their frame is undefined.)
bool ruleOf(const Form& f, uint32_t type, Rule& rule, int& status) {
    status = 0;
    if (type == 1 || type == 2) {
        rule = type == 1 ? Rule::Constant : Rule::Replicate;
        return true;
    }
    if (f.n == 3) {
        rule = Rule::Interior;
        status = type == 0 ? 0 : 3;
        return true;
    }
    rule = Rule::Constant;
    return f.entry;
}

void checkSobel(Rng& rng, const Form& f, uint32_t type, uint32_t w, uint32_t h, uint32_t ss, uint32_t ds,
                uint32_t so, uint32_t dso, bool wantDx, bool wantDy, const char* target, bool fewPaths) {
    Rule rule;
    int status;
    if (!ruleOf(f, type, rule, status)) return;
    const uint32_t value = uint32_t(rng.range(0, 300));
    // The 5x5 and 7x7 entries take the value's low byte, or 0 for the zero
    // border; the others the value as given.
    const int64_t outside = f.n == 3 || !f.entry ? int64_t(value) : type == 1 ? int64_t(value & 0xff) : 0;
    GuardedImage src(w, h, ss, so);
    src.fillRandom(rng);
    if (rng.range(0, 2) == 0)  // saturating 7x7 sums: extremes only
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.range(0, 1) ? 255 : 0;
    const orvt::EdgePlane fenced =
        orvt::fencedCopy(src, rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage);
    const uint32_t r = f.n / 2;
    GuardedImage prior(2 * w, h, ds, dso);
    prior.fillRandom(rng);
    std::vector<int16_t> want[2];
    for (int p = 0; p < 2; ++p) {
        want[p].resize(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                want[p][size_t(y) * w + x] = int16_t(sobelAt(src, w, h, f.n, p == 0, x, y, rule, outside));
    }
    // The references run on the caller's thread: one path and the refused
    // heap.
    const orvt::PathSet paths = !f.entry ? orvt::PathSet{orvt::k4Workers, orvt::kScratchRefused}
                                : fewPaths ? orvt::PathSet{orvt::k4Workers, orvt::kScratchRefused, orvt::k1Worker,
                                                           orvt::k16Workers, orvt::kSecondSubmissionRefused}
                                           : orvt::kEveryPath;
    for (const auto& path : orvt::pathsWithFailures(paths)) {
        GuardedImage gx(2 * w, h, ds, dso), gy(2 * w, h, ds, dso);
        gx.copyRowsFrom(prior);
        gy.copyRowsFrom(prior);
        path.apply();
        const int rc = f.fn(fenced.data(), w, h, ss, wantDx ? gx.as<int16_t>() : nullptr,
                            wantDy ? gy.as<int16_t>() : nullptr, ds, type, value);
        platform_reset();
        const auto ctx = ::testing::Message() << f.name << " " << target << " " << path.name << " type=" << type
                                              << " value=" << value << " w=" << w << " h=" << h << " ss=" << ss
                                              << " ds=" << ds << " off=" << so << "/" << dso << " dx=" << wantDx
                                              << " dy=" << wantDy;
        ASSERT_TRUE(orvt::intact(gx)) << ctx;
        ASSERT_TRUE(orvt::intact(gy)) << ctx;
        if (path.id == orvt::kScratchRefused) {
            // The frame's scratch refused: 5 (the 3x3 interior-only rule
            // needs none).
            if (rc == 5) continue;
        }
        ASSERT_EQ(rc, status) << ctx;
        for (int p = 0; p < 2; ++p) {
            const bool given = p == 0 ? wantDx : wantDy;
            const GuardedImage& got = p == 0 ? gx : gy;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const int16_t g = got.row<int16_t>(y)[x], before = prior.row<int16_t>(y)[x];
                    const bool inside = x >= r && y >= r && x + r < w && y + r < h;
                    if (!given || status || (rule == Rule::Interior && !inside)) {
                        ASSERT_EQ(g, before) << ctx << " plane " << p << " x=" << x << " y=" << y;
                        continue;
                    }
                    ASSERT_EQ(g, want[p][size_t(y) * w + x])
                        << ctx << " plane " << p << " x=" << x << " y=" << y;
                }
        }
    }
}

HWY_BEFORE_TEST(SobelTargets);

TEST_P(SobelTargets, EveryPathEqualsDefinition) {
    Rng rng(0x50b);
    const char* target = hwy::TargetName(GetParam());
    static const uint32_t heights[] = {1, 2, 3, 5, 7, 8, 20, 63, 64, 69, 70, 71, 100};
    for (const Form& f : forms())
        for (uint32_t type : {0u, 1u, 2u, 3u})
            for (int i = 0; i < 4; ++i) {
                const uint32_t w = rng.range(0, 2) ? uint32_t(rng.range(1, 300))
                                                   : uint32_t(rng.range(1, 3)) * 128 + uint32_t(rng.range(-3, 3));
                const uint32_t h = heights[rng.range(0, std::size(heights) - 1)];
                const int planes = int(rng.range(0, 2));
                checkSobel(rng, f, type, w, h, orvt::randomStride(rng, w), orvt::randomStride(rng, 2 * w, 2),
                           orvt::randomOffset(rng), orvt::randomOffset(rng, 2), planes != 1, planes != 0, target,
                           false);
                if (HasFatalFailure()) return;
            }
}

// Images around the kernel sizes and the stack segment of the row kernel.
TEST_P(SobelTargets, SizesAroundTheKernel) {
    Rng rng(0x50c);
    const char* target = hwy::TargetName(GetParam());
    for (const Form& f : forms())
        for (uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 1030u, 1031u})
            for (uint32_t h : {1u, 3u, 6u, 7u, 8u}) {
                checkSobel(rng, f, 2, w, h, w, 2 * w, 0, 0, true, true, target, true);
                checkSobel(rng, f, 1, w, h, w + 3, 2 * w + 6, 1, 2, true, rng.range(0, 1), target, true);
                if (HasFatalFailure()) return;
            }
}

// ---- OpenCV ----

#if ORVIK_HAVE_OPENCV
TEST(SobelOpenCV, SameAsCvSobel) {
    Rng rng(0x50d);
    for (uint32_t n : {3u, 5u, 7u})
        for (uint32_t type : {1u, 2u}) {
            const uint32_t w = uint32_t(rng.range(20, 300)), h = uint32_t(rng.range(20, 120));
            GuardedImage src(w, h);
            src.fillRandom(rng);
            const uint8_t value = uint8_t(rng.range(0, 255));
            GuardedImage gx(2 * w, h), gy(2 * w, h);
            auto fn = n == 3 ? orvFilterSobel3x3u8s16 : n == 5 ? orvFilterSobel5x5u8s16 : orvFilterSobel7x7u8s16;
            ASSERT_EQ(fn(src.data(), w, h, 0, gx.as<int16_t>(), gy.as<int16_t>(), 0, type, value), 0);
            cv::Mat s(int(h), int(w), CV_8U, src.data(), src.stride()), padded, cx, cy;
            const int r = int(n / 2);
            cv::copyMakeBorder(s, padded, r, r, r, r, type == 1 ? cv::BORDER_CONSTANT : cv::BORDER_REPLICATE,
                               cv::Scalar(value));
            cv::Sobel(padded, cx, CV_16S, 1, 0, int(n), 1, 0, cv::BORDER_REPLICATE);
            cv::Sobel(padded, cy, CV_16S, 0, 1, int(n), 1, 0, cv::BORDER_REPLICATE);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(gx.row<int16_t>(y)[x], cx.at<int16_t>(int(y) + r, int(x) + r)) << n << " " << x << " " << y;
                    ASSERT_EQ(gy.row<int16_t>(y)[x], cy.at<int16_t>(int(y) + r, int(x) + r)) << n << " " << x << " " << y;
                }
        }
}
#endif

// ---- values, statuses, bad arguments ----

class SobelValues : public orvt::PlatformTest {};

TEST_F(SobelValues, RampAndSaturation) {
    const uint32_t w = 40, h = 30;
    GuardedImage ramp(w, h), white(w, h), gx(2 * w, h), gy(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ramp.row(y)[x] = uint8_t(x), white.row(y)[x] = 255;
    const struct {
        SobelFn fn;
        int16_t interior;
    } sizes[] = {{orvFilterSobel3x3u8s16, 8}, {orvFilterSobel5x5u8s16, 128}, {orvFilterSobel7x7u8s16, 2048}};
    for (const auto& s : sizes) {
        ASSERT_EQ(s.fn(ramp.data(), w, h, 0, gx.as<int16_t>(), gy.as<int16_t>(), 0, 2, 0), 0);
        EXPECT_EQ(gx.row<int16_t>(15)[20], s.interior);
        EXPECT_EQ(gy.row<int16_t>(15)[20], 0);
    }
    ASSERT_EQ(orvFilterSobel3x3u8s16(ramp.data(), w, h, 0, gx.as<int16_t>(), nullptr, 0, 2, 0), 0);
    EXPECT_EQ(gx.row<int16_t>(10)[0], 4);
    EXPECT_EQ(gx.row<int16_t>(10)[w - 1], 4);
    ASSERT_EQ(orvFilterSobel7x7u8s16(white.data(), w, h, 0, gx.as<int16_t>(), nullptr, 0, 1, 0), 0);
    EXPECT_EQ(gx.row<int16_t>(15)[0], 32767);
    EXPECT_EQ(gx.row<int16_t>(15)[w - 1], -32768);
    EXPECT_TRUE(orvt::intact(gx));
}

TEST_F(SobelValues, StatusesAndBadArguments) {
    GuardedImage src(16, 16), gx(32, 16);
    gx.fill(0x11);
    for (auto fn : {orvFilterSobel3x3u8s16, orvFilterSobel5x5u8s16, orvFilterSobel7x7u8s16}) {
        EXPECT_EQ(fn(src.data(), 16, 16, 0, nullptr, nullptr, 0, 2, 0), 3);
        struct Bad {
            bool nullSrc;
            uint32_t w, h, ss, ds;
        };
        for (const Bad& b : {Bad{true, 16, 16, 16, 32}, Bad{false, 0, 16, 16, 32}, Bad{false, 16, 0, 16, 32},
                             Bad{false, 16, 16, 15, 32}, Bad{false, 16, 16, 16, 31},
                             Bad{false, 0x80000000u, 16, 0, 0}}) {
            orvt::LogCapture log;
            EXPECT_EQ(fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.ss, gx.as<int16_t>(), nullptr, b.ds, 2, 0), 3);
            EXPECT_EQ(log.count("Assert failure", 2), 1u) << log.dump();
        }
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 32; ++x) ASSERT_EQ(gx.row(y)[x], 0x11);
    }
    orvt::LogCapture log;
    orvFilterSobel5x5u8s16(src.data(), 16, 16, 0, gx.as<int16_t>(), nullptr, 0, 2, 9);
    EXPECT_TRUE(log.has("orvFilterSobel5x5u8s16:src=", 1)) << log.dump();
    EXPECT_TRUE(log.has("orvFilterSobel5x5u8s16:borderValue=9", 1)) << log.dump();
}

}  // namespace
