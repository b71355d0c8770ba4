// Wavelets: the vector row kernels against the one-line kernels, every path
// of the entries against the C forms, hand-checked transforms, round trips,
// the transposed entries, thresholds, log texts, bad arguments and refused
// work memory.
#include "wavelet/wavelet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernels.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;
namespace wv = orv::wavelet;

const int16_t* s16(const uint8_t* p) { return reinterpret_cast<const int16_t*>(p); }
int16_t* s16(uint8_t* p) { return reinterpret_cast<int16_t*>(p); }

// ---- vector row kernels against the one-line kernels and the formulas ----

// [L | H] of n coefficients as the interleaved sequence L[0], H[0], L[1], ...
std::vector<int16_t> interleaved(const int16_t* c, uint32_t n, size_t before = 0, size_t after = 0) {
    std::vector<int16_t> d(before + n + after);
    const uint32_t L = wv::lows(n);
    for (uint32_t i = 0; i < n; ++i) d[before + i] = i & 1 ? c[L + i / 2] : c[i / 2];
    return d;
}

using StepFn = int32_t (*)(const int32_t* v);
struct StepCase {
    const char* name;
    wv::Step step;
    uint32_t rows;
    StepFn f;
    bool wrap;  // low 16 bits, else saturated
};
const std::vector<StepCase>& stepCases() {
    static const std::vector<StepCase> c = {
        {"HaarSum", wv::Step::HaarSum, 2, [](const int32_t* v) { return wv::haarSum(v[0], v[1]); }, false},
        {"HaarDiff", wv::Step::HaarDiff, 2, [](const int32_t* v) { return wv::haarDiff(v[0], v[1]); }, false},
        {"HaarLone", wv::Step::HaarLone, 1, [](const int32_t* v) { return wv::haarLone(v[0]); }, false},
        {"InverseLone", wv::Step::InverseLone, 1, [](const int32_t* v) { return wv::inverseLone(v[0]); }, false},
        {"Low53", wv::Step::Low53, 5, [](const int32_t* v) { return wv::low53(v[0], v[1], v[2], v[3], v[4]); }, true},
        {"High53", wv::Step::High53, 3, [](const int32_t* v) { return wv::high53(v[0], v[1], v[2]); }, true},
        {"Even53", wv::Step::Even53, 3, [](const int32_t* v) { return wv::even53(v[0], v[1], v[2]); }, true},
        {"Odd53", wv::Step::Odd53, 5, [](const int32_t* v) { return wv::odd53(v[0], v[1], v[2], v[3], v[4]); }, true},
    };
    return c;
}

