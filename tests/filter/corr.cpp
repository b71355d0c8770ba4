// Correlation and convolution: every entry against an independent direct
// sum of its definition (and its C form against the same), on every
// platform path and Highway target, with guard bytes around every output,
// the frames a filter leaves untouched, the statuses and bad arguments; the
// exported kernels against the definitions of their contracts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "filter/corr/corr.h"
#include "hostile.h"
#include "orvik/filter/corr.h"
#include "orvt.h"
#include "path_support.h"
#include "separable_ref.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the definitions ----

int64_t shiftRef(int64_t sum, int shift) {
    if (shift > 0) return (sum + (int64_t(1) << (shift - 1))) >> shift;
    return sum * (int64_t(1) << -shift);
}
template <class T>
int64_t satRef(int64_t v) {
    return sizeof(T) == 1 ? std::clamp<int64_t>(v, 0, 255) : std::clamp<int64_t>(v, -32768, 32767);
}
template <class T>
int64_t at(const GuardedImage& img, int64_t x, int64_t y) {
    T v;
    std::memcpy(&v, img.row(uint32_t(y)) + size_t(x) * sizeof(T), sizeof v);
    return int64_t(v);
}
template <class T>
void put(GuardedImage& img, uint32_t x, uint32_t y, T v) {
    std::memcpy(img.row(y) + size_t(x) * sizeof(T), &v, sizeof v);
}

// A copy to compare the untouched pixels with.
GuardedImage copyOf(const GuardedImage& img) {
    GuardedImage c(img.rowBytes(), img.height(), img.stride());
    c.copyRowsFrom(img);
    return c;
}

// Expected image of element T: `want` where set, the old value elsewhere.
template <class T>
::testing::AssertionResult sameAs(const std::vector<int64_t>& want, const GuardedImage& got, const GuardedImage& before,
                                  uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t i = want[size_t(y) * w + x];
            const int64_t e = i == sepref::kUnwritten ? at<T>(before, x, y) : i;
            const int64_t g = at<T>(got, x, y);
            if (e != g) return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << e << " got " << g;
        }
    return orvt::intact(got);
}

template <class T>
std::vector<int64_t> corrNxNRef(const std::vector<int8_t>& k, uint32_t n, int shift, const GuardedImage& src, uint32_t w,
                                uint32_t h) {
    std::vector<int64_t> out(size_t(w) * h, sepref::kUnwritten);
    const uint32_t r = n / 2;
    for (uint32_t y = r; y + r < h; ++y)
        for (uint32_t x = r; x + r < w; ++x) {
            int64_t s = 0;
            for (uint32_t i = 0; i < n; ++i)
                for (uint32_t j = 0; j < n; ++j) s += k[i * n + j] * at<uint8_t>(src, x - r + j, y - r + i);
            out[size_t(y) * w + x] = satRef<T>(shiftRef(s, shift));
        }
    return out;
}

template <class T>
std::vector<int64_t> convolveRef(const std::vector<int16_t>& k, uint32_t m, uint32_t n, int shift, const GuardedImage& src,
                                 uint32_t w, uint32_t h, int bt, uint32_t bv) {
    std::vector<int64_t> out(size_t(w) * h);
    const int64_t hm = m / 2, hn = n / 2;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int64_t r = 0; r < n; ++r)
                for (int64_t c = 0; c < m; ++c) {
                    int64_t yy = y + (n - 1 - hn) - r, xx = x + (m - 1 - hm) - c;
                    int64_t p;
                    if (yy >= 0 && yy < h && xx >= 0 && xx < w) p = at<uint8_t>(src, xx, yy);
                    else if (bt == 2) p = at<uint8_t>(src, std::clamp<int64_t>(xx, 0, w - 1), std::clamp<int64_t>(yy, 0, h - 1));
                    else p = bt == 1 ? (bv & 0xFF) : 0;
                    s += k[r * m + c] * p;
                }
            out[size_t(y) * w + x] = satRef<T>(shiftRef(s, shift));
        }
    return out;
}

int64_t r15(int64_t s) { return int16_t(uint16_t(uint64_t((s + 16384) >> 15))); }

// Column pass then row pass of the separable 16-bit correlation.
void corrSepRef(const std::vector<int16_t>& k, const GuardedImage& src, uint32_t w, uint32_t h, std::vector<int64_t>& tmp,
                std::vector<int64_t>& out) {
    const int64_t n = k.size(), r = n / 2;
    tmp.assign(size_t(w) * h, 0);
    out.assign(size_t(w) * h, 0);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int64_t j = 0; j < n; ++j)
                if (y - r + j >= 0 && y - r + j < h) s += k[j] * at<int16_t>(src, x, y - r + j);
            tmp[size_t(y) * w + x] = r15(s);
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int64_t j = 0; j < n; ++j)
                if (x - r + j >= 0 && x - r + j < w) s += k[j] * tmp[size_t(y) * w + x - r + j];
            out[size_t(y) * w + x] = r15(s);
        }
}

std::vector<int8_t> randomS8(Rng& rng, size_t n) {
    std::vector<int8_t> k(n);
    for (auto& t : k) t = int8_t(rng.range(0, 5) == 0 ? (rng.range(0, 1) ? 127 : -128) : rng.range(-20, 20));
    return k;
}

uint32_t strideFor(Rng& rng, uint32_t rowBytes, uint32_t unit) { return orvt::randomStride(rng, rowBytes, unit); }

// ---- NxN correlation ----

template <class T>
orvStatus corrEntry(const std::vector<int8_t>& k, uint32_t n, int shift, const GuardedImage& s, uint32_t w, uint32_t h,
                    GuardedImage& d) {
    if constexpr (sizeof(T) == 1)
        return orvFilterCorrNxNu8(k.data(), n, uint32_t(shift), s.data(), w, h, s.stride(), d.data(), d.stride());
    else
        return orvFilterCorrNxNu8s16(k.data(), n, uint32_t(shift), s.data(), w, h, s.stride(), d.as<int16_t>(),
                                     d.stride());
}

// Kernels of random taps, or with tapLimit of taps within +-tapLimit (small
// kernels, whose sums the vector path keeps in 16-bit lanes).
template <class T>
void corrNxNSweep(uint64_t seed, int tapLimit = 0) {
    Rng rng(seed);
    for (int iter = 0; iter < 40; ++iter) {
        const uint32_t n = uint32_t(rng.range(0, 6) == 0 ? rng.range(10, 15) : rng.range(1, 9));
        const int shift = int(rng.range(-2, 9));
        auto k = randomS8(rng, size_t(n) * n);
        if (tapLimit)
            for (auto& t : k) t = int8_t(rng.range(0, 3) == 0 ? 0 : rng.range(-tapLimit, tapLimit));
        const uint32_t w = n + 1 + uint32_t(rng.range(0, 3) == 0 ? rng.range(14, 17) : rng.range(0, 150));
        const uint32_t h = n + 1 + uint32_t(rng.range(0, 100));
        GuardedImage src(w, h, strideFor(rng, w, 1), rng.range(0, 1) ? 0 : orvt::randomOffset(rng));
        src.fillRandom(rng);
        const auto want = corrNxNRef<T>(k, n, shift, src, w, h);
        GuardedImage dst(w * sizeof(T), h, strideFor(rng, w * sizeof(T), sizeof(T)), orvt::randomOffset(rng, sizeof(T)));
        dst.fillRandom(rng);
        const GuardedImage before = copyOf(dst);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.copyRowsFrom(before);
            ASSERT_EQ(0, corrEntry<T>(k, n, shift, src, w, h, dst)) << path.name;
            ASSERT_TRUE(sameAs<T>(want, dst, before, w, h)) << path.name << " N " << n << " " << w << "x" << h;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
        dst.copyRowsFrom(before);
        if constexpr (sizeof(T) == 1)
            orvFilterCorrNxNu8C(k.data(), n, shift, src.data(), w, h, src.stride(), dst.data(), dst.stride());
        else
            orvFilterCorrNxNu8s16C(k.data(), n, shift, src.data(), w, h, src.stride(), dst.as<int16_t>(), dst.stride());
        ASSERT_TRUE(sameAs<T>(want, dst, before, w, h)) << "C form";
    }
}

// The sweeps whose kernels are vector window sums run on every target.
class CorrTargets : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(CorrTargets);

TEST_P(CorrTargets, NxNu8EqualsDefinitionOnEveryPath) { corrNxNSweep<uint8_t>(210); }
TEST_P(CorrTargets, NxNs16EqualsDefinitionOnEveryPath) { corrNxNSweep<int16_t>(211); }
TEST_P(CorrTargets, NxNu8SmallKernelsEqualDefinitionOnEveryPath) { corrNxNSweep<uint8_t>(213, 4); }
TEST_P(CorrTargets, NxNs16SmallKernelsEqualDefinitionOnEveryPath) { corrNxNSweep<int16_t>(214, 4); }

