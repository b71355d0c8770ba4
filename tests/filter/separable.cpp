// The separable filter engine against an independent direct sum of its
// definition: both kernels flipped, the source extended by the border rule,
// the interior by the kernel shapes' formulas (the kernels mirrored), the
// frame by every tap; 16-bit intermediate and row sums wrapped where the
// gains allow them, saturated 32-bit sums elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "orvik/filter/separable.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

struct SepCase {
    std::vector<int16_t> row, col;
    uint32_t rowType = 0, colType = 0;
};

// The kernel the shape's formula applies: taps 0..r mirrored (symmetric),
// or 0..r-1 mirrored with opposite sign and no centre (antisymmetric).
std::vector<int64_t> shaped(const std::vector<int16_t>& k, uint32_t type) {
    const size_t n = k.size(), r = n / 2;
    std::vector<int64_t> s(n, 0);
    for (size_t j = 0; j < n; ++j) {
        const size_t m = std::min(j, n - 1 - j);
        if (type == 1 || type == 3) s[j] = m < r || j == r ? k[m] : 0;
        else if (type == 2 || type == 4) s[j] = m < r ? (j < r ? k[m] : -int64_t(k[m])) : 0;
        else s[j] = k[j];
    }
    if (type == 1 || type == 3) s[r] = k[r];
    return s;
}

// Expected result, -1000000 where the engine writes nothing.
std::vector<int64_t> reference(const GuardedImage& src, uint32_t w, uint32_t h, const SepCase& c, int bt, int bv,
                               int region) {
    const int64_t m = c.row.size(), n = c.col.size(), rr = m / 2, rc = n / 2;
    int64_t colPos = 0, colNeg = 0, rowAbs = 0;
    for (auto t : c.col) (t > 0 ? colPos : colNeg) += t > 0 ? t : -int64_t(t);
    for (auto t : c.row) rowAbs += t < 0 ? -int64_t(t) : t;
    const int64_t gain = std::max(colPos, colNeg);
    const bool t16 = 255 * gain <= 32767, exact16 = t16 && 255 * gain * rowAbs <= 32767;
    const int64_t vb = bt ? bv : 0;
    auto S = [&](int64_t y, int64_t x) -> int64_t {
        if (y >= 0 && y < h && x >= 0 && x < w) return src.row(uint32_t(y))[x];
        if (bt == 2) return src.row(uint32_t(std::clamp<int64_t>(y, 0, h - 1)))[std::clamp<int64_t>(x, 0, w - 1)];
        return vb;
    };
    auto wrapT = [&](int64_t v) { return t16 ? int64_t(int16_t(uint16_t(uint64_t(v)))) : int64_t(int32_t(uint32_t(uint64_t(v)))); };
    const auto colShaped = shaped(c.col, c.colType), rowShaped = shaped(c.row, c.rowType);
    auto frameRow = [&](int64_t y) { return y < rc || y >= int64_t(h) - rc; };
    auto frameCol = [&](int64_t x) { return x < rr || x >= int64_t(w) - rr; };
    // T(y, x) as the engine forms it for the region.
    auto T = [&](int64_t y, int64_t x) -> int64_t {
        if (x < 0 || x >= w) {
            if (bt == 2) x = std::clamp<int64_t>(x, 0, w - 1);
            else return wrapT((colPos - colNeg) * vb);
        }
        const bool typed = !frameRow(y) && region != 1;
        int64_t s = 0;
        for (int64_t j = 0; j < n; ++j) s += (typed ? colShaped[j] : c.col[j]) * S(y + rc - j, x);
        return wrapT(s);
    };
    std::vector<int64_t> out(size_t(w) * h, -1000000);
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            const bool fr = frameRow(y), fc = frameCol(x);
            const bool frame = fr || fc;
            if (bt == 0 && frame) continue;
            if (region == 1 && !frame) continue;
            if (region == 2 && frame) continue;
            const bool typed = !fc && region != 1;
            int64_t s = 0;
            for (int64_t k = 0; k < m; ++k) s += (typed ? rowShaped[k] : c.row[k]) * T(y, x + rr - k);
            out[size_t(y) * w + x] = exact16 ? int64_t(int16_t(uint16_t(uint64_t(s))))
                                             : std::clamp<int64_t>(int32_t(uint32_t(uint64_t(s))), -32768, 32767);
        }
    return out;
}