std::vector<orvt::KernelEntry> kernelEntries() {
    using R = const uint8_t* const*;
    std::vector<orvt::KernelEntry> k = {
        {"haarRowForward u8",
         {1},
         2,
         [](R s, uint8_t* d, uint32_t w) { dwt_haar_uint8_randomwrite_asm(s16(d), s[0], w, 2); },
         [](R s, uint8_t* d, uint32_t w) { wv::haarRowForward(s[0], w, s16(d)); }},
        {"haarRowForward s16",
         {2},
         2,
         [](R s, uint8_t* d, uint32_t w) { dwt_haar_int16_randomwrite_asm(s16(d), s16(s[0]), w, 2, w); },
         [](R s, uint8_t* d, uint32_t w) { wv::haarRowForward(s16(s[0]), w, s16(d)); },
         1,
         1,
         2},
        {"haarRowInverse",
         {2},
         2,
         [](R s, uint8_t* d, uint32_t w) {
             wavelet_transform_inverse_1d_int16_haar_asm(s16(d), interleaved(s16(s[0]), w).data(), w, 4);
         },
         [](R s, uint8_t* d, uint32_t w) { wv::haarRowInverse(s16(s[0]), w, s16(d)); },
         1,
         1,
         2},
        {"row53Forward",
         {2},
         2,
         [](R s, uint8_t* d, uint32_t w) {
             const int16_t* x = s16(s[0]);
             const uint32_t L = wv::lows(w);
             auto at = [&](int64_t i) { return int32_t(x[wv::reflect(i, w)]); };
             const auto K = [](uint32_t k) { return int64_t(k); };
             for (uint32_t k = 0; k < L; ++k)
                 s16(d)[k] = wv::wrap16(
                     wv::low53(at(2 * K(k) - 2), at(2 * K(k) - 1), at(2 * K(k)), at(2 * K(k) + 1), at(2 * K(k) + 2)));
             for (uint32_t k = 0; k < w / 2; ++k)
                 s16(d)[L + k] = wv::wrap16(wv::high53(at(2 * k), at(2 * k + 1), at(2 * k + 2)));
         },
         [](R s, uint8_t* d, uint32_t w) {
             std::vector<int16_t> ext(w + 8);
             std::memcpy(ext.data() + 2, s[0], size_t(w) * 2);
             wv::extendRow53(ext.data(), w);
             wv::row53Forward(ext.data(), w, s16(d));
         },
         1,
         1,
         2},
        {"row53Inverse",
         {2},
         2,
         [](R s, uint8_t* d, uint32_t w) {
             std::vector<int16_t> buf = interleaved(s16(s[0]), w, 2, 2);
             wavelet_transform_inverse_1d_int16_asm(buf.data(), s16(d), w, 4, 0, 0);
         },
         [](R s, uint8_t* d, uint32_t w) {
             std::vector<int16_t> lo(w + 4), hi(w + 4);
             wv::splitRow53(s16(s[0]), w, lo.data(), hi.data());
             wv::row53Inverse(lo.data(), hi.data(), w, s16(d));
         },
         1,
         1,
         2},
    };
    for (const StepCase& c : stepCases()) {
        auto ref = [c](R s, uint8_t* d, uint32_t w) {
            for (uint32_t x = 0; x < w; ++x) {
                int32_t v[5];
                for (uint32_t r = 0; r < c.rows; ++r) v[r] = s16(s[r])[x];
                const int32_t y = c.f(v);
                s16(d)[x] = c.wrap ? wv::wrap16(y) : orv::satS16(y);
            }
        };
        auto impl = [c](R s, uint8_t* d, uint32_t w) {
            wv::columnStep(c.step, reinterpret_cast<const int16_t* const*>(s), w, s16(d));
        };
        k.push_back({std::string("columnStep ") + c.name, std::vector<uint32_t>(c.rows, 2), 2, ref, impl, 1, 1, 2});
        if (c.wrap || c.step == wv::Step::HaarLone) continue;
        auto ref8 = [c](R s, uint8_t* d, uint32_t w) {
            for (uint32_t x = 0; x < w; ++x) {
                int32_t v[2];
                for (uint32_t r = 0; r < c.rows; ++r) v[r] = s16(s[r])[x];
                d[x] = orv::satU8(c.f(v));
            }
        };
        auto impl8 = [c](R s, uint8_t* d, uint32_t w) {
            wv::columnStepu8(c.step, reinterpret_cast<const int16_t* const*>(s), w, d);
        };
        k.push_back({std::string("columnStepu8 ") + c.name, std::vector<uint32_t>(c.rows, 2), 1, ref8, impl8, 1, 1, 2});
    }
    return k;
}

const orvt::KernelRegistrar kKernels = [] {
    for (const orvt::KernelEntry& s : kernelEntries()) orvt::registerKernels({s});
    return orvt::KernelRegistrar({});
}();

// The 5/3 one-line kernels: the forward pairs of a row with its extension
// as the vector row kernel gives them; the inverse in two parts that hold
// each other's neighbour pairs as the whole row; the interleave.
TEST(WaveletKernels, LeGallLinesAndNeighbours) {
    Rng rng(9);
    for (uint32_t n : {8u, 16u, 40u, 256u}) {
        std::vector<int16_t> ext(n + 8), low(n), high(n), row(n);
        for (uint32_t i = 0; i < n; ++i) ext[2 + i] = int16_t(rng.u32());
        wv::extendRow53(ext.data(), n);
        wv::row53Forward(ext.data(), n, row.data());
        // L[k] and H[k] 4 bytes apart: every other element.
        std::vector<int16_t> lo2(n), hi2(n);
        dwt_53tab_int16_randomwrite_asm(ext.data(), lo2.data(), hi2.data(), n, 4);
        for (uint32_t k = 0; k < n / 2; ++k) {
            ASSERT_EQ(lo2[2 * k], row[k]) << n << " " << k;
            ASSERT_EQ(hi2[2 * k], row[n / 2 + k]) << n << " " << k;
        }
        // The inverse of the whole interleaved row, and of its halves.
        const std::vector<int16_t> d = interleaved(row.data(), n, 2, 2);
        std::vector<int16_t> whole(n), parts(n), buf = d;
        wavelet_transform_inverse_1d_int16_asm(buf.data(), whole.data(), n, 4, 0, 0);
        const uint32_t half = n / 2;  // even: the second part starts at an even sample
        std::vector<int16_t> first(d.begin(), d.begin() + 2 + half + 2 + 2);
        wavelet_transform_inverse_1d_int16_asm(first.data(), parts.data(), half + 2, 4, 0, 2);
        std::vector<int16_t> second(d.begin() + half, d.end());  // from the preceding pair on
        wavelet_transform_inverse_1d_int16_asm(second.data(), parts.data() + half, n - half + 2, 4, 2, 0);
        EXPECT_EQ(parts, whole) << n;
    }
    const int16_t a[5] = {1, 2, 3, 4, 5}, b[5] = {-1, -2, -3, -4, -5};
    int16_t out[11] = {};
    interleaves16_asm(a, b, 5, out + 1);  // any alignment
    EXPECT_EQ(std::vector<int16_t>(out, out + 11), (std::vector<int16_t>{0, 1, -1, 2, -2, 3, -3, 4, -4, 5, -5}));
    interleaves16_asm_dstalgn(a, b, 5, out);
    EXPECT_EQ(std::vector<int16_t>(out, out + 10), (std::vector<int16_t>{1, -1, 2, -2, 3, -3, 4, -4, 5, -5}));
}