// Small kernels on rows of several whole blocks of vectors, a vector or
// two and an overlapping last one, at shifts that finish in 16-bit lanes
// and one that does not.
template <class T>
void corrNxNWideRows(uint64_t seed) {
    struct Case {
        uint32_t n, w, h;
        int shift;
    };
    const Case cases[] = {{3, 300, 50, 3}, {5, 261, 40, 0}, {4, 140, 30, 7}, {3, 517, 9, 9}, {5, 200, 21, -1}};
    Rng rng(seed);
    for (const Case& c : cases) {
        std::vector<int8_t> k(size_t(c.n) * c.n);
        for (auto& t : k) t = int8_t(rng.range(-5, 5));
        GuardedImage src(c.w, c.h, strideFor(rng, c.w, 1), 0);
        src.fillRandom(rng);
        for (uint32_t y = 2; y < 6; ++y) std::memset(src.row(y), 255, c.w);
        const auto want = corrNxNRef<T>(k, c.n, c.shift, src, c.w, c.h);
        GuardedImage dst(c.w * sizeof(T), c.h, strideFor(rng, c.w * sizeof(T), sizeof(T)), orvt::randomOffset(rng, sizeof(T)));
        dst.fillRandom(rng);
        const GuardedImage before = copyOf(dst);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.copyRowsFrom(before);
            ASSERT_EQ(0, corrEntry<T>(k, c.n, c.shift, src, c.w, c.h, dst)) << path.name;
            ASSERT_TRUE(sameAs<T>(want, dst, before, c.w, c.h)) << path.name << " N " << c.n << " " << c.w << "x" << c.h;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
}
TEST_P(CorrTargets, NxNu8WideRowsEqualDefinition) { corrNxNWideRows<uint8_t>(215); }
TEST_P(CorrTargets, NxNs16WideRowsEqualDefinition) { corrNxNWideRows<int16_t>(216); }

TEST_P(CorrTargets, NxNf32IsTheFmaChainInRowMajorOrder) {
    Rng rng(212);
    for (int iter = 0; iter < 12; ++iter) {
        const uint32_t n = uint32_t(rng.range(1, 7)), w = n + 1 + uint32_t(rng.range(0, 60)), h = n + 1 + uint32_t(rng.range(0, 90));
        std::vector<float> k(size_t(n) * n);
        for (auto& t : k) t = rng.f32(-2.f, 2.f);
        GuardedImage src(w, h, strideFor(rng, w, 1), orvt::randomOffset(rng));
        src.fillRandom(rng);
        GuardedImage dst(4 * w, h, strideFor(rng, 4 * w, 4), orvt::randomOffset(rng, 4));
        dst.fill(0x3C);
        const GuardedImage before = copyOf(dst);
        ASSERT_EQ(0, orvFilterCorrNxNu8f32(k.data(), n, src.data(), w, h, src.stride(), dst.as<float>(), dst.stride()));
        const uint32_t r = n / 2;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                float got;
                std::memcpy(&got, dst.row(y) + 4 * x, 4);
                if (y < r || y + r >= h || x < r || x + r >= w) {
                    ASSERT_EQ(0, std::memcmp(dst.row(y) + 4 * x, before.row(y) + 4 * x, 4));
                    continue;
                }
                float s = 0.f;
                for (uint32_t i = 0; i < n; ++i)
                    for (uint32_t j = 0; j < n; ++j) s = std::fma(k[i * n + j], float(src.row(y - r + i)[x - r + j]), s);
                ASSERT_EQ(0, std::memcmp(&s, &got, 4)) << x << "," << y << " " << s << " " << got;
            }
        ASSERT_TRUE(orvt::intact(dst));
    }
}

TEST(CorrNxN, ValuesOfTheDefinition) {
    const uint32_t w = 40, h = 6;
    GuardedImage src(w, h), d8(w, h), d16(2 * w, h);
    const std::vector<int8_t> ones(9, 1);
    struct Row {
        uint8_t pixel;
        int64_t u8, s16;
    } table[] = {{28, 252, 252}, {29, 255, 261}};
    for (const auto& t : table) {
        src.fill(t.pixel);
        ASSERT_EQ(0, corrEntry<uint8_t>(ones, 3, 0, src, w, h, d8));
        ASSERT_EQ(0, corrEntry<int16_t>(ones, 3, 0, src, w, h, d16));
        EXPECT_EQ(t.u8, at<uint8_t>(d8, 20, 3));
        EXPECT_EQ(t.s16, at<int16_t>(d16, 20, 3));
    }
    // A negative centre: 0 in u8, the negative sum in s16; shift 4 rounds 8 up to 1.
    std::vector<int8_t> neg(9, 0);
    neg[4] = -5;
    src.fill(1);
    ASSERT_EQ(0, corrEntry<uint8_t>(neg, 3, 0, src, w, h, d8));
    ASSERT_EQ(0, corrEntry<int16_t>(neg, 3, 0, src, w, h, d16));
    EXPECT_EQ(0, at<uint8_t>(d8, 5, 2));
    EXPECT_EQ(-5, at<int16_t>(d16, 5, 2));
    std::vector<int8_t> eight(9, 0);
    eight[4] = 8;
    ASSERT_EQ(0, corrEntry<uint8_t>(eight, 3, 4, src, w, h, d8));
    EXPECT_EQ(1, at<uint8_t>(d8, 5, 2));
}

TEST(CorrNxN, BadArgumentsAndRefusedMemory) {
    const uint32_t w = 64, h = 32;
    GuardedImage src(w, h), dst(w, h), f(4 * w, h);
    src.fill(9);
    dst.fill(7);
    const GuardedImage before = copyOf(dst);
    const std::vector<int8_t> k(25, 1);
    struct Row {
        const int8_t* k;
        uint32_t n, w, h, ss, ds;
        const uint8_t* s;
        uint8_t* d;
    } table[] = {
        {k.data(), 5, w, h, w, w - 1, src.data(), dst.data()},  {k.data(), 5, w, h, w - 1, w, src.data(), dst.data()},
        {k.data(), 5, w, 5, w, w, src.data(), dst.data()},      {k.data(), 5, 5, h, w, w, src.data(), dst.data()},
        {k.data(), 0, w, h, w, w, src.data(), dst.data()},      {nullptr, 5, w, h, w, w, src.data(), dst.data()},
        {k.data(), 5, w, 0, w, w, src.data(), dst.data()},      {k.data(), 5, 0, h, w, w, src.data(), dst.data()},
        {k.data(), 5, w, h, w, w, nullptr, dst.data()},         {k.data(), 5, w, h, w, w, src.data(), nullptr},
    };
    for (const auto& t : table) {
        orvt::LogCapture log;
        EXPECT_EQ(3, orvFilterCorrNxNu8(t.k, t.n, 0, t.s, t.w, t.h, t.ss, t.d, t.ds));
        EXPECT_EQ(3, orvFilterCorrNxNu8s16(t.k, t.n, 0, t.s, t.w, t.h, t.ss, reinterpret_cast<int16_t*>(t.d), 2 * t.ds));
        EXPECT_TRUE(log.has("orvFilterCorrNxNu8"));
    }
    EXPECT_EQ(3, orvFilterCorrNxNu8f32(nullptr, 3, src.data(), w, h, 0, f.as<float>(), 0));
    EXPECT_TRUE(orvt::sameRows(before, dst));
    // The kernel copy refused: 5 under the function's own name, nothing written.
    orvt::LogCapture log;
    f.fill(3);
    const GuardedImage fBefore = copyOf(f);
    platform_heap_refuse_all(1);
    EXPECT_EQ(5, orvFilterCorrNxNu8(k.data(), 5, 0, src.data(), w, h, 0, dst.data(), 0));
    EXPECT_EQ(5, orvFilterCorrNxNu8s16(k.data(), 5, 0, src.data(), w, h, 0, reinterpret_cast<int16_t*>(f.data()), 0));
    platform_heap_refuse_all(0);
    EXPECT_TRUE(log.has("orvFilterCorrNxNu8s16_internal"));
    EXPECT_TRUE(orvt::sameRows(before, dst));
    EXPECT_TRUE(orvt::sameRows(fBefore, f));
}

// ---- MxN convolution ----

template <class T>
void convolveSweep(uint64_t seed) {
    Rng rng(seed);
    for (int iter = 0; iter < 40; ++iter) {
        const uint32_t m = uint32_t(rng.range(1, 7)), n = uint32_t(rng.range(1, 7));
        std::vector<int16_t> k(size_t(m) * n);
        // Small kernels take the 16-bit sums, the others the 32-bit ones.
        const int64_t lim = rng.range(0, 2) == 0 ? 4 : 300;
        for (auto& t : k) t = int16_t(rng.range(0, 6) == 0 ? (rng.range(0, 1) ? 32767 : -32768) : rng.range(-lim, lim));
        const int shift = int(rng.range(-1, 12)), bt = int(rng.range(0, 3));
        const uint32_t bv = uint32_t(rng.range(0, 511));
        const uint32_t w = uint32_t(rng.range(0, 1) ? 4 * rng.range(1, 40) : rng.range(1, 150));
        const uint32_t h = uint32_t(rng.range(0, 2) == 0 ? rng.range(58, 61) : rng.range(1, 70));
        GuardedImage src(w, h, rng.range(0, 1) ? (w + 7) / 8 * 8 : strideFor(rng, w, 1), orvt::randomOffset(rng));
        src.fillRandom(rng);
        const auto want = convolveRef<T>(k, m, n, shift, src, w, h, bt, bv);
        const uint32_t rb = w * sizeof(T);
        GuardedImage dst(rb, h, rng.range(0, 1) ? (rb + 7) / 8 * 8 : strideFor(rng, rb, sizeof(T)),
                         rng.range(0, 1) ? 0 : orvt::randomOffset(rng, sizeof(T)));
        const GuardedImage before = copyOf(dst);
        auto call = [&](bool cform) {
            if constexpr (sizeof(T) == 1)
                return cform ? orvStatus(orvFilterConvolveMxNu8C(k.data(), m, n, shift, src.data(), w, h, src.stride(),
                                                                 dst.data(), dst.stride(), bt, bv))
                             : orvFilterConvolveMxNu8(k.data(), m, n, shift, src.data(), w, h, src.stride(), dst.data(),
                                                      dst.stride(), bt, bv);
            else
                return cform ? orvStatus(orvFilterConvolveMxNu8s16C(k.data(), m, n, shift, src.data(), w, h, src.stride(),
                                                                    dst.as<int16_t>(), dst.stride(), bt, bv))
                             : orvFilterConvolveMxNu8s16(k.data(), m, n, shift, src.data(), w, h, src.stride(),
                                                         dst.as<int16_t>(), dst.stride(), bt, bv);
        };
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.copyRowsFrom(before);
            ASSERT_EQ(0, call(false)) << path.name;
            ASSERT_TRUE(sameAs<T>(want, dst, before, w, h)) << path.name << " " << m << "x" << n << " " << w << "x" << h;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
        dst.copyRowsFrom(before);
        ASSERT_EQ(0, call(true));
        ASSERT_TRUE(sameAs<T>(want, dst, before, w, h)) << "C form";
    }
}

TEST_P(CorrTargets, ConvolveU8EqualsDefinitionOnEveryPath) { convolveSweep<uint8_t>(2101); }
TEST_P(CorrTargets, ConvolveS16EqualsDefinitionOnEveryPath) { convolveSweep<int16_t>(2102); }