::testing::AssertionResult matches(const std::vector<int64_t>& want, const GuardedImage& dst, const GuardedImage& before,
                                   uint32_t w, uint32_t h) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t got = dst.row<int16_t>(y)[x];
            const int64_t exp = want[size_t(y) * w + x] == -1000000 ? before.row<int16_t>(y)[x] : want[size_t(y) * w + x];
            if (got != exp)
                return ::testing::AssertionFailure() << "at (" << x << ", " << y << ") expected " << exp << " got " << got;
        }
    return orvt::intact(dst);
}

uint32_t run(const GuardedImage& src, uint32_t w, uint32_t h, const SepCase& c, GuardedImage& dst, int bt, int bv,
             int region) {
    return iorvFilterSeparableu8s16C(src.data(), w, h, src.stride(), c.row.data(), uint32_t(c.row.size()), c.rowType,
                                     c.col.data(), uint32_t(c.col.size()), c.colType, dst.as<int16_t>(), dst.stride(),
                                     bt, uint32_t(bv), uint32_t(region));
}

const SepCase kSobel3dx{{1, 0, -1}, {1, 2, 1}, 2, 3};
const SepCase kSobel3dy{{1, 2, 1}, {1, 0, -1}, 1, 4};

TEST(SeparableEngine, SobelValuesOfTheDefinition) {
    // Horizontal ramp, replicate: dx 8 inside, 4 on columns 0 and W-1.
    const uint32_t w = 9, h = 6;
    GuardedImage src(w, h), dst(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(x);
    ASSERT_EQ(0u, run(src, w, h, kSobel3dx, dst, 2, 0, 0));
    for (uint32_t y = 0; y < h; ++y) {
        EXPECT_EQ(4, dst.row<int16_t>(y)[0]);
        EXPECT_EQ(8, dst.row<int16_t>(y)[4]);
        EXPECT_EQ(4, dst.row<int16_t>(y)[w - 1]);
    }
    // Constant 100, constant border 0.
    src.fill(100);
    ASSERT_EQ(0u, run(src, w, h, kSobel3dx, dst, 1, 0, 0));
    EXPECT_EQ(0, dst.row<int16_t>(3)[4]);
    EXPECT_EQ(400, dst.row<int16_t>(3)[0]);
    EXPECT_EQ(-400, dst.row<int16_t>(3)[w - 1]);
    EXPECT_EQ(300, dst.row<int16_t>(0)[0]);
    // White image, constant 255 border: sum(row) * sum(col) * 255 saturated.
    src.fill(255);
    const SepCase ones{{127, 127, 127, 127, 127, 127, 127}, {1, 1, 1, 1, 1, 1, 1}, 1, 3};
    ASSERT_EQ(0u, run(src, w, h, ones, dst, 1, 255, 0));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(32767, dst.row<int16_t>(y)[x]);
    EXPECT_TRUE(orvt::intact(dst));
}

TEST(SeparableEngine, RandomKernelsSizesBordersRegions) {
    Rng rng(140);
    const int16_t extremes[] = {-32768, 32767, -128, 127, 128, -129, 0, 1, -1};
    for (int iter = 0; iter < 400; ++iter) {
        SepCase c;
        const uint32_t m = 1 + 2 * uint32_t(rng.range(0, 4)), n = 1 + 2 * uint32_t(rng.range(0, 4));
        const int mag = int(rng.range(0, 3));
        const int64_t lim = mag == 0 ? 4 : mag == 1 ? 30 : mag == 2 ? 200 : 32767;
        for (uint32_t i = 0; i < m; ++i) c.row.push_back(int16_t(rng.range(-lim, lim)));
        for (uint32_t i = 0; i < n; ++i) c.col.push_back(int16_t(rng.range(-lim, lim)));
        if (rng.range(0, 5) == 0) c.row[rng.range(0, m - 1)] = extremes[rng.range(0, 8)];
        if (rng.range(0, 5) == 0) c.col[rng.range(0, n - 1)] = extremes[rng.range(0, 8)];
        c.rowType = uint32_t(rng.range(0, 2));
        const uint32_t ct[] = {0, 3, 4};
        c.colType = ct[rng.range(0, 2)];
        // Mostly kernels of the shape they claim; sometimes not (the interior mirrors).
        if (rng.range(0, 3)) {
            for (uint32_t i = 0; i < m / 2; ++i) c.row[m - 1 - i] = c.rowType == 2 ? int16_t(-c.row[i]) : c.rowType == 1 ? c.row[i] : c.row[m - 1 - i];
            for (uint32_t i = 0; i < n / 2; ++i) c.col[n - 1 - i] = c.colType == 4 ? int16_t(-c.col[i]) : c.colType == 3 ? c.col[i] : c.col[n - 1 - i];
        }
        const uint32_t w = uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 30));
        const int bt = int(rng.range(0, 2)), bv = int(rng.range(0, 255)), region = int(rng.range(0, 2));
        GuardedImage src(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
        src.fillRandom(rng);
        if (rng.range(0, 3) == 0) src.fill(uint8_t(rng.range(0, 1) * 255));
        GuardedImage dst(2 * w, h, orvt::randomStride(rng, 2 * w, 2), orvt::randomOffset(rng, 2));
        dst.fillRandom(rng);
        GuardedImage before(2 * w, h, dst.stride());
        before.copyRowsFrom(dst);
        ASSERT_EQ(0u, run(src, w, h, c, dst, bt, bv, region));
        ASSERT_TRUE(matches(reference(src, w, h, c, bt, bv, region), dst, before, w, h))
            << "iter " << iter << " w " << w << " h " << h << " m " << m << " n " << n << " bt " << bt << " region "
            << region;
    }
}