// ---- the entries and their references ----

using Fn = std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)>;

template <class TS, class TD>
Fn fn(void (*f)(const TS*, uint32_t, uint32_t, uint32_t, TD*, uint32_t)) {
    return [f](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
        f(reinterpret_cast<const TS*>(s), w, h, ss, reinterpret_cast<TD*>(d), ds);
    };
}

// The forward 5/3 of the subband layout has no C form of its own: the C
// driver's subband pass.
void dwt53C(const int16_t* src, uint32_t w, uint32_t h, uint32_t ss, int16_t* dst, uint32_t ds) {
    wv::twoPassC("dwt53C", wv::Filter::LeGall53, false, nullptr, src, w, h, ss, nullptr, dst, ds, true);
}

struct Entry {
    const char* name;
    uint32_t inBytes, outBytes;
    Fn entry, ref;
    int32_t lo, hi;       // range of the random input elements
    uint32_t poolFrom;    // rows from which the pool runs
    uint32_t strideUnit;  // source strides keep this multiple
};

const std::vector<Entry>& entries() {
    static const std::vector<Entry> e = {
        {"orvDWTHaaru8", 1, 2, fn(orvDWTHaaru8), fn(orvDWTHaaru8C), 0, 255, 160, 1},
        // Coefficients whose Haar sums fit int16: there the saturating vector
        // path and the wrapping C form agree.
        {"orvIDWTHaars16", 2, 1, fn(orvIDWTHaars16), fn(orvIDWTHaars16C), -16000, 16000, 160, 2},
        {"orvDWT53Tabs16", 2, 2, fn(orvDWT53Tabs16), fn(dwt53C), -32768, 32767, 161, 8},
        {"orvIDWT53Tabs16", 2, 2, fn(orvIDWT53Tabs16), fn(orvIDWT53Tabs16C), -32768, 32767, 160, 2},
    };
    return e;
}

void fillRange(GuardedImage& img, uint32_t w, uint32_t elem, int32_t lo, int32_t hi, Rng& rng) {
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int32_t v = int32_t(rng.range(lo, hi));
            if (elem == 1)
                img.row(y)[x] = uint8_t(v);
            else
                std::memcpy(img.row(y) + 2 * x, &v, 2);
        }
}

struct Geometry {
    uint32_t w, h, srcStride, dstStride, srcOff, dstOff;
};

Geometry randomGeometry(Rng& rng, const Entry& e) {
    static const uint32_t heights[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 31, 158, 159, 160, 161, 162, 163, 320, 321};
    Geometry g{};
    g.w = rng.range(0, 2) ? uint32_t(rng.range(1, 300)) : uint32_t(128 * rng.range(1, 3) + rng.range(-3, 3));
    g.h = rng.range(0, 3) ? heights[rng.range(0, std::size(heights) - 1)] : uint32_t(rng.range(1, 330));
    const uint32_t u = e.strideUnit;
    g.srcStride = (orvt::randomStride(rng, g.w * e.inBytes, e.inBytes) + u - 1) / u * u;
    g.dstStride = orvt::randomStride(rng, g.w * e.outBytes, e.outBytes);
    g.srcOff = orvt::randomOffset(rng, e.inBytes);
    g.dstOff = orvt::randomOffset(rng, e.outBytes);
    return g;
}

HWY_BEFORE_TEST(WaveletPaths);