TEST(ConvolveMxN, ReversedKernelAndStatuses) {
    const uint32_t w = 8, h = 2;
    GuardedImage src(w, h), dst(2 * w, h);
    for (uint32_t x = 0; x < w; ++x) src.row(0)[x] = src.row(1)[x] = uint8_t(10 * x);
    const int16_t k[3] = {1, 2, 3};
    ASSERT_EQ(0, orvFilterConvolveMxNu8s16(k, 3, 1, 0, src.data(), w, h, 0, dst.as<int16_t>(), 0, 2, 0));
    EXPECT_EQ(3 * 0 + 2 * 10 + 1 * 20, at<int16_t>(dst, 1, 0));
    const int16_t d[3] = {1, 0, -1};
    ASSERT_EQ(0, orvFilterConvolveMxNu8s16(d, 3, 1, 0, src.data(), w, h, 0, dst.as<int16_t>(), 0, 2, 0));
    EXPECT_EQ(20, at<int16_t>(dst, 3, 1));
    EXPECT_EQ(10, at<int16_t>(dst, 0, 1));
    // Checks like the siblings': 3 and nothing written.
    const GuardedImage before = copyOf(dst);
    EXPECT_EQ(3, orvFilterConvolveMxNu8s16(nullptr, 3, 1, 0, src.data(), w, h, 0, dst.as<int16_t>(), 0, 2, 0));
    EXPECT_EQ(3, orvFilterConvolveMxNu8s16(k, 0, 1, 0, src.data(), w, h, 0, dst.as<int16_t>(), 0, 2, 0));
    EXPECT_EQ(3, orvFilterConvolveMxNu8(k, 3, 1, 0, nullptr, w, h, 0, dst.data(), 0, 2, 0));
    EXPECT_EQ(3, orvFilterConvolveMxNu8(k, 3, 1, 0, src.data(), w, h, w - 1, dst.data(), 0, 2, 0));
    EXPECT_TRUE(orvt::sameRows(before, dst));
    for (uint32_t wide : {8u, 6u}) {  // pool path, C form
        platform_heap_refuse_all(1);
        EXPECT_EQ(5, orvFilterConvolveMxNu8s16(k, 3, 1, 0, src.data(), wide, h, 0, dst.as<int16_t>(), 16, 2, 0));
        platform_heap_refuse_all(0);
    }
    EXPECT_TRUE(orvt::sameRows(before, dst));
}

// ---- separable NxN s16 correlation ----

TEST_P(CorrTargets, SepNxNs16EqualsDefinitionWithItsIntermediate) {
    Rng rng(2110);
    for (int iter = 0; iter < 40; ++iter) {
        const uint32_t n = uint32_t(rng.range(1, 19));
        std::vector<int16_t> k(n);
        for (auto& t : k) t = int16_t(rng.range(0, 5) == 0 ? (rng.range(0, 1) ? 32767 : -32768) : rng.range(-9000, 9000));
        const uint32_t w = uint32_t(rng.range(1, 90)), h = uint32_t(rng.range(0, 1) ? n + rng.range(-1, 1) : rng.range(1, 170));
        if (h == 0) continue;
        const uint32_t stride = rng.range(0, 1) ? (2 * w + 7) / 8 * 8 : strideFor(rng, 2 * w, 2);
        GuardedImage src(2 * w, h, stride, rng.range(0, 1) ? 0 : orvt::randomOffset(rng, 2));
        src.fillRandom(rng);
        GuardedImage tmp(2 * w, h, stride, rng.range(0, 2) ? 0 : 2), dst(2 * w, h, strideFor(rng, 2 * w, 2));
        std::vector<int64_t> wantTmp, want;
        corrSepRef(k, src, w, h, wantTmp, want);
        const GuardedImage tmpBefore = copyOf(tmp);
        const bool pool = n % 2 && n >= 7 && n <= w && n <= h && stride % 8 == 0;
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            tmp.copyRowsFrom(tmpBefore);
            orvFilterCorrSepNxNs16(k.data(), n, src.as<int16_t>(), w, h, src.stride(), tmp.as<int16_t>(), dst.as<int16_t>(),
                                   dst.stride());
            ASSERT_TRUE(sameAs<int16_t>(want, dst, dst, w, h)) << path.name << " n " << n << " " << w << "x" << h;
            // The caller's intermediate holds the column pass unless the pool path replaced a misaligned one.
            if (!pool || reinterpret_cast<uintptr_t>(tmp.data()) % 8 == 0)
                ASSERT_TRUE(sameAs<int16_t>(wantTmp, tmp, tmp, w, h)) << "intermediate";
            else
                ASSERT_TRUE(orvt::sameRows(tmpBefore, tmp));
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
}

TEST(CorrSepNxN, ValuesFixedEntriesAndChecks) {
    const uint32_t w = 64, h = 48;
    GuardedImage src(2 * w, h), tmp(2 * w, h), a(2 * w, h), b(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) put<int16_t>(src, x, y, 10000);
    const std::vector<int16_t> seven(7, 16384);
    orvFilterCorrSepNxNs16(seven.data(), 7, src.as<int16_t>(), w, h, 0, tmp.as<int16_t>(), a.as<int16_t>(), 0);
    EXPECT_EQ(-30536, at<int16_t>(tmp, 20, 20));  // 35000 wrapped
    std::vector<int16_t> k9(9, 0), k11(11);
    k9[4] = 32767;
    for (auto v : {1000, 1, -1}) {
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) put<int16_t>(src, x, y, int16_t(v));
        orvFilterCorrSep9x9s16(k9.data(), src.as<int16_t>(), w, h, tmp.as<int16_t>(), a.as<int16_t>());
        EXPECT_EQ(v, at<int16_t>(a, 30, 30));
    }
    Rng rng(2111);
    src.fillRandom(rng);
    for (auto& t : k11) t = int16_t(rng.range(-5000, 5000));
    orvt::LogCapture log;
    platform_log_threshold(0);
    orvFilterCorrSep11x11s16(k11.data(), src.as<int16_t>(), w, h, tmp.as<int16_t>(), a.as<int16_t>());
    orvFilterCorrSep11x11s16_v2(k11.data(), src.as<int16_t>(), w, h, 128, tmp.as<int16_t>(), b.as<int16_t>(), 128);
    EXPECT_TRUE(orvt::sameRows(a, b));
    EXPECT_TRUE(log.has("orvFilterCorrSep11x11s16_v2:knl="));
    // Checks: nothing written.
    const GuardedImage before = copyOf(a);
    orvFilterCorrSepNxNs16(k11.data(), 11, src.as<int16_t>(), w, h, 2 * w - 2, tmp.as<int16_t>(), a.as<int16_t>(), 0);
    orvFilterCorrSepNxNs16(k11.data(), 11, src.as<int16_t>(), w, h, 0, nullptr, a.as<int16_t>(), 0);
    orvFilterCorrSepNxNs16(k11.data(), 0, src.as<int16_t>(), w, h, 0, tmp.as<int16_t>(), a.as<int16_t>(), 0);
    orvFilterCorrSepNxNs16(k11.data(), 11, src.as<int16_t>(), w, h, 0, tmp.as<int16_t>(), a.as<int16_t>(), 2 * w - 1);
    // A misaligned intermediate whose replacement is refused.
    platform_heap_refuse_all(1);
    orvFilterCorrSepNxNs16(k11.data(), 11, src.as<int16_t>(), w, h, 0, reinterpret_cast<int16_t*>(tmp.data() + 2),
                           a.as<int16_t>(), 0);
    platform_heap_refuse_all(0);
    EXPECT_TRUE(orvt::sameRows(before, a));
    EXPECT_GE(log.count("orvFilterCorrSepNxNs16"), 5u);
}

// ---- 3x3 s8 correlation ----

std::vector<int64_t> corr3x3Ref(const int8_t* k, const GuardedImage& src, uint32_t w, uint32_t h) {
    std::vector<int64_t> out(size_t(w) * h, sepref::kUnwritten);
    for (uint32_t y = 1; y + 1 < h; ++y)
        for (uint32_t x = 1; x + 1 < w; ++x) {
            int64_t s = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) s += k[3 * i + j] * at<uint8_t>(src, x - 1 + j, y - 1 + i);
            out[size_t(y) * w + x] = std::clamp<int64_t>(s >> 4, 0, 255);
        }
    return out;
}

class Corr3x3 : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(Corr3x3);

TEST_P(Corr3x3, EqualsDefinitionOnEveryPath) {
    Rng rng(2120);
    const uint32_t widths[] = {3, 4, 126, 127, 128, 129, 255, 256, 300};
    for (int iter = 0; iter < 18; ++iter) {
        const auto k = randomS8(rng, 9);
        const uint32_t w = rng.range(0, 1) ? widths[rng.range(0, 8)] : uint32_t(rng.range(3, 300));
        const uint32_t h = uint32_t(rng.range(0, 1) ? rng.range(3, 6) : rng.range(38, 90));
        GuardedImage src(w, h, strideFor(rng, w, 1), rng.range(0, 1) ? 0 : orvt::randomOffset(rng));
        src.fillRandom(rng);
        GuardedImage dst(w, h, strideFor(rng, w, 1), rng.range(0, 1) ? 0 : orvt::randomOffset(rng));
        dst.fillRandom(rng);
        const GuardedImage before = copyOf(dst);
        const auto want = corr3x3Ref(k.data(), src, w, h);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.copyRowsFrom(before);
            orvFilterCorr3x3s8_v2(k.data(), src.data(), w, h, src.stride(), dst.data(), dst.stride());
            ASSERT_TRUE(sameAs<uint8_t>(want, dst, before, w, h)) << path.name << " " << w << "x" << h;
        });
        dst.copyRowsFrom(before);
        orvFilterCorr3x3s8_v2C(k.data(), src.data(), w, h, src.stride(), dst.data(), dst.stride());
        ASSERT_TRUE(sameAs<uint8_t>(want, dst, before, w, h)) << "C form";
    }
}

TEST_P(Corr3x3, KernelsWriteExactlyTheirColumns) {
    Rng rng(2121);
    for (uint32_t w : {3u, 64u, 128u, 130u, 256u}) {
        const auto k = randomS8(rng, 9);
        int8_t table[24];
        for (int r = 0; r < 3; ++r) {
            const int8_t row[8] = {k[3 * r], k[3 * r + 1], k[3 * r + 2], 0, 0, k[3 * r], k[3 * r + 1], k[3 * r + 2]};
            std::memcpy(table + 8 * r, row, 8);
        }
        orvt::EdgePlane src(w, 4, w, orvt::EdgePlane::kEndAtPage);
        GuardedImage img(w, 4, w);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = img.row(y)[x] = uint8_t(rng.u32());
        const auto want = corr3x3Ref(k.data(), img, w, 4);
        for (uint32_t rows : {1u, 2u}) {
            GuardedImage dst(w, 4, w);
            dst.fill(0x11);
            const GuardedImage before = copyOf(dst);
            if (rows == 2) corr_3x3_wmu_2row(src.row(1), dst.row(1), w, w, table, 128);
            else corr_3x3_wmu_1row(src.row(1), dst.row(1), w, w, table, 128);
            std::vector<int64_t> exp(want);
            for (uint32_t y = 0; y < 4; ++y)
                if (y == 0 || y > rows) std::fill(exp.begin() + y * w, exp.begin() + (y + 1) * w, sepref::kUnwritten);
            ASSERT_TRUE(sameAs<uint8_t>(exp, dst, before, w, 4)) << w << " rows " << rows;
        }
        if (w >= 4) {  // corr_3x3 with count 0 writes exactly columns 1 and 2
            GuardedImage dst(w, 4, w);
            dst.fill(0x22);
            corr_3x3(src.row(0), src.row(1), src.row(2), dst.row(1) + 1, table, 0);
            EXPECT_EQ(want[w + 1], dst.row(1)[1]);
            EXPECT_EQ(want[w + 2], dst.row(1)[2]);
            EXPECT_EQ(0x22, dst.row(1)[3]);
            EXPECT_EQ(0x22, dst.row(1)[0]);
        }
    }
}