TEST(SeparableEngine, ImagesSmallerThanTheKernelReadOnlyTheImage) {
    // Page-fenced source rows: a read past the last row or before the first faults.
    const SepCase k7{{1, 2, 3, 4, 3, 2, 1}, {1, -2, 3, 0, -3, 2, -1}, 1, 0};
    for (uint32_t w : {1u, 2u, 3u, 6u})
        for (uint32_t h : {1u, 2u, 5u, 7u})
            for (int bt : {1, 2})
                for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                    orvt::EdgePlane src(w, h, w, side);
                    GuardedImage img(w, h);
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = img.row(y)[x] = uint8_t(17 * x + 5 * y);
                    GuardedImage dst(2 * w, h), before(2 * w, h);
                    before.copyRowsFrom(dst);
                    ASSERT_EQ(0u, iorvFilterSeparableu8s16C(src.data(), w, h, w, k7.row.data(), 7, 1, k7.col.data(), 7,
                                                            0, dst.as<int16_t>(), dst.stride(), bt, 9, 0));
                    ASSERT_TRUE(matches(reference(img, w, h, k7, bt, 9, 0), dst, before, w, h)) << w << "x" << h;
                }
}

TEST(SeparableEngine, StatusesAndWhatIsWritten) {
    const uint32_t w = 12, h = 8;
    GuardedImage src(w, h), dst(2 * w, h), before(2 * w, h);
    src.fill(50);
    dst.fill(0x77);
    before.copyRowsFrom(dst);
    struct Row {
        int bt, region;
        uint32_t rowType, colType, status;
        bool untouched;
    } table[] = {
        {0, 1, 0, 0, 0, true},   // no border, frame only: nothing to do
        {3, 0, 0, 0, 3, true},   // bad border where the frame is produced
        {3, 1, 0, 0, 3, true},
        {1, 0, 7, 0, 3, true},   // bad row shape where the interior is produced
        {1, 1, 7, 9, 0, false},  // shapes unused for the frame
        {1, 2, 0, 9, 3, true},   // bad column shape
        {1, 2, 0, 1, 3, true},   // a row shape for the column kernel
        {1, 5, 0, 0, 0, true},   // no such region: nothing
    };
    for (const auto& t : table) {
        dst.copyRowsFrom(before);
        SepCase c = kSobel3dx;
        c.rowType = t.rowType;
        c.colType = t.colType;
        EXPECT_EQ(t.status, run(src, w, h, c, dst, t.bt, 0, t.region)) << t.bt << " " << t.region;
        EXPECT_EQ(t.untouched, bool(orvt::sameRows(before, dst))) << t.bt << " " << t.region;
    }
    // Scratch refused: 5 and nothing written, for both intermediates and the window.
    const SepCase big{{1, 2, 1}, {100, 100, 1}, 1, 0};  // colGain 201: 32-bit intermediate
    for (const SepCase* c : {&kSobel3dx, &big})
        for (uint32_t nth : {1u, 2u}) {
            dst.copyRowsFrom(before);
            platform_heap_refuse_nth(nth);
            EXPECT_EQ(5u, run(src, w, h, *c, dst, 2, 0, 0));
            platform_heap_refuse_nth(0);
            EXPECT_TRUE(orvt::sameRows(before, dst));
        }
    // Null pointers and empty kernels are refused; empty images do nothing.
    SepCase c = kSobel3dx;
    EXPECT_EQ(3u, iorvFilterSeparableu8s16C(nullptr, w, h, w, c.row.data(), 3, 2, c.col.data(), 3, 3,
                                            dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3u, iorvFilterSeparableu8s16C(src.data(), w, h, w, nullptr, 3, 2, c.col.data(), 3, 3,
                                            dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(3u, iorvFilterSeparableu8s16C(src.data(), w, h, w, c.row.data(), 0, 2, c.col.data(), 3, 3,
                                            dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    EXPECT_EQ(0u, iorvFilterSeparableu8s16C(src.data(), 0, h, w, c.row.data(), 3, 2, c.col.data(), 3, 3,
                                            dst.as<int16_t>(), dst.stride(), 2, 0, 0));
    // Intermediates too large for the allocator: 5.
    EXPECT_EQ(5u, iorvFilterSeparableu8s16C(src.data(), 0x10000u, 0x10000u, 0, c.row.data(), 3, 2, c.col.data(), 3,
                                            3, dst.as<int16_t>(), 0, 2, 0, 0));
}

TEST(SeparableEngine, ColumnPassMatchesTheEngineIntermediate) {
    // The 16-bit column pass: T of a 5-tap smoothing kernel down a random image.
    Rng rng(3140);
    const uint32_t w = 37, h = 23;
    GuardedImage src(w, h);
    src.fillRandom(rng);
    const int16_t col[5] = {1, 4, 6, 4, 1};
    for (int bt : {1, 2}) {
        GuardedImage tmp(2 * w, h, 0, 0);
        ASSERT_EQ(0u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 3, tmp.as<int16_t>(), tmp.stride(),
                                                       bt, 33, 0, 5));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                int64_t s = 0;
                for (int j = 0; j < 5; ++j) {
                    const int64_t yy = int64_t(y) + 2 - j;
                    s += col[j] * (yy >= 0 && yy < h ? src.row(uint32_t(yy))[x]
                                   : bt == 2 ? src.row(uint32_t(std::clamp<int64_t>(yy, 0, h - 1)))[x] : 33);
                }
                ASSERT_EQ(s, tmp.row<int16_t>(y)[x]) << x << "," << y;
            }
        EXPECT_TRUE(orvt::intact(tmp));
    }
    GuardedImage tmp(2 * w, h);
    EXPECT_EQ(3u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 1, tmp.as<int16_t>(), tmp.stride(), 2,
                                                   0, 0, 5));
    EXPECT_EQ(3u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 0, tmp.as<int16_t>(), tmp.stride(), 5,
                                                   0, 1, 5));
    platform_heap_refuse_nth(1);
    EXPECT_EQ(5u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 0, tmp.as<int16_t>(), tmp.stride(), 2,
                                                   0, 0, 5));
    platform_heap_refuse_nth(0);
}

}  // namespace