// Every entry on every pool path and target equals its C form bit for bit
// and writes nothing outside its rows.
TEST_P(WaveletPaths, EveryPathEqualsTheCForm) {
    Rng rng(2111);
    for (const Entry& e : entries())
        for (int i = 0; i < 10; ++i) {
            const Geometry g = randomGeometry(rng, e);
            GuardedImage src(g.w * e.inBytes, g.h, g.srcStride, g.srcOff);
            fillRange(src, g.w, e.inBytes, e.lo, e.hi, rng);
            GuardedImage want(g.w * e.outBytes, g.h, g.dstStride, g.dstOff);
            e.ref(src.data(), g.w, g.h, g.srcStride, want.data(), g.dstStride);
            // Every standard path (1..16 workers, and the reservation's variants,
            // which these transforms do not use) and a refused submission, whose
            // rows the caller computes; not the refused heap.
            for (const orvt::FailurePath& p : orvt::pathsWithFailures(orvt::kEveryPath - orvt::kScratchRefused)) {
                platform_reset();
                p.apply();
                GuardedImage got(g.w * e.outBytes, g.h, g.dstStride, g.dstOff);
                e.entry(src.data(), g.w, g.h, g.srcStride, got.data(), g.dstStride);
                const auto ctx = ::testing::Message()
                                 << e.name << " " << p.name << " w=" << g.w << " h=" << g.h << " ss=" << g.srcStride
                                 << " ds=" << g.dstStride << " off=" << g.srcOff << "/" << g.dstOff;
                ASSERT_TRUE(orvt::sameRows(want, got, e.outBytes)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
                ASSERT_TRUE(orvt::intact(src)) << ctx;
                // One worker: its bands on the caller's thread.
                EXPECT_EQ(orvt::counts().submits > 0, g.h >= e.poolFrom && p.path.workers > 1) << ctx;
            }
        }
}

// ---- hand-checked transforms ----

class Wavelet : public orvt::PlatformTest {};

TEST_F(Wavelet, HaarOfSmallImages) {
    // 1x1 of 100: the lone-sample rule in both passes, 141 and then 199.
    uint8_t one = 100;
    int16_t out = 0;
    orvDWTHaaru8(&one, 1, 1, 0, &out, 0);
    EXPECT_EQ(out, 199);
    // 4x4 of 100: 199 in the low-low block, 0 elsewhere.
    uint8_t flat[16];
    std::memset(flat, 100, sizeof flat);
    int16_t c[16];
    for (auto f : {orvDWTHaaru8, orvDWTHaaru8C}) {
        std::memset(c, 0x55, sizeof c);
        f(flat, 4, 4, 0, c, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(c[4 * y + x], x < 2 && y < 2 ? 199 : 0) << x << "," << y;
    }
    // 2x2 {10, 20; 30, 50}: rows give (21, -7) and (57, -14), then columns
    // (55, -15; -25, 5).
    const uint8_t img[4] = {10, 20, 30, 50};
    orvDWTHaaru8(img, 2, 2, 0, c, 0);
    EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{55, -15, -25, 5}));
    // The row 10, 20, 30, 40, 50 along x: 21, 49, 71 (the lone 50), -7, -7.
    const uint8_t row[5] = {10, 20, 30, 40, 50};
    dwt_haar_uint8_randomwrite_asm(c, row, 5, 2);
    EXPECT_EQ(std::vector<int16_t>(c, c + 5), (std::vector<int16_t>{21, 49, 71, -7, -7}));
    wv::haarRowForward(row, 5, c);
    EXPECT_EQ(std::vector<int16_t>(c, c + 5), (std::vector<int16_t>{21, 49, 71, -7, -7}));
}

TEST_F(Wavelet, LeGallOfSmallImages) {
    // A ramp 0, 10, ..., 70 along x. L[0] = (5793 * 20 - 2896 * 40 + 8192) >> 14
    // = 0 (x[-1] = 10, x[-2] = 20); inside, L = (23172 x[2k] + 8192) >> 14 =
    // 28, 57, and at the end (x[8] = x[6] = 60) (17378 * 60 + 5793 * 120 -
    // 2896 * 100 + 8192) >> 14 = 88. The high-pass of a straight line is 0
    // except at the end: (23170 * 70 - 11585 * 120 + 16384) >> 15 = 7. The
    // image has one row: along y each value v becomes (23172 v + 8192) >> 14.
    int16_t ramp[8], c[8];
    for (int i = 0; i < 8; ++i) ramp[i] = int16_t(10 * i);
    orvDWT53Tabs16(ramp, 8, 1, 16, c, 0);
    const int16_t alongX[8] = {0, 28, 57, 88, 0, 0, 0, 7};
    const int16_t want[8] = {0, 40, 81, 124, 0, 0, 0, 10};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], want[i]) << i;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], (23172 * alongX[i] + 8192) >> 14) << i;

    // A constant 100: 141 along x, 199 in the low-low band, 0 elsewhere.
    int16_t flat[64], out[64];
    for (int16_t& v : flat) v = 100;
    orvDWT53Tabs16(flat, 8, 8, 0, out, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out[8 * y + x], x < 4 && y < 4 ? 199 : 0) << x << "," << y;

    // An impulse of 64 at (2, 2). Row 2 along x: L = -23 (the impulse
    // reflected to x[-2]), 68 (17378 * 64), -11, 0; H = -23, -23, 0, 0. Column
    // 1 (68 in row 2) along y: L = -24, 72, -12, 0; H = -24, -24, 0, 0. Column
    // 0 (-23): L[0] = (2896 * 46 + 8192) >> 14 = 8.
    int16_t imp[64] = {};
    imp[8 * 2 + 2] = 64;
    orvDWT53Tabs16(imp, 8, 8, 0, out, 0);
    const int16_t col1[8] = {-24, 72, -12, 0, -24, -24, 0, 0};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(out[8 * y + 1], col1[y]) << y;
    EXPECT_EQ(out[0], 8);
}