TEST(Corr3x3Entry, LockFailureWarnsAndChecks) {
    const uint32_t w = 256, h = 90;
    GuardedImage src(w, h), a(w, h), b(w, h);
    Rng rng(2122);
    src.fillRandom(rng);
    int8_t k[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
    orvFilterCorr3x3s8_v2(k, src.data(), w, h, 0, a.data(), 0);
    platform_fail_lock_modes(6);
    orvt::LogCapture log;
    orvFilterCorr3x3s8(k, src.data(), w, h, b.data());
    platform_fail_lock_modes(0);
    EXPECT_TRUE(orvt::sameRows(a, b));
    EXPECT_TRUE(log.has("couldn't lock WMU context! Using Scalar Code.", 3));
    const GuardedImage before = copyOf(b);
    orvFilterCorr3x3s8_v2(k, src.data(), w, 2, 0, b.data(), 0);
    orvFilterCorr3x3s8_v2(nullptr, src.data(), w, h, 0, b.data(), 0);
    orvFilterCorr3x3s8_v2(k, src.data(), w, h, w - 1, b.data(), 0);
    orvFilterCorr3x3s8(k, src.data(), 0, h, b.data());
    EXPECT_TRUE(orvt::sameRows(before, b));
    EXPECT_TRUE(log.has("orvFilterCorr3x3s8_v2"));
}

// ---- separable MxN u8 correlation ----

std::vector<int64_t> corrSepMxNRef(const std::vector<int8_t>& kx, const std::vector<int8_t>& ky, int shift,
                                   const GuardedImage& src, uint32_t w, uint32_t h) {
    int s1 = 0;
    while ((1u << s1) < kx.size()) ++s1;
    const int s2 = 2 * shift - s1;
    const int64_t hx = kx.size() / 2, hy = ky.size() / 2;
    std::vector<int64_t> t(size_t(w) * h), out(size_t(w) * h);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int64_t i = 0; i < int64_t(kx.size()); ++i)
                if (x - hx + i >= 0 && x - hx + i < w) s += kx[i] * at<uint8_t>(src, x - hx + i, y);
            t[size_t(y) * w + x] = int16_t(uint16_t(uint64_t(shiftRef(s, s1))));
        }
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            int64_t s = 0;
            for (int64_t j = 0; j < int64_t(ky.size()); ++j)
                if (y - hy + j >= 0 && y - hy + j < h) s += ky[j] * t[size_t(y - hy + j) * w + x];
            out[size_t(y) * w + x] = std::clamp<int64_t>(shiftRef(s, s2), 0, 255);
        }
    return out;
}

TEST_P(CorrTargets, SepMxNu8EqualsDefinitionOnEveryPath) {
    Rng rng(2130);
    for (int iter = 0; iter < 30; ++iter) {
        const auto kx = randomS8(rng, size_t(rng.range(1, 32))), ky = randomS8(rng, size_t(rng.range(1, 40)));
        const int shift = int(rng.range(0, 6));
        const uint32_t w = uint32_t(rng.range(1, 120)), h = uint32_t(rng.range(0, 1) ? rng.range(38, 42) : rng.range(1, 100));
        GuardedImage src(w, h, rng.range(0, 1) ? (w + 7) / 8 * 8 : strideFor(rng, w, 1), rng.range(0, 1) ? 0 : orvt::randomOffset(rng));
        src.fillRandom(rng);
        GuardedImage dst(w, h, strideFor(rng, w, 1), orvt::randomOffset(rng));
        const auto want = corrSepMxNRef(kx, ky, shift, src, w, h);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            ASSERT_EQ(0, orvFilterCorrSepMxNu8(kx.data(), uint32_t(kx.size()), ky.data(), uint32_t(ky.size()), uint32_t(shift),
                                               src.data(), w, h, src.stride(), dst.data(), dst.stride()));
            ASSERT_TRUE(sameAs<uint8_t>(want, dst, dst, w, h)) << path.name << " " << kx.size() << "x" << ky.size() << " " << w << "x" << h;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
    // 16-tap-by-1 kernels of 16 with shift 2: 16 times the pixel, capped.
    GuardedImage src(50, 45), dst(50, 45);
    src.fill(10);
    const int8_t one16[1] = {16};
    ASSERT_EQ(0, orvFilterCorrSepMxNu8(one16, 1, one16, 1, 2, src.data(), 50, 45, 0, dst.data(), 0));
    EXPECT_EQ(160, dst.row(20)[20]);
    std::vector<int8_t> k33(33, 1);
    EXPECT_EQ(3, orvFilterCorrSepMxNu8(k33.data(), 33, one16, 1, 2, src.data(), 50, 45, 0, dst.data(), 0));
    EXPECT_EQ(0, orvFilterCorrSepMxNu8(one16, 1, k33.data(), 33, 2, src.data(), 50, 45, 0, dst.data(), 0));
    const GuardedImage before = copyOf(dst);
    platform_heap_refuse_nth(3);
    EXPECT_EQ(5, orvFilterCorrSepMxNu8(one16, 1, one16, 1, 2, src.data(), 50, 45, 0, dst.data(), 0));
    platform_heap_refuse_nth(0);
    EXPECT_TRUE(orvt::sameRows(before, dst));
}

// Kernels whose column sums stay within 16 bits (the limit, both signs,
// even lengths, a left shift) and one just past it, on images tall enough
// for bands of both passes at every worker count; every output byte the
// definition's.
// n column taps of -2 .. 2.
std::vector<int8_t> tallKernel(uint32_t n) {
    std::vector<int8_t> k(n);
    for (uint32_t i = 0; i < n; ++i) k[i] = int8_t(int(i * 7 % 5) - 2);
    return k;
}

TEST_P(CorrTargets, SepMxNu8SmallKernelsEqualDefinitionOnEveryPath) {
    struct Case {
        std::vector<int8_t> kx, ky;
        int shift;
        uint32_t w, h;
    };
    const Case cases[] = {
        {{1, 4, 6, 4, 1}, {1, 6, 15, 20, 15, 6, 1}, 4, 257, 230},   // 64 * 510: the 16-bit limit
        {{1, 4, 6, 4, 1}, {1, 6, 15, 21, 15, 6, 1}, 4, 133, 231},   // one past it
        {{-1, 3, -1}, {10, -30, 60, -30, 10}, 3, 150, 101},
        {{1, 2, 1}, {1, 3, 3, 1}, 2, 129, 97},
        {{3, 3}, {2}, 0, 64, 50},                                   // s2 = -1
        {{2, 8, 12, 8, 2}, {-1, 2, -1}, 1, 300, 64},
        // Column kernels as tall as the band driver stages, and one row
        // taller (the two passes over the whole intermediate), on images tall
        // enough for both passes per band at every worker count.
        {{1, 2, 1}, tallKernel(64), 5, 64, 2090},
        {{1, 2, 1}, tallKernel(65), 5, 64, 2090},
    };
    Rng rng(2132);
    for (const Case& c : cases) {
        GuardedImage src(c.w, c.h, strideFor(rng, c.w, 1), orvt::randomOffset(rng));
        src.fillRandom(rng);
        // A white block: the largest sums the kernels can make.
        for (uint32_t y = 10; y < 40; ++y) std::memset(src.row(y) + 5, 255, 50);
        GuardedImage dst(c.w, c.h, strideFor(rng, c.w, 1), orvt::randomOffset(rng));
        const auto want = corrSepMxNRef(c.kx, c.ky, c.shift, src, c.w, c.h);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.fillRandom(rng);
            ASSERT_EQ(0, orvFilterCorrSepMxNu8(c.kx.data(), uint32_t(c.kx.size()), c.ky.data(), uint32_t(c.ky.size()),
                                               uint32_t(c.shift), src.data(), c.w, c.h, src.stride(), dst.data(), dst.stride()));
            ASSERT_TRUE(sameAs<uint8_t>(want, dst, dst, c.w, c.h)) << path.name << " " << c.kx.size() << "x" << c.ky.size();
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
}

// ---- valid convolution ----

TEST_P(CorrTargets, ConvValidEqualsDefinitionOnEveryPath) {
    Rng rng(2131);
    for (int iter = 0; iter < 30; ++iter) {
        const uint32_t kw = uint32_t(rng.range(1, 7)), kh = uint32_t(rng.range(1, 7));
        const uint32_t w = kw - 1 + uint32_t(rng.range(1, 60)), h = kh - 1 + uint32_t(rng.range(1, 170));
        GuardedImage a(2 * w, h, strideFor(rng, 2 * w, 2)), k(2 * kw, kh, strideFor(rng, 2 * kw, 2));
        a.fillRandom(rng);
        k.fillRandom(rng);
        const uint32_t ow = w - kw + 1, oh = h - kh + 1;
        GuardedImage dst(4 * ow, oh, strideFor(rng, 4 * ow, 4));
        std::vector<int64_t> want(size_t(ow) * oh);
        for (uint32_t y = 0; y < oh; ++y)
            for (uint32_t x = 0; x < ow; ++x) {
                uint32_t s = 0;
                for (uint32_t i = 0; i < kh; ++i)
                    for (uint32_t j = 0; j < kw; ++j)
                        s += uint32_t(at<int16_t>(a, x + j, y + i) * at<int16_t>(k, kw - 1 - j, kh - 1 - i));
                want[size_t(y) * ow + x] = int32_t(s);
            }
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            orvConvValids16(a.as<int16_t>(), w, h, a.stride(), k.as<int16_t>(), kw, kh, k.stride(), dst.as<int32_t>(), dst.stride());
            ASSERT_TRUE(sameAs<int32_t>(want, dst, dst, ow, oh)) << path.name;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
    // -32768 * -32768 twice wraps to -2^31; bad arguments write nothing.
    GuardedImage a(4, 1), k(4, 1), d(4, 1);
    put<int16_t>(a, 0, 0, -32768);
    put<int16_t>(a, 1, 0, -32768);
    put<int16_t>(k, 0, 0, -32768);
    put<int16_t>(k, 1, 0, -32768);
    orvConvValids16(a.as<int16_t>(), 2, 1, 0, k.as<int16_t>(), 2, 1, 0, d.as<int32_t>(), 0);
    EXPECT_EQ(INT32_MIN, at<int32_t>(d, 0, 0));
    d.fill(1);
    const GuardedImage before = copyOf(d);
    orvConvValids16(a.as<int16_t>(), 2, 1, 0, k.as<int16_t>(), 3, 1, 0, d.as<int32_t>(), 0);
    orvConvValids16(a.as<int16_t>(), 2, 1, 0, k.as<int16_t>(), 2, 2, 0, d.as<int32_t>(), 0);
    orvConvValids16(a.as<int16_t>(), 2, 1, 0, nullptr, 2, 1, 0, d.as<int32_t>(), 0);
    EXPECT_TRUE(orvt::sameRows(before, d));
}

// ---- separable convolution u8 to s16 ----

TEST_P(CorrTargets, ConvSepEqualsDefinitionOnEveryPathAndArithmetic) {
    Rng rng(2200);
    for (int iter = 0; iter < 120; ++iter) {
        sepref::SepCase c;
        const uint32_t n = 1 + 2 * uint32_t(rng.range(0, 4));
        const int mag = int(rng.range(0, 3));
        const int64_t lim = mag == 0 ? 3 : mag == 1 ? 30 : mag == 2 ? 129 : 32767;
        for (uint32_t i = 0; i < n; ++i) c.row.push_back(int16_t(rng.range(-lim, lim)));
        for (uint32_t i = 0; i < n; ++i) c.col.push_back(int16_t(rng.range(-lim, lim)));
        if (rng.range(0, 6) == 0) c.col[rng.range(0, n - 1)] = 128;
        c.rowType = uint32_t(rng.range(0, 2));
        const uint32_t ct[] = {0, 3, 4};
        c.colType = ct[rng.range(0, 2)];
        const uint32_t w = uint32_t(rng.range(1, 300)), h = uint32_t(rng.range(1, 60));
        const int bt = int(rng.range(0, 2)), bv = int(rng.range(0, 255)), region = int(rng.range(0, 2));
        GuardedImage src(w, h, strideFor(rng, w, 1), orvt::randomOffset(rng));
        src.fillRandom(rng);
        GuardedImage dst(2 * w, h, strideFor(rng, 2 * w, 2), orvt::randomOffset(rng, 2));
        dst.fillRandom(rng);
        const GuardedImage before = copyOf(dst);
        // The path the gains choose, and what it reads of the shapes.
        sepref::SepArith ar = sepref::engineArith(c);
        for (auto t : c.col) ar.t16 = ar.t16 && t >= -128 && t <= 127;
        ar.exact16 = ar.exact16 && ar.t16;
        sepref::SepCase eff = c;
        if (ar.t16) eff.colType = 0;
        if (ar.exact16) eff.rowType = 0;
        const auto want = sepref::reference(src, w, h, eff, bt, bv, region, ar);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            dst.copyRowsFrom(before);
            ASSERT_EQ(0, orvFilterConvSepMxNs16(src.data(), w, h, src.stride(), c.row.data(), n, c.rowType, c.col.data(), n,
                                                c.colType, dst.as<int16_t>(), dst.stride(), bt, bv, uint32_t(region)));
            ASSERT_TRUE(sepref::matches(want, dst, before, w, h)) << path.name << " iter " << iter;
        }, {orvt::k1Worker, orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail});
    }
}

TEST(ConvSep, WorkersWithoutAContextBailAndTheRowsAreStillComputed) {
    const uint32_t w = 200, h = 70;
    GuardedImage src(w, h), a(2 * w, h), b(2 * w, h);
    Rng rng(2201);
    src.fillRandom(rng);
    const int16_t k[5] = {1, 2, 3, 2, 1}, d[5] = {1, 0, 0, 0, -1};  // the exact path
    ASSERT_EQ(0, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 5, 1, d, 5, 4, a.as<int16_t>(), a.stride(), 2, 0, 0));
    orvt::LogCapture log;
    platform_fail_lock_modes(6);
    ASSERT_EQ(0, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 5, 1, d, 5, 4, b.as<int16_t>(), b.stride(), 2, 0, 0));
    platform_fail_lock_modes(0);
    EXPECT_TRUE(orvt::sameRows(a, b));
    EXPECT_TRUE(log.has("Warning - WMU could not be locked. Worker bailing! lockresult=", 3));
}