TEST_F(Wavelet, LeGallInverseOfAOneValueSequence) {
    // A single low value: x = (23170 L + 16384) >> 15; a one-pixel image
    // comes back through both passes.
    const int16_t one = 100;
    int16_t fwd = 0, back = 0;
    orvDWT53Tabs16(&one, 1, 1, 8, &fwd, 0);
    EXPECT_EQ(fwd, 199);  // 141 along x, then 199
    orvIDWT53Tabs16(&fwd, 1, 1, 0, &back, 0);
    EXPECT_EQ(back, 100);
    orvIDWT53Tabs16C(&fwd, 1, 1, 0, &back, 0);
    EXPECT_EQ(back, 100);
}

// ---- round trips ----

// The inverse of the forward transform restores every image up to the
// rounding of its four passes: most pixels exactly, none by more than 2
// (Haar) or 3 (5/3); odd sizes (the lone last row and column) and single
// rows or columns included.
TEST_F(Wavelet, RoundTripsRestoreTheImage) {
    Rng rng(53);
    const uint32_t sizes[][2] = {{1, 1},   {1, 7},   {7, 1},   {2, 2},     {3, 3},     {2, 5},
                                 {16, 16}, {17, 33}, {64, 31}, {129, 160}, {255, 161}, {300, 321}};
    for (const auto& s : sizes) {
        const uint32_t w = s[0], h = s[1];
        std::vector<uint8_t> img(size_t(w) * h);
        rng.fill(img.data(), img.size());
        std::vector<int16_t> coef(img.size()), img16(img.begin(), img.end()), back16(img.size());
        std::vector<uint8_t> back(img.size());
        orvDWTHaaru8(img.data(), w, h, 0, coef.data(), 0);
        orvIDWTHaars16(coef.data(), w, h, 0, back.data(), 0);
        // Largest error and pixels off, per transform.
        int haarErr = 0, legallErr = 0;
        size_t haarOff = 0, legallOff = 0;
        for (size_t i = 0; i < img.size(); ++i) {
            haarErr = std::max(haarErr, std::abs(int(back[i]) - img[i]));
            haarOff += back[i] != img[i];
        }
        // (the forward 5/3 wants a source stride that is a multiple of 8)
        const uint32_t ps = (2 * w + 7) / 8 * 8;
        std::vector<int16_t> padded(size_t(ps / 2) * h);
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(img16.data() + size_t(y) * w, w, padded.data() + size_t(y) * ps / 2);
        orvDWT53Tabs16(padded.data(), w, h, ps, coef.data(), 0);
        orvIDWT53Tabs16(coef.data(), w, h, 0, back16.data(), 0);
        for (size_t i = 0; i < img.size(); ++i) {
            legallErr = std::max(legallErr, std::abs(back16[i] - img16[i]));
            legallOff += back16[i] != img16[i];
        }
        EXPECT_LE(haarErr, 2) << w << "x" << h;
        EXPECT_LE(legallErr, 3) << w << "x" << h;
        if (img.size() >= 256) {
            EXPECT_LE(haarOff, img.size() / 2) << w << "x" << h;
            EXPECT_LE(legallOff, img.size() / 2) << w << "x" << h;
        }
    }
}

// ---- the transposed entries ----

std::vector<int16_t> transposed(const std::vector<int16_t>& a, uint32_t w, uint32_t h) {
    std::vector<int16_t> t(a.size());
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) t[size_t(x) * h + y] = a[size_t(y) * w + x];
    return t;
}

TEST_F(Wavelet, TransposedFormsHoldTheSubbandsTransposed) {
    Rng rng(213);
    for (const auto& s : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {5, 3}, {8, 8}, {33, 17}, {100, 50}}) {
        const uint32_t w = s.first, h = s.second;
        std::vector<uint8_t> img(size_t(w) * h);
        rng.fill(img.data(), img.size());
        std::vector<int16_t> img16(img.begin(), img.end());
        std::vector<int16_t> sub(img.size()), t1(img.size()), t2(img.size());
        orvDWTHaaru8(img.data(), w, h, 0, sub.data(), 0);
        orvDWTHaarTransposeu8(img.data(), w, h, 0, t1.data(), 0);
        orvDWTHarrTransposeu8(img.data(), w, h, 0, t2.data(), 0);
        EXPECT_EQ(t1, transposed(sub, w, h)) << w << "x" << h;
        EXPECT_EQ(t2, t1);
        const uint32_t ps = (2 * w + 7) / 8 * 8;
        std::vector<int16_t> padded(size_t(ps / 2) * h);
        for (uint32_t y = 0; y < h; ++y)
            std::copy_n(img16.data() + size_t(y) * w, w, padded.data() + size_t(y) * ps / 2);
        orvDWT53Tabs16(padded.data(), w, h, ps, sub.data(), 0);
        orvDWT53TabTransposes16(img16.data(), w, h, 0, t1.data(), 0);
        EXPECT_EQ(t1, transposed(sub, w, h)) << w << "x" << h;

        // The inverses take the transposed array (h columns, w rows) back.
        std::vector<uint8_t> back(img.size()), back2(img.size());
        std::vector<int16_t> back16(img.size());
        orvDWTHaarTransposeu8(img.data(), w, h, 0, t1.data(), 0);
        orvIDWTHaarTransposes16(t1.data(), h, w, 0, back.data(), 0);
        orvIDWTHarrTransposes16(t1.data(), h, w, 0, back2.data(), 0);
        EXPECT_EQ(back, back2);
        orvDWT53TabTransposes16(img16.data(), w, h, 0, t1.data(), 0);
        orvIDWT53TabTransposes16(t1.data(), h, w, 0, back16.data(), 0);
        for (size_t i = 0; i < img.size(); ++i) {
            ASSERT_LE(std::abs(int(back[i]) - img[i]), 2) << w << "x" << h << " at " << i;
            ASSERT_LE(std::abs(back16[i] - img16[i]), 3) << w << "x" << h << " at " << i;
        }
    }
}