TEST(ConvSep, StatusesBeforeAnythingIsWritten) {
    const uint32_t w = 32, h = 16;
    GuardedImage src(w, h), dst(2 * w, h);
    src.fill(3);
    dst.fill(0x44);
    const GuardedImage before = copyOf(dst);
    const int16_t small[3] = {1, 2, 1}, gain[3] = {100, 100, 1}, sat[3] = {40, 40, 40};
    struct Row {
        const int16_t* col;
        int bt;
        uint32_t region, rowMode, colMode, status;
    } table[] = {
        {small, 5, 0, 0, 0, 3}, {small, 5, 2, 0, 0, 0},  // exact path: border looked at for the frame only
        {sat, 5, 2, 0, 0, 3},                              // saturating: in every region
        {gain, 5, 2, 0, 0, 0}, {gain, 5, 1, 0, 0, 3},    // 32-bit
        {gain, 1, 0, 0, 9, 3}, {sat, 1, 0, 0, 9, 0},     // column shape read on the 32-bit path only
        {sat, 1, 0, 7, 0, 3}, {small, 1, 0, 7, 0, 0},    // row shape not read on the exact path
        {small, 0, 1, 0, 0, 0},
    };
    for (const auto& t : table) {
        dst.copyRowsFrom(before);
        const uint32_t st = uint32_t(orvFilterConvSepMxNs16(src.data(), w, h, w, small, 3, t.rowMode, t.col, 3, t.colMode,
                                                            dst.as<int16_t>(), dst.stride(), t.bt, 0, t.region));
        EXPECT_EQ(t.status, st) << t.bt << " " << t.region << " " << t.rowMode << " " << t.colMode << " " << t.col[0];
        if (st) {
            EXPECT_TRUE(orvt::sameRows(before, dst));
        }
    }
    dst.copyRowsFrom(before);
    const int16_t* k = small;
    EXPECT_EQ(3, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 3, 0, k, 5, 0, dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 4, 0, k, 4, 0, dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3, orvFilterConvSepMxNs16(src.data(), w, h, 0, k, 3, 0, k, 3, 0, dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3, orvFilterConvSepMxNs16(src.data(), w, h, w, nullptr, 3, 0, k, 3, 0, dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 3, 0, k, 3, 0, dst.as<int16_t>(), 2 * w - 2, 2, 0, 0));
    platform_heap_refuse_all(1);
    EXPECT_EQ(5, orvFilterConvSepMxNs16(src.data(), w, h, w, k, 3, 0, k, 3, 0, dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    platform_heap_refuse_all(0);
    EXPECT_TRUE(orvt::sameRows(before, dst));
}

// ---- the exported kernels against their contracts ----

// The six NxN kernels by name against the definition: windows one column
// apart from a corner, the second row's one srcStride lower; exactly their
// pixels written (two rows for the grouped and the two-row float kernel).
// The grouped kernels take 8-byte aligned corners and strides and the
// padded kernel, the others any alignment and the plain one.
enum class NxNKernel { U8, S16, U8Rem, S16Rem, F32, F32Rem };

void runNxNKernel(NxNKernel kind, const std::vector<int8_t>& k8, const std::vector<int8_t>& padded,
                  const std::vector<float>& kf, uint32_t n, int shift, const GuardedImage& src, uint32_t count,
                  GuardedImage& dst) {
    const uint8_t* s = src.data();
    const uint32_t ss = src.stride();
    switch (kind) {
    case NxNKernel::U8: return FilterCorrNxNu8_asm(padded.data(), n, s, count / 8, dst.row(0), dst.row(1), ss, shift);
    case NxNKernel::S16:
        return FilterCorrNxNu8s16_asm(padded.data(), n, s, count / 8, dst.row<int16_t>(0), dst.row<int16_t>(1), ss, shift);
    case NxNKernel::U8Rem: return FilterCorrNxNu8_rem_asm(k8.data(), n, s, ss, dst.row(0), shift, count);
    case NxNKernel::S16Rem: return FilterCorrNxNu8s16_rem_asm(k8.data(), n, s, ss, dst.row<int16_t>(0), shift, count);
    case NxNKernel::F32: return FilterCorrNxNu8f32_asm(kf.data(), n, s, ss, dst.row<float>(0), dst.row<float>(1), count);
    case NxNKernel::F32Rem: return FilterCorrNxNu8f32_rem_asm(kf.data(), n, s, ss, dst.row<float>(0), count);
    }
}

TEST_P(CorrTargets, NxNKernelsByNameEqualTheDefinition) {
    struct Kind {
        NxNKernel kind;
        const char* name;
        uint32_t elem, rows;
        bool grouped;
    } const kinds[] = {
        {NxNKernel::U8, "FilterCorrNxNu8_asm", 1, 2, true},
        {NxNKernel::S16, "FilterCorrNxNu8s16_asm", 2, 2, true},
        {NxNKernel::U8Rem, "FilterCorrNxNu8_rem_asm", 1, 1, false},
        {NxNKernel::S16Rem, "FilterCorrNxNu8s16_rem_asm", 2, 1, false},
        {NxNKernel::F32, "FilterCorrNxNu8f32_asm", 4, 2, false},
        {NxNKernel::F32Rem, "FilterCorrNxNu8f32_rem_asm", 4, 1, false},
    };
    Rng rng(2146);
    for (const Kind& kd : kinds)
        for (int iter = 0; iter < 24; ++iter) {
            const uint32_t n = uint32_t(iter < 8 ? iter + 1 : rng.range(1, 15));
            const int shift = int(rng.range(-2, 9));
            const bool small = rng.range(0, 1);  // taps whose sums stay within 16 bits
            auto k8 = randomS8(rng, size_t(n) * n);
            if (small)
                for (auto& t : k8) t = int8_t(rng.range(0, 3) == 0 ? 0 : rng.range(-3, 3));
            std::vector<float> kf(size_t(n) * n);
            for (auto& t : kf) t = rng.f32(-2.f, 2.f);
            const uint32_t npad = (n + 3) / 4 * 4;
            std::vector<int8_t> padded(size_t(npad) * n + 4, 0);
            for (uint32_t i = 0; i < n; ++i) std::memcpy(padded.data() + size_t(i) * npad, k8.data() + size_t(i) * n, n);
            const uint32_t count = kd.grouped ? 8 * uint32_t(rng.range(1, 40)) : uint32_t(rng.range(1, 300));
            const uint32_t w = count + n - 1, h = n + kd.rows - 1;
            const uint32_t unit = kd.grouped ? 8 : 1;
            GuardedImage src(w, h, (strideFor(rng, w, 1) + unit - 1) / unit * unit,
                             kd.grouped ? 8 * uint32_t(rng.range(0, 15)) : orvt::randomOffset(rng));
            src.fillRandom(rng);
            if (rng.range(0, 3) == 0)  // the extremes the sums saturate from
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.range(0, 1) ? 255 : 0;
            GuardedImage dst(count * kd.elem, kd.rows, strideFor(rng, count * kd.elem, kd.elem),
                             orvt::randomOffset(rng, kd.elem));
            dst.fillRandom(rng);
            runNxNKernel(kd.kind, k8, padded, kf, n, shift, src, count, dst);
            for (uint32_t o = 0; o < kd.rows; ++o)
                for (uint32_t x = 0; x < count; ++x) {
                    if (kd.elem == 4) {
                        float want = 0.f, got;
                        for (uint32_t i = 0; i < n; ++i)
                            for (uint32_t j = 0; j < n; ++j)
                                want = std::fma(kf[i * n + j], float(src.row(o + i)[x + j]), want);
                        std::memcpy(&got, dst.row(o) + 4 * x, 4);
                        ASSERT_EQ(0, std::memcmp(&want, &got, 4)) << kd.name << " N " << n << " x " << x << " row " << o;
                        continue;
                    }
                    int64_t sum = 0;
                    for (uint32_t i = 0; i < n; ++i)
                        for (uint32_t j = 0; j < n; ++j) sum += k8[i * n + j] * at<uint8_t>(src, x + j, o + i);
                    const int64_t want = kd.elem == 1 ? satRef<uint8_t>(shiftRef(sum, shift))
                                                      : satRef<int16_t>(shiftRef(sum, shift));
                    const int64_t got = kd.elem == 1 ? at<uint8_t>(dst, x, o) : at<int16_t>(dst, x, o);
                    ASSERT_EQ(want, got) << kd.name << " N " << n << " shift " << shift << " x " << x << " row " << o;
                }
            ASSERT_TRUE(orvt::intact(dst)) << kd.name << " N " << n << " count " << count;
        }
    // N 3, all ones, shift 0: 252 on 28; 255 (u8) and 261 (s16) on 29.
    const std::vector<int8_t> ones(9, 1), onesPadded = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0};
    for (const uint8_t v : {uint8_t(28), uint8_t(29)}) {
        GuardedImage src(10, 4), d8(8, 2), d16(16, 2);
        src.fill(v);
        FilterCorrNxNu8_asm(onesPadded.data(), 3, src.data(), 1, d8.row(0), d8.row(1), src.stride(), 0);
        FilterCorrNxNu8s16_rem_asm(ones.data(), 3, src.data(), src.stride(), d16.row<int16_t>(0), 0, 8);
        EXPECT_EQ(v == 28 ? 252 : 255, at<uint8_t>(d8, 7, 1));
        EXPECT_EQ(v == 28 ? 252 : 261, at<int16_t>(d16, 0, 0));
    }
}

TEST(CorrKernels, TransposedSeparablePassesEqualTheCForm) {
    Rng rng(2145);
    for (uint32_t n : {7u, 9u, 11u, 13u, 17u}) {
        const uint32_t r = n / 2, w = n + uint32_t(rng.range(4, 40));
        std::vector<int16_t> k(n + 1);
        for (uint32_t i = 0; i < n; ++i) k[i] = int16_t(rng.range(-20000, 20000));
        std::vector<int16_t> rows(2 * w);
        for (auto& v : rows) v = int16_t(rng.u32());
        // The row pass of the C form on each row, one row at a time.
        GuardedImage src(2 * w, 2), tmp(2 * w, 2), want(2 * w, 2);
        std::memcpy(src.row(0), rows.data(), 2 * w);
        std::memcpy(src.row(1), rows.data() + w, 2 * w);
        for (uint32_t o = 0; o < 2; ++o)
            orv::corrSepRowRow(k.data(), n, src.row<int16_t>(o), w, want.row<int16_t>(o), false);
        std::vector<int16_t> out(2 * w, 0x5555);
        const uint32_t step = 4, groups = (w - 2 * r) / 4;
        FilterCorrNxN_start(k.data() + r, r + 1, src.row<int16_t>(0), src.row<int16_t>(1), out.data(), step, r);
        FilterCorrNxN_central(k.data(), n, src.row<int16_t>(0), src.row<int16_t>(1), out.data() + 2 * r, step, groups);
        FilterCorrNxN_end(k.data(), 2 * r, src.row<int16_t>(0) + w - 2 * r, src.row<int16_t>(1) + w - 2 * r,
                          out.data() + 2 * (w - r), step, r);
        for (uint32_t p = 0; p < w; ++p) {
            if (p >= r + 4 * groups && p < w - r) continue;  // the caller's plain loop
            for (uint32_t o = 0; o < 2; ++o) ASSERT_EQ(want.row<int16_t>(o)[p], out[2 * p + o]) << n << " p " << p;
        }
    }
    // Nine taps of 4096 on 1000: 1125.
    std::vector<int16_t> k9(10, 4096), flat(64, 1000), out(2 * 8);
    FilterCorrNxN_central(k9.data(), 9, flat.data(), flat.data() + 32, out.data(), 4, 2);
    for (auto v : out) EXPECT_EQ(1125, v);
    // The u8 row pass stores the low 16 bits unsaturated; the column pass clamps negatives to 0.
    std::vector<uint8_t> white(64, 255);
    const int8_t k127[4] = {127, 127, 127, 127}, ones[4] = {1, 1, 1, 1};
    std::vector<int16_t> t(2 * 8);
    FilterCorrSepMxNu8_row_filtering(white.data(), t.data(), 12, k127, 4, 32, 0, 4);
    EXPECT_EQ(int16_t(4 * 127 * 255), t[0]);
    std::vector<int16_t> neg(64, -50);
    uint8_t d8[16];
    std::memset(d8, 9, sizeof d8);
    FilterCorrSepMxNu8_column_filtering(neg.data(), d8, 8, ones, 4, 64, 2, 2, 4);
    EXPECT_EQ(0, d8[0]);
    EXPECT_EQ(0, d8[1]);
}

TEST(CorrKernels, ConvolutionKernels) {
    // convMxNu8: [0 1 0 0] copies the next pixel; [0 3 0 0] >> 1 rounds.
    uint8_t row[16];
    for (int i = 0; i < 16; ++i) row[i] = uint8_t(5 + i);
    const int16_t copy[4] = {0, 1, 0, 0}, three[4] = {0, 3, 0, 0};
    uint8_t d[8] = {};
    convMxNu8(row, 8, copy, 4, 1, d, 0, 16, 1, 8);
    EXPECT_EQ(row[1], d[0]);
    EXPECT_EQ(row[8], d[7]);
    std::fill(row, row + 16, 5);
    convMxNu8(row, 4, three, 4, 1, d, 1, 16, 1, 8);
    EXPECT_EQ(8, d[0]);
    // The convBy kernels: grouped and single positions alike, stored transposed.
    Rng rng(2142);
    std::vector<int16_t> s(64), k(8);
    for (auto& v : s) v = int16_t(rng.u32());
    for (auto& v : k) v = int16_t(rng.range(-3000, 3000));
    std::vector<uint8_t> s8(64);
    for (auto& v : s8) v = uint8_t(rng.u32());
    for (uint32_t taps : {1u, 3u, 5u}) {
        int16_t out[2 * 6 * 2];
        auto check = [&](auto src, bool sat, uint32_t rows, const char* what) {
            for (uint32_t p = 0; p < 6; ++p)
                for (uint32_t o = 0; o < rows; ++o) {
                    int64_t sum = 0;
                    for (uint32_t t = 0; t < taps; ++t) sum += k[t] * int64_t(src[o * 32 + p + t]);
                    const int64_t e = sat ? std::clamp<int64_t>(sum, -32768, 32767) : int16_t(uint16_t(uint64_t(sum)));
                    ASSERT_EQ(e, out[p * 4 / 2 + o]) << what << " taps " << taps << " p " << p;
                }
        };
        convByRows16Sat_2R(s.data(), 6, 64, taps, out, 4, k.data());
        check(s.data(), true, 2, "rows sat 2R");
        convByRows16Wrap_2R(s.data(), 6, 64, taps, out, 4, k.data());
        check(s.data(), false, 2, "rows wrap 2R");
        convByRows16Sat_1R(s.data(), 6, 0, taps, out, 4, k.data());
        check(s.data(), true, 1, "rows sat 1R");
        convByRows16Wrap_1R(s.data(), 6, 0, taps, out, 4, k.data());
        check(s.data(), false, 1, "rows wrap 1R");
        convByCols16Sat_2R(s8.data(), 6, 32, taps, out, 4, k.data());
        check(s8.data(), true, 2, "cols sat");
        convByCols16Wrap_2R(s8.data(), 6, 32, taps, out, 4, k.data());
        check(s8.data(), false, 2, "cols wrap");
    }
    // ConvValids16: dstWidth 6 and 5 rows compute columns 0..3 of rows 0..3.
    std::vector<int16_t> a(10 * 6, 2), one(1, 3);
    std::vector<int32_t> o(6 * 5, -7);
    ConvValids16(a.data(), 10, 20, one.data(), 1, 1, 2, o.data(), 24, 6, 5);
    EXPECT_EQ(6, o[0]);
    EXPECT_EQ(6, o[3 * 6 + 3]);
    EXPECT_EQ(-7, o[4]);
    EXPECT_EQ(-7, o[4 * 6]);
}

class SepConvKernels : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(SepConvKernels);

TEST_P(SepConvKernels, FusedEqualsTheTwoPassesAndTheDefinition) {
    Rng rng(2144);
    for (uint32_t count : {1u, 2u}) {
        const uint32_t width = 128 * (count + 2);
        for (uint32_t taps : {1u, 3u, 5u, 9u}) {
            const uint32_t rowTaps = taps < 3 ? 3 : taps, r = rowTaps / 2;
            std::vector<int32_t> ct(taps), rt(rowTaps);
            std::vector<int16_t> ck(taps), rk(rowTaps);
            for (uint32_t i = 0; i < taps; ++i) {
                ck[i] = int16_t(rng.range(-128, 127));
                ct[i] = int32_t(uint32_t(uint8_t(ck[i])) * 0x01010101u);
            }
            for (uint32_t i = 0; i < rowTaps; ++i) {
                rk[i] = int16_t(rng.range(-300, 300));
                rt[i] = int32_t((uint32_t(uint16_t(rk[i])) << 16) | uint16_t(rk[i]));
            }
            orvt::EdgePlane src(width, taps + 1, width, orvt::EdgePlane::kEndAtPage);
            for (uint32_t y = 0; y <= taps; ++y)
                for (uint32_t x = 0; x < width; ++x) src.row(y)[x] = uint8_t(rng.u32());
            GuardedImage v(2 * width, 2), a(2 * width, 2), b(2 * width, 2), t(2 * width, 2);
            a.fill(0x66);
            b.fill(0x66);
            sobelConvByRow16(src.data(), count + 2, width, taps, ct.data(), v.as<int16_t>(), v.stride());
            for (uint32_t o = 0; o < 2; ++o)
                for (uint32_t x = 0; x < width; ++x) {
                    int64_t s = 0;
                    for (uint32_t k = 0; k < taps; ++k) s += ck[k] * int64_t(src.row(o + k)[x]);
                    ASSERT_EQ(int16_t(uint16_t(uint64_t(s))), v.row<int16_t>(o)[x]);
                }
            sobelConvByCol16(v.as<int16_t>(), rt.data(), a.as<int16_t>(), rowTaps, v.stride(), 2 * (count + 2), a.stride());
            ConvByRowCol16(src.data(), count, width, taps, ct.data(), t.as<int16_t>(), nullptr, rt.data(), b.as<int16_t>(),
                           rowTaps, t.stride(), 0, b.stride());
            ASSERT_TRUE(orvt::sameRows(a, b)) << "taps " << taps;
            for (uint32_t o = 0; o < 2; ++o) {
                for (uint32_t x = r; x + r < width; ++x) {
                    int64_t s = 0;
                    for (uint32_t k = 0; k < rowTaps; ++k) s += rk[k] * int64_t(v.row<int16_t>(o)[x - r + k]);
                    ASSERT_EQ(int16_t(uint16_t(uint64_t(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX)))), a.row<int16_t>(o)[x]);
                }
                EXPECT_EQ(0x6666, uint16_t(a.row<int16_t>(o)[0]));
                for (uint32_t x = 0; x < width; ++x)
                    if (x < 64 || x >= width - 64) {
                        ASSERT_EQ(v.row<int16_t>(o)[x], t.row<int16_t>(o)[x]);
                    }
            }
            EXPECT_TRUE(orvt::intact(a) && orvt::intact(b) && orvt::intact(t));
        }
    }
    // 127 and 2 on two rows of 255 wrap: 255 * 129 - 65536.
    uint8_t white[2 * 128 + 128];
    std::memset(white, 255, sizeof white);
    const int32_t tab[2] = {0x7F7F7F7F, 0x02020202};
    int16_t out[2 * 128];
    sobelConvByRow16(white, 1, 128, 2, tab, out, 256);
    EXPECT_EQ(255 * 129 - 65536, out[0]);
}

#if ORVIK_HAVE_OPENCV
// OpenCV as a second oracle, in double precision with the same integer taps
// (exact sums), the definitions' shift and saturation applied here: the NxN
// correlation's interior is filter2D's (N <= 7, below its DFT path); the
// convolution is filter2D with the kernel flipped and the anchor at
// (M/2, N/2), replicated or zero border; the separable
// convolution is sepFilter2D with both kernels flipped.
cv::Mat matOf(const GuardedImage& img, uint32_t w, uint32_t h, int type) {
    return cv::Mat(int(h), int(w), type, img.data(), img.stride());
}

TEST(CorrOpenCV, FilterAndSepFilterAgree) {
    Rng rng(2190);
    for (int iter = 0; iter < 20; ++iter) {
        const uint32_t n = uint32_t(rng.range(1, 7)), w = n + 1 + uint32_t(rng.range(0, 80)), h = n + 1 + uint32_t(rng.range(0, 60));
        GuardedImage src(w, h);
        src.fillRandom(rng);
        const cv::Mat s = matOf(src, w, h, CV_8U);
        // NxN correlation, s16 output, shift 0.
        const auto k8 = randomS8(rng, size_t(n) * n);
        cv::Mat kd(static_cast<int>(n), static_cast<int>(n), CV_64F);
        for (uint32_t i = 0; i < n * n; ++i) kd.at<double>(int(i / n), int(i % n)) = k8[i];
        cv::Mat sums;
        cv::filter2D(s, sums, CV_64F, kd, cv::Point(int(n / 2), int(n / 2)), 0, cv::BORDER_REPLICATE);
        GuardedImage d(2 * w, h);
        ASSERT_EQ(0, orvFilterCorrNxNu8s16(k8.data(), n, 0, src.data(), w, h, 0, d.as<int16_t>(), 0));
        for (uint32_t y = n / 2; y + n / 2 < h; ++y)
            for (uint32_t x = n / 2; x + n / 2 < w; ++x)
                ASSERT_EQ(std::clamp<int64_t>(int64_t(sums.at<double>(int(y), int(x))), -32768, 32767), at<int16_t>(d, x, y));
        // MxN convolution, s16 output.
        const uint32_t m = uint32_t(rng.range(1, 7));
        std::vector<int16_t> k16(size_t(m) * n);
        for (auto& t : k16) t = int16_t(rng.range(-100, 100));
        cv::Mat kf(static_cast<int>(n), static_cast<int>(m), CV_64F);
        for (uint32_t r = 0; r < n; ++r)
            for (uint32_t c = 0; c < m; ++c) kf.at<double>(int(n - 1 - r), int(m - 1 - c)) = k16[r * m + c];
        const int bt = int(rng.range(1, 2));
        const uint32_t bv = uint32_t(rng.range(0, 255));
        cv::filter2D(s, sums, CV_64F, kf, cv::Point(int(m / 2), int(n / 2)), 0,
                     bt == 2 ? cv::BORDER_REPLICATE : cv::BORDER_CONSTANT);
        if (bt == 1 && bv) {  // a constant other than 0: OpenCV borders with 0, so the frame is checked by definition only
            ASSERT_EQ(0, orvFilterConvolveMxNu8s16(k16.data(), m, n, 0, src.data(), w, h, 0, d.as<int16_t>(), 0, bt, bv));
        } else {
            ASSERT_EQ(0, orvFilterConvolveMxNu8s16(k16.data(), m, n, 0, src.data(), w, h, 0, d.as<int16_t>(), 0, bt, 0));
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(std::clamp<int64_t>(int64_t(sums.at<double>(int(y), int(x))), -32768, 32767), at<int16_t>(d, x, y))
                        << x << "," << y;
        }
        // Separable convolution, replicated border (odd N).
        const uint32_t sn = 1 + 2 * uint32_t(rng.range(0, 3));
        std::vector<int16_t> rk(sn), ck(sn);
        for (auto& t : rk) t = int16_t(rng.range(-40, 40));
        for (auto& t : ck) t = int16_t(rng.range(-40, 40));
        cv::Mat kx(static_cast<int>(sn), 1, CV_64F), ky(static_cast<int>(sn), 1, CV_64F);
        for (uint32_t i = 0; i < sn; ++i) {
            kx.at<double>(int(sn - 1 - i)) = rk[i];
            ky.at<double>(int(sn - 1 - i)) = ck[i];
        }
        cv::sepFilter2D(s, sums, CV_64F, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        ASSERT_EQ(0, orvFilterConvSepMxNs16(src.data(), w, h, w, rk.data(), sn, 0, ck.data(), sn, 0, d.as<int16_t>(), d.stride(),
                                            2, 0, 0));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(std::clamp<int64_t>(int64_t(sums.at<double>(int(y), int(x))), -32768, 32767), at<int16_t>(d, x, y))
                    << "sep " << x << "," << y;
    }
}
#endif


// ---- hostile calls ----

// The entries with strides, each call valid at its rows' strides.
std::vector<orvt::hostile::Entry> corrHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::Entry;
    using orvt::hostile::srcDst;
    auto s16 = [](uint8_t* p) { return reinterpret_cast<int16_t*>(p); };
    static const int8_t k8[25] = {1, -2, 3, 1, 0, 2, 5, -1, 1, 1, 0, 3, 7, -3, 2, 1, 1, 0, -2, 4, 2, 1, 3, 1, -1};
    static const float kf[25] = {0.5f, 1, 0.25f, -1, 2, 1, 0, 1, 0.5f, 1, 3, 1, -2, 1, 0, 1, 1, 0.5f, 1, 1, 0, 1, 2, 1, 1};
    static const int16_t k16[25] = {1, 2, -3, 4, 1, 0, 5, 2, 1, -1, 3, 1, 9, 1, 3, -1, 1, 2, 5, 0, 1, 4, -3, 2, 1};
    static const int16_t q15[17] = {300, 900, 1500, 2100, 2600, 3000, 3300, 3500, 3600,
                                    3500, 3300, 3000, 2600, 2100, 1500, 900, 300};
    std::vector<Entry> e{
        srcDst("orvFilterCorrNxNu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterCorrNxNu8(k8, 5, 4, s, w, h, ss, d, ds));
        }),
        srcDst("orvFilterCorrNxNu8s16", w, h, 1, 2, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterCorrNxNu8s16(k8, 5, 2, s, w, h, ss, s16(d), ds));
        }),
        srcDst("orvFilterCorrNxNu8f32", w, h, 1, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterCorrNxNu8f32(kf, 5, s, w, h, ss, reinterpret_cast<float*>(d), ds));
        }),
        srcDst("orvFilterConvolveMxNu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterConvolveMxNu8(k16, 5, 3, 5, s, w, h, ss, d, ds, orvBorderType(2), 0));
        }),
        srcDst("orvFilterConvolveMxNu8s16", w, h, 1, 2, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterConvolveMxNu8s16(k16, 3, 5, 1, s, w, h, ss, s16(d), ds, orvBorderType(1), 7));
        }),
        srcDst("orvFilterCorr3x3s8_v2", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            orvFilterCorr3x3s8_v2(k8, s, w, h, ss, d, ds);
            return -1;
        }),
        srcDst("orvFilterCorrSepMxNu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterCorrSepMxNu8(k8, 5, k8 + 5, 3, 3, s, w, h, ss, d, ds));
        }),
        srcDst("orvFilterConvSepMxNs16", w, h, 1, 2, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvFilterConvSepMxNs16(s, w, h, ss, k16, 5, 0, k16 + 5, 5, 0, s16(d), ds, orvBorderType(2), 0,
                                              0));
        }),
        Entry{"orvConvValids16",
              {{2 * w, h, 0, false}, {2 * 5, 3, 1, false}, {4 * (w - 4), h - 2, 2, true}},
              [=](uint8_t* const* p, const uint32_t* s) {
                  orvConvValids16(s16(p[0]), w, h, s[0], s16(p[1]), 5, 3, s[1], reinterpret_cast<int32_t*>(p[2]), s[2]);
                  return -1;
              }},
    };
    // The separable s16 correlations: the intermediate's rows srcStride apart.
    using SepFn = void (*)(const int16_t*, const int16_t*, uint32_t, uint32_t, uint32_t, int16_t*, int16_t*, uint32_t);
    const std::pair<const char*, SepFn> fixed[] = {{"orvFilterCorrSep9x9s16_v2", orvFilterCorrSep9x9s16_v2},
                                                   {"orvFilterCorrSep11x11s16_v2", orvFilterCorrSep11x11s16_v2},
                                                   {"orvFilterCorrSep13x13s16_v2", orvFilterCorrSep13x13s16_v2},
                                                   {"orvFilterCorrSep15x15s16_v2", orvFilterCorrSep15x15s16_v2},
                                                   {"orvFilterCorrSep17x17s16_v2", orvFilterCorrSep17x17s16_v2}};
    const std::vector<orvt::hostile::Plane> sepPlanes{{2 * w, h, 0, false}, {2 * w, h, 0, true}, {2 * w, h, 1, true}};
    for (uint32_t n : {5u, 7u})
        e.push_back(Entry{"orvFilterCorrSepNxNs16 " + std::to_string(n), sepPlanes,
                          [=](uint8_t* const* p, const uint32_t* s) {
                              orvFilterCorrSepNxNs16(q15, n, s16(p[0]), w, h, s[0], s16(p[1]), s16(p[2]), s[1]);
                              return -1;
                          }});
    for (auto [name, fn] : fixed)
        e.push_back(Entry{name, sepPlanes, [=, fn = fn](uint8_t* const* p, const uint32_t* s) {
                              fn(q15, s16(p[0]), w, h, s[0], s16(p[1]), s16(p[2]), s[1]);
                              return -1;
                          }});
    return e;
}

TEST(CorrHostile, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(corrHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST(CorrHostile, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(corrHostileEntries(w, h));
}

// The separable s16 kernel size over the full 32-bit range: only the taps
// within max(w, h) - 1 of tap knl_n/2 meet the image, so a kernel longer
// than that gives the result of the shortest one holding the same taps.
TEST(CorrHostile, SepNxNs16KernelSizeOverTheFullRange) {
    constexpr uint32_t w = 20, h = 12, reach = w - 1, centre = reach + 1;
    std::vector<int16_t> base(2 * reach + 3);
    Rng rng(0x29);
    for (int16_t& t : base) t = int16_t(rng.range(-1000, 3000));
    auto kernelFor = [&](uint32_t n) {  // tap n/2 at base[centre]
        return reinterpret_cast<const int16_t*>(reinterpret_cast<uintptr_t>(base.data()) +
                                                2 * (uintptr_t(centre) - uintptr_t(n / 2)));
    };
    orvt::hostile::expectSizeArgument(
        "orvFilterCorrSepNxNs16", {{2 * w, h, 0, false}, {2 * w, h, 0, true}, {2 * w, h, 1, true}},
        [&](uint8_t* const* p, const uint32_t* s, uint32_t n) {
            auto s16 = [](uint8_t* q) { return reinterpret_cast<int16_t*>(q); };
            orvFilterCorrSepNxNs16(kernelFor(n), n, s16(p[0]), w, h, s[0], s16(p[1]), s16(p[2]), s[1]);
            return -1;
        },
        [&](uint32_t n) { return n <= 2 * reach + 2 ? n : 2 * reach + 1 + (n % 2 == 0); },
        orvt::hostile::sizeValues(2 * reach + 5));
}


// The NxN correlations' N (below both image sides) and the separable u8
// correlation's row kernel length (1 .. 32): any other refused unread.
TEST(CorrHostile, KernelSizesHeldOrRefused) {
    constexpr uint32_t w = 20, h = 12;
    std::vector<int8_t> k8(h * h);
    std::vector<float> kf(h * h);
    Rng rng(0x2a);
    for (size_t i = 0; i < k8.size(); ++i) {
        k8[i] = int8_t(rng.range(-8, 8));
        kf[i] = float(rng.range(-8, 8)) * 0.25f;
    }
    const auto nxn = [](uint32_t n) { return n >= 1 && n < h ? n : 0u; };
    const std::vector<uint32_t> values = orvt::hostile::sizeValues(h);
    orvt::hostile::expectSizeArgument(
        "orvFilterCorrNxNu8", {{w, h, 0, false}, {w, h, 1, true}},
        [&](uint8_t* const* p, const uint32_t* s, uint32_t n) {
            return int(orvFilterCorrNxNu8(k8.data(), n, 3, p[0], w, h, s[0], p[1], s[1]));
        },
        nxn, values);
    orvt::hostile::expectSizeArgument(
        "orvFilterCorrNxNu8s16", {{w, h, 0, false}, {2 * w, h, 1, true}},
        [&](uint8_t* const* p, const uint32_t* s, uint32_t n) {
            return int(orvFilterCorrNxNu8s16(k8.data(), n, 1, p[0], w, h, s[0], reinterpret_cast<int16_t*>(p[1]), s[1]));
        },
        nxn, values);
    orvt::hostile::expectSizeArgument(
        "orvFilterCorrNxNu8f32", {{w, h, 0, false}, {4 * w, h, 1, true}},
        [&](uint8_t* const* p, const uint32_t* s, uint32_t n) {
            return int(orvFilterCorrNxNu8f32(kf.data(), n, p[0], w, h, s[0], reinterpret_cast<float*>(p[1]), s[1]));
        },
        nxn, values);
    std::vector<int8_t> ky(5, 3);
    orvt::hostile::expectSizeArgument(
        "orvFilterCorrSepMxNu8", {{w, h, 0, false}, {w, h, 1, true}},
        [&](uint8_t* const* p, const uint32_t* s, uint32_t n) {
            return int(orvFilterCorrSepMxNu8(k8.data(), n, ky.data(), 5, 3, p[0], w, h, s[0], p[1], s[1]));
        },
        [](uint32_t n) { return n >= 1 && n <= 32 ? n : 0u; }, orvt::hostile::sizeValues(33));
}

// Kernel sizes whose working memory passes 32 bits: out of memory (5) before
// the kernel is read or anything is written, on every path. The MxN
// convolution's bordered copy (both paths; the pool path's also with its
// rows rounded up to 8 and the rotated kernel after it), and the separable
// u8 correlation's column kernel padded to whole words. Each kernel here
// holds one tap.
TEST(CorrHostile, KernelSizesPast32BitsOfMemoryGive5) {
    struct Row {
        uint32_t m, n, w, h;
    };
    // w 8: the pool path (aligned rows, a width of 4s); w 6: the C form.
    const Row rows[] = {{0xffffffffu, 1, 8, 2},  {1, 0xffffffffu, 8, 2},     {0xfffffffeu, 3, 6, 3},
                        {0x10001u, 0x10001u, 8, 4}, {0x10001u, 0x10001u, 6, 4}, {3, 0x80000001u, 6, 2},
                        {1, 0x10000001u, 8, 2}};  // the last one only past 32 bits with the pool path's rows of 16
    const int16_t k16[1] = {1};
    Rng rng(0x2b);
    for (const Row& r : rows) {
        GuardedImage src(r.w, r.h), d8(r.w, r.h, 8 * ((r.w + 7) / 8)), d16(2 * r.w, r.h, 8 * ((2 * r.w + 7) / 8));
        src.fillRandom(rng);
        d8.fillRandom(rng);
        d16.fillRandom(rng);
        const GuardedImage b8 = copyOf(d8), b16 = copyOf(d16);
        const auto ctx = ::testing::Message() << "M " << r.m << " N " << r.n << " w " << r.w << " h " << r.h;
        const bool pool = r.w % 4 == 0;
        EXPECT_EQ(5, orvFilterConvolveMxNu8(k16, r.m, r.n, 0, src.data(), r.w, r.h, src.stride(), d8.data(), d8.stride(),
                                            orvBorderType(2), 0))
            << ctx;
        EXPECT_EQ(5, orvFilterConvolveMxNu8s16(k16, r.m, r.n, 0, src.data(), r.w, r.h, src.stride(), d16.as<int16_t>(),
                                               d16.stride(), orvBorderType(1), 7))
            << ctx;
        if (!pool) {
            EXPECT_EQ(5u, orvFilterConvolveMxNu8C(k16, r.m, r.n, 0, src.data(), r.w, r.h, src.stride(), d8.data(),
                                                  d8.stride(), orvBorderType(2), 0))
                << ctx;
            EXPECT_EQ(5u, orvFilterConvolveMxNu8s16C(k16, r.m, r.n, 0, src.data(), r.w, r.h, src.stride(),
                                                     d16.as<int16_t>(), d16.stride(), orvBorderType(0), 0))
                << ctx;
        }
        EXPECT_TRUE(sameRows(b8, d8)) << ctx;
        EXPECT_TRUE(sameRows(b16, d16)) << ctx;
        EXPECT_TRUE(orvt::intact(d8) && orvt::intact(d16)) << ctx;
    }
    // The separable u8 correlation: a column kernel of 2^32 - 3 taps or more
    // pads past 32 bits; a zero one fails the check.
    constexpr uint32_t w = 20, h = 12;
    const int8_t kx[3] = {1, 2, 1}, ky[1] = {1};
    GuardedImage src(w, h), dst(w, h);
    src.fillRandom(rng);
    dst.fillRandom(rng);
    const GuardedImage before = copyOf(dst);
    for (const auto& [ny, want] : {std::pair{0xfffffffdu, 5}, {0xfffffffeu, 5}, {0xffffffffu, 5}, {0u, 3}}) {
        EXPECT_EQ(want, orvFilterCorrSepMxNu8(kx, 3, ky, ny, 2, src.data(), w, h, src.stride(), dst.data(), dst.stride()))
            << "ny " << ny;
        EXPECT_TRUE(sameRows(before, dst)) << "ny " << ny;
    }
    EXPECT_TRUE(orvt::intact(dst));
}

}  // namespace