TEST_F(Wavelet, TransposedEntriesTraceTheDefaultedStrides) {
    std::vector<uint8_t> img(100 * 50, 7);
    std::vector<int16_t> t(100 * 50);
    orvt::LogCapture log;
    orvDWTHaarTransposeu8(img.data(), 100, 50, 0, t.data(), 0);
    orvDWTHarrTransposeu8(img.data(), 100, 50, 0, t.data(), 0);
    for (const char* name : {"orvDWTHaarTransposeu8", "orvDWTHarrTransposeu8"}) {
        char want[256];
        std::snprintf(want, sizeof want, "%s:src=%p, srcWidth=100, srcHeight=50, srcStride=100, dst=%p, dstStride=100",
                      name, (void*)img.data(), (void*)t.data());
        EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
    }
    EXPECT_STREQ(log.records()[0].file, "wrappers.cpp");
    log.clear();
    std::vector<uint8_t> out(100 * 50);
    orvIDWTHaarTransposes16(t.data(), 50, 100, 0, out.data(), 0);
    char want[256];
    std::snprintf(want, sizeof want,
                  "orvIDWTHaarTransposes16:src=%p, srcWidth=50, srcHeight=100, srcStride=100, dst=%p, dstStride=100",
                  (void*)t.data(), (void*)out.data());
    EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
}

// ---- thresholds, traces, checks, refusals ----

TEST_F(Wavelet, PoolFromTheThreshold) {
    for (const Entry& e : entries())
        for (uint32_t h : {e.poolFrom - 1, e.poolFrom}) {
            platform_reset();
            const uint32_t w = 16;
            std::vector<uint8_t> src(size_t(w) * h * 2), dst(size_t(w) * h * 2);
            e.entry(src.data(), w, h, 0, dst.data(), 0);
            EXPECT_EQ(orvt::counts().submits, h < e.poolFrom ? 0u : 4u) << e.name << " h=" << h;
            EXPECT_EQ(orvt::counts().prepares, 0u) << e.name;  // no vector unit is reserved
        }
}

TEST_F(Wavelet, EntryTraceShowsArgumentsAsPassed) {
    for (const Entry& e : entries()) {
        int16_t src[64] = {}, dst[64];
        orvt::LogCapture log;
        e.entry(reinterpret_cast<uint8_t*>(src), 2, 3, 0, reinterpret_cast<uint8_t*>(dst), 0);
        char want[256];
        std::snprintf(want, sizeof want, "%s:src=%p, srcWidth=2, srcHeight=3, srcStride=0, dst=%p, dstStride=0", e.name,
                      (void*)src, (void*)dst);
        EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
        EXPECT_STREQ(log.records()[0].file, "orvikIppTransformZ.cpp");
    }
}

TEST_F(Wavelet, LeGallForwardSourceStrideIsAMultipleOfEight) {
    std::vector<int16_t> src(10 * 8, 3), dst(10 * 8, 0x5A5A);
    orvt::LogCapture log;
    orvDWT53Tabs16(src.data(), 10, 4, 20, dst.data(), 0);  // the packed stride, 20 bytes
    EXPECT_EQ(log.count("in: orvDWT53Tabs16", 2), 1u) << log.dump();
    EXPECT_EQ(dst[0], 0x5A5A);
    orvDWT53Tabs16(src.data(), 10, 4, 24, dst.data(), 0);
    EXPECT_EQ(log.count("in: orvDWT53Tabs16", 2), 1u);
    EXPECT_NE(dst[0], 0x5A5A);
}

struct BadCall {
    const char* label;
    uint32_t w, h, srcStride, dstStride;  // strides in elements
    bool nullSrc, nullDst;
};

class WaveletBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

// Assertion reports naming exactly `name`.
size_t reports(const orvt::LogCapture& log, const std::string& name) {
    size_t n = 0;
    for (const auto& r : log.records()) {
        const std::string t = r.text, tail = "in: " + name;
        n += r.level == 2 && t.size() >= tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
    }
    return n;
}

struct AnyForm {
    const char* name;
    uint32_t inBytes, outBytes;
    Fn fn;
    bool transposed;
    const char* body = nullptr;  // the C form a transposed entry runs, which reports its own work memory
};
const std::vector<AnyForm>& allForms() {
    static const std::vector<AnyForm> f = {
        {"orvDWTHaaru8", 1, 2, fn(orvDWTHaaru8), false},
        {"orvIDWTHaars16", 2, 1, fn(orvIDWTHaars16), false},
        {"orvDWT53Tabs16", 2, 2, fn(orvDWT53Tabs16), false},
        {"orvIDWT53Tabs16", 2, 2, fn(orvIDWT53Tabs16), false},
        {"orvDWTHaaru8C", 1, 2, fn(orvDWTHaaru8C), false},
        {"orvIDWTHaars16C", 2, 1, fn(orvIDWTHaars16C), false},
        {"orvIDWT53Tabs16C", 2, 2, fn(orvIDWT53Tabs16C), false},
        {"orvDWTHaarTransposeu8", 1, 2, fn(orvDWTHaarTransposeu8), true, "orvDWTHaarTransposeu8C"},
        {"orvDWTHarrTransposeu8", 1, 2, fn(orvDWTHarrTransposeu8), true, "orvDWTHaarTransposeu8C"},
        {"orvIDWTHaarTransposes16", 2, 1, fn(orvIDWTHaarTransposes16), true, "orvIDWTHaarTransposes16C"},
        {"orvIDWTHarrTransposes16", 2, 1, fn(orvIDWTHarrTransposes16), true, "orvIDWTHaarTransposes16C"},
        {"orvDWT53TabTransposes16", 2, 2, fn(orvDWT53TabTransposes16), true, "orvDWT53TabTransposes16C"},
        {"orvIDWT53TabTransposes16", 2, 2, fn(orvIDWT53TabTransposes16), true, "orvIDWT53TabTransposes16C"},
        {"orvDWTHaarTransposeu8C", 1, 2, fn(orvDWTHaarTransposeu8C), true},
        {"orvDWT53TabTransposes16C", 2, 2, fn(orvDWT53TabTransposes16C), true},
        {"orvIDWTHaarTransposes16C", 2, 1, fn(orvIDWTHaarTransposes16C), true},
        {"orvIDWT53TabTransposes16C", 2, 2, fn(orvIDWT53TabTransposes16C), true},
    };
    return f;
}

TEST_P(WaveletBadArguments, OneReportNothingWritten) {
    const BadCall& b = GetParam();
    for (const AnyForm& c : allForms()) {
        GuardedImage src(64 * 2, 64), dst(64 * 2, 64);
        dst.fill(0x5A);
        orvt::LogCapture log;
        // A transposed destination row holds srcHeight elements.
        const uint32_t ss = b.srcStride * c.inBytes, ds = b.dstStride * c.outBytes;
        c.fn(b.nullSrc ? nullptr : src.data(), c.transposed ? b.h : b.w, c.transposed ? b.w : b.h, ss,
             b.nullDst ? nullptr : dst.data(), ds);
        EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << c.name << "\n" << log.dump();
        // (A size that only its work memory cannot hold is the C form's to report.)
        EXPECT_EQ(reports(log, c.name) + (c.body ? reports(log, c.body) : 0), 1u) << c.name << "\n" << log.dump();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 128; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A) << c.name << " " << x << "," << y;
        EXPECT_EQ(orvt::counts().submits, 0u) << c.name;
    }
}

// Sizes (w, h) as the subband forms see them; the transposed forms get them
// swapped, so that the short stride is the same row.
INSTANTIATE_TEST_SUITE_P(All, WaveletBadArguments,
                         ::testing::Values(BadCall{"ShortDstStride", 40, 48, 0, 39, false, false},
                                           BadCall{"ShortSrcStride", 40, 48, 36, 0, false, false},
                                           BadCall{"ZeroHeight", 40, 0, 0, 0, false, false},
                                           BadCall{"ZeroWidth", 0, 48, 0, 0, false, false},
                                           BadCall{"NullSrc", 40, 48, 0, 0, true, false},
                                           BadCall{"NullDst", 40, 48, 0, 0, false, true},
                                           BadCall{"HugeWidth", 0x80000001u, 2, 0, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// A refused work buffer: one report naming the function, nothing written; on
// the caller's thread and on the pool. (The buffers hold w x h elements in
// either orientation.)
TEST_F(Wavelet, RefusedWorkMemoryWritesNothing) {
    for (const AnyForm& c : allForms())
        for (uint32_t h : {8u, 200u}) {
            const uint32_t w = 24;
            GuardedImage src(w * c.inBytes, h), dst(w * c.outBytes, h);
            dst.fill(0x5A);
            platform_reset();
            platform_heap_refuse_all(1);
            orvt::LogCapture log;
            c.fn(src.data(), w, h, 0, dst.data(), 0);
            platform_heap_refuse_all(0);
            EXPECT_EQ(reports(log, c.body ? c.body : c.name), 1u) << c.name << " h=" << h << "\n" << log.dump();
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w * c.outBytes; ++x)
                    ASSERT_EQ(dst.row(y)[x], 0x5A) << c.name << " h=" << h << " " << x << "," << y;
        }
}

// Rows that do not fit 32 bits: a width whose int16 rows wrap, at zero
// strides, the strides a 32-bit caller computes and the largest ones; for
// the transposed forms also a height whose destination rows wrap (heights
// near 2^31 and 2^32). Every form reports once, reads and writes nothing
// and runs no job.
TEST_F(Wavelet, HostileWidthsAreRefused) {
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage), dst(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    for (const AnyForm& c : allForms())
        for (const uint32_t big : {0x40000001u, 0x55555556u, 0x7FFFFFFFu, 0x80000001u, 0xFFFFFFFFu})
            for (const bool wide : {true, false}) {
                if (!wide && !c.transposed) continue;  // tall narrow images are real calls
                const uint32_t w = wide ? big : 4, h = wide ? 4 : big;
                const uint64_t srcRow = uint64_t(w) * c.inBytes;
                const uint64_t dstRow = uint64_t(c.transposed ? h : w) * c.outBytes;
                if (srcRow <= UINT32_MAX && dstRow <= UINT32_MAX) continue;  // rows that fit
                for (const uint32_t given : {0u, 1u, 2u}) {
                    const uint32_t ss = given == 0 ? 0 : given == 1 ? uint32_t(srcRow) : 0xFFFFFFF0u;
                    const uint32_t ds = given == 0 ? 0 : given == 1 ? uint32_t(dstRow) : 0xFFFFFFF0u;
                    orvt::LogCapture log;
                    c.fn(src.data(), w, h, ss, dst.data(), ds);
                    EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u)
                        << c.name << " w=" << w << " h=" << h << " given=" << given << "\n" << log.dump();
                    EXPECT_EQ(reports(log, c.name) + (c.body ? reports(log, c.body) : 0), 1u) << c.name << log.dump();
                }
            }
    for (const orvt::EdgePlane* e : {&src, &dst})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(e->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using HostileEntry = orvt::hostile::Entry;

template <class S, class D>
using WaveletFn = void (*)(const S*, uint32_t, uint32_t, uint32_t, D*, uint32_t);

// Subband forms: w x h in and out; transposed forms: h rows of w out of the
// forward ones and w rows of h out of the inverse ones.
template <class S, class D>
HostileEntry waveletEntry(const char* name, WaveletFn<S, D> f, uint32_t w, uint32_t h, bool transposedOut) {
    const uint32_t outRow = transposedOut ? h : w, outRows = transposedOut ? w : h;
    return HostileEntry{name,
                 {{w * uint32_t(sizeof(S)), h, 0, false}, {outRow * uint32_t(sizeof(D)), outRows, 1, true}},
                 [=](uint8_t* const* p, const uint32_t* s) {
                     f(reinterpret_cast<const S*>(p[0]), w, h, s[0], reinterpret_cast<D*>(p[1]), s[1]);
                     return -1;
                 }};
}

std::vector<HostileEntry> waveletEntries(uint32_t w, uint32_t h) {
    return {waveletEntry("orvDWTHaaru8", orvDWTHaaru8, w, h, false),
            waveletEntry("orvIDWTHaars16", orvIDWTHaars16, w, h, false),
            waveletEntry("orvDWT53Tabs16", orvDWT53Tabs16, w, h, false),
            waveletEntry("orvIDWT53Tabs16", orvIDWT53Tabs16, w, h, false),
            waveletEntry("orvDWTHaarTransposeu8", orvDWTHaarTransposeu8, w, h, true),
            waveletEntry("orvDWTHarrTransposeu8", orvDWTHarrTransposeu8, w, h, true),
            waveletEntry("orvIDWTHaarTransposes16", orvIDWTHaarTransposes16, w, h, true),
            waveletEntry("orvIDWTHarrTransposes16", orvIDWTHarrTransposes16, w, h, true),
            waveletEntry("orvDWT53TabTransposes16", orvDWT53TabTransposes16, w, h, true),
            waveletEntry("orvIDWT53TabTransposes16", orvIDWT53TabTransposes16, w, h, true)};
}

}  // namespace

TEST(WaveletHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t h : {20u, 170u}) orvt::hostile::expectStrideBelowRowRefused(waveletEntries(32, h));
}

TEST(WaveletHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t h : {20u, 170u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(waveletEntries(32, h));
}
