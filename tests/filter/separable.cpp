// The separable filter engine against an independent direct sum of its
// definition (separable_ref.h): every kernel shape, border type, region and
// arithmetic, images smaller than the kernels, statuses and scratch refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "hostile.h"
#include "orvik/filter/corr.h"
#include "orvik/filter/separable.h"
#include "orvt.h"
#include "path_support.h"
#include "separable_ref.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using namespace sepref;

// Runs the engine on one case and returns its status. The codes as used below: border 0 is none, 1
// the constant bv, 2 the repeated edge; region 0 is the whole output, 1 the frame where a kernel
// reaches outside the image, 2 the interior.
uint32_t run(const GuardedImage& src, uint32_t w, uint32_t h, const SepCase& c, GuardedImage& dst, int bt, int bv,
             int region) {
    return iorvFilterSeparableu8s16C(src.data(), w, h, src.stride(), c.row.data(), uint32_t(c.row.size()), c.rowType,
                                     c.col.data(), uint32_t(c.col.size()), c.colType, dst.as<int16_t>(), dst.stride(),
                                     bt, uint32_t(bv), uint32_t(region));
}

// Taps first, then the claimed shapes: row type 1 is symmetric and 2 antisymmetric, column type 3
// symmetric and 4 antisymmetric, 0 claims nothing. Kernels are applied as convolutions, so the row
// {1, 0, -1} weighs the right neighbour by +1 and the left by -1.
const SepCase kSobel3dx{{1, 0, -1}, {1, 2, 1}, 2, 3};
const SepCase kSobel3dy{{1, 2, 1}, {1, 0, -1}, 1, 4};

TEST(SeparableEngine, SobelValuesOfTheDefinition) {
    // Horizontal ramp, replicate: dx 8 inside, 4 on columns 0 and W-1.
    const uint32_t w = 9, h = 6;
    // Output pixels are 16-bit, so the destination is 2 * w bytes wide.
    GuardedImage src(w, h), dst(2 * w, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = uint8_t(x);
    ASSERT_EQ(0u, run(src, w, h, kSobel3dx, dst, 2, 0, 0));
    for (uint32_t y = 0; y < h; ++y) {
        // Inside the ramp, right less left is 2, and the column sum 4 makes it 8. At column 0 the
        // left neighbour repeats the edge, so the difference is 1 and the result 4.
        EXPECT_EQ(4, dst.row<int16_t>(y)[0]);
        EXPECT_EQ(8, dst.row<int16_t>(y)[4]);
        EXPECT_EQ(4, dst.row<int16_t>(y)[w - 1]);
    }
    // Constant 100, constant border 0.
    src.fill(100);
    ASSERT_EQ(0u, run(src, w, h, kSobel3dx, dst, 1, 0, 0));
    EXPECT_EQ(0, dst.row<int16_t>(3)[4]);
    // At column 0 the left neighbour is the border's 0: (100 - 0) * 4 = 400, and the opposite side
    // has the sign reversed. In the corner the row above is 0 as well, so only the column weights
    // 2 + 1 remain and the result is 300.
    EXPECT_EQ(400, dst.row<int16_t>(3)[0]);
    EXPECT_EQ(-400, dst.row<int16_t>(3)[w - 1]);
    EXPECT_EQ(300, dst.row<int16_t>(0)[0]);
    // White image, constant 255 border: sum(row) * sum(col) * 255 saturated.
    src.fill(255);
    // 127 * 7 * 7 * 255 = 1586865, far above the 16-bit maximum. The border value equals the
    // image, so frame and interior must give the same number.
    const SepCase ones{{127, 127, 127, 127, 127, 127, 127}, {1, 1, 1, 1, 1, 1, 1}, 1, 3};
    ASSERT_EQ(0u, run(src, w, h, ones, dst, 1, 255, 0));
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(32767, dst.row<int16_t>(y)[x]);
    EXPECT_TRUE(orvt::intact(dst));
}

TEST(SeparableEngine, RandomKernelsSizesBordersRegions) {
    Rng rng(140);
    // Values at and just beyond the signed 8-bit limits and at the 16-bit ones, put into an
    // occasional tap whatever the magnitude class.
    const int16_t extremes[] = {-32768, 32767, -128, 127, 128, -129, 0, 1, -1};
    for (int iter = 0; iter < 400; ++iter) {
        SepCase c;
        const uint32_t m = 1 + 2 * uint32_t(rng.range(0, 4)), n = 1 + 2 * uint32_t(rng.range(0, 4));
        const int mag = int(rng.range(0, 3));
        // The limit decides how large the sums get: nine column taps of at most 4 stay within 9 *
        // 4 * 255 = 9180, while a single tap of 32767 on a pixel of 2 already exceeds 16 bits.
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
            // The second half is rewritten from the first according to the claimed shape; type 0
            // keeps its own taps. The centre is not touched, so an antisymmetric kernel may still
            // have a non-zero centre, as in {3, 5, -3}.
            for (uint32_t i = 0; i < m / 2; ++i) c.row[m - 1 - i] = c.rowType == 2 ? int16_t(-c.row[i]) : c.rowType == 1 ? c.row[i] : c.row[m - 1 - i];
            for (uint32_t i = 0; i < n / 2; ++i) c.col[n - 1 - i] = c.colType == 4 ? int16_t(-c.col[i]) : c.colType == 3 ? c.col[i] : c.col[n - 1 - i];
        }
        // Sizes start at 1, so some images are smaller than the kernel and have no interior at
        // all.
        const uint32_t w = uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 30));
        const int bt = int(rng.range(0, 2)), bv = int(rng.range(0, 255)), region = int(rng.range(0, 2));
        GuardedImage src(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
        src.fillRandom(rng);
        if (rng.range(0, 3) == 0) src.fill(uint8_t(rng.range(0, 1) * 255));
        GuardedImage dst(2 * w, h, orvt::randomStride(rng, 2 * w, 2), orvt::randomOffset(rng, 2));
        // Random content, copied to before, so that pixels the chosen border and region leave out
        // can be compared with what they held earlier.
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
    // The widths stay below the seven taps, so no pixel has its whole kernel inside the image and
    // all output comes from the border rules.
    for (uint32_t w : {1u, 2u, 3u, 6u})
        for (uint32_t h : {1u, 2u, 5u, 7u})
            for (int bt : {1, 2})
                for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                    // The stride equals the width, so there is no padding between rows, and side
                    // chooses which end of the plane lies against the page fence.
                    orvt::EdgePlane src(w, h, w, side);
                    GuardedImage img(w, h);
                    // The fenced plane feeds the engine and the guarded copy feeds the reference,
                    // so both must hold the same pixels; the largest is 17 * 5 + 5 * 6 = 115.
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
        // Each table row starts from the same fill, so a write made in one cannot show up in the
        // next.
        dst.copyRowsFrom(before);
        // The taps stay those of kSobel3dx; only the claimed shapes change.
        SepCase c = kSobel3dx;
        c.rowType = t.rowType;
        c.colType = t.colType;
        EXPECT_EQ(t.status, run(src, w, h, c, dst, t.bt, 0, t.region)) << t.bt << " " << t.region;
        // This also fails when output is missing: the row with unused shapes must return 0 and
        // still write its frame.
        EXPECT_EQ(t.untouched, bool(orvt::sameRows(before, dst))) << t.bt << " " << t.region;
    }
    // Scratch refused: 5 and nothing written, for both intermediates and the window.
    const SepCase big{{1, 2, 1}, {100, 100, 1}, 1, 0};  // colGain 201: 32-bit intermediate
    // kSobel3dx has a column gain of 4, at most 1020 on bytes, which fits 16 bits; big can reach
    // 201 * 255 = 51255, which does not. Each is run with its first and then its second heap
    // request refused.
    for (const SepCase* c : {&kSobel3dx, &big})
        for (uint32_t nth : {1u, 2u}) {
            dst.copyRowsFrom(before);
            platform_heap_refuse_nth(nth);
            EXPECT_EQ(5u, run(src, w, h, *c, dst, 2, 0, 0));
            // 0 ends the refusal, so that it does not carry over to the next run.
            platform_heap_refuse_nth(0);
            EXPECT_TRUE(orvt::sameRows(before, dst));
        }
    // Null pointers and empty kernels are refused; empty images do nothing.
    SepCase c = kSobel3dx;
    // A null source, a null row kernel and a row length of 0 give 3, while a width of 0 is a valid
    // empty image and gives 0.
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
    // The taps sum to 16, so a column total is at most 16 * 255 = 4080 and the 16-bit intermediate
    // holds it without saturation.
    const int16_t col[5] = {1, 4, 6, 4, 1};
    for (int bt : {1, 2}) {
        GuardedImage tmp(2 * w, h, 0, 0);
        ASSERT_EQ(0u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 3, tmp.as<int16_t>(), tmp.stride(),
                                                       bt, 33, 0, 5));
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                int64_t s = 0;
                for (int j = 0; j < 5; ++j) {
                    // Convolution order: tap j weighs row y + 2 - j. At y = 0, taps 3 and 4 fall
                    // on rows -1 and -2, which are taken from row 0 under border 2 and as 33 under
                    // border 1.
                    const int64_t yy = int64_t(y) + 2 - j;
                    s += col[j] * (yy >= 0 && yy < h ? src.row(uint32_t(yy))[x]
                                   : bt == 2 ? src.row(uint32_t(std::clamp<int64_t>(yy, 0, h - 1)))[x] : 33);
                }
                ASSERT_EQ(s, tmp.row<int16_t>(y)[x]) << x << "," << y;
            }
        EXPECT_TRUE(orvt::intact(tmp));
    }
    GuardedImage tmp(2 * w, h);
    // A row shape given to the column pass, then an unknown border type with the frame requested:
    // both are bad arguments.
    EXPECT_EQ(3u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 1, tmp.as<int16_t>(), tmp.stride(), 2,
                                                   0, 0, 5));
    EXPECT_EQ(3u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 0, tmp.as<int16_t>(), tmp.stride(), 5,
                                                   0, 1, 5));
    platform_heap_refuse_nth(1);
    EXPECT_EQ(5u, iorvFilterSeparableColumnPass16C(src.data(), w, h, w, col, 5, 0, tmp.as<int16_t>(), tmp.stride(), 2,
                                                   0, 0, 5));
    platform_heap_refuse_nth(0);
}

// The vector stage of the interior on every target: random kernels of each
// shape (conforming or not) and odd size (the engine's contract; up to 15
// taps on the stage, 31 by the C loops), both intermediates and both row
// finishes, widths around the vector lanes and beyond, against the
// definition.
HWY_BEFORE_TEST(SeparableTargets);

// Runs once per Highway target available on this CPU, with GetParam naming it. The generator is
// seeded anew in each run, so all targets see the same cases.
TEST_P(SeparableTargets, VectorInteriorEqualsDefinition) {
    Rng rng(141);
    for (int iter = 0; iter < 120; ++iter) {
        SepCase c;
        const uint32_t m = 1 + 2 * uint32_t(rng.range(0, 6)), n = 1 + 2 * uint32_t(rng.range(0, 6));
        // Iterations 0, 10, 20 and so on give the row 31 taps, and 5, 15, 25 and so on give the
        // column 31; the two are not combined. Other lengths are odd and at most 13.
        const uint32_t mm = iter % 10 == 0 ? 31 : m, nn = iter % 10 == 5 ? 31 : n;
        const int mag = int(rng.range(0, 3));
        const int64_t lim = mag == 0 ? 4 : mag == 1 ? 30 : mag == 2 ? 200 : 32767;
        for (uint32_t i = 0; i < mm; ++i) c.row.push_back(int16_t(rng.range(-lim, lim)));
        for (uint32_t i = 0; i < nn; ++i) c.col.push_back(int16_t(rng.range(-lim, lim)));
        c.rowType = uint32_t(rng.range(0, 2));
        const uint32_t ct[] = {0, 3, 4};
        c.colType = ct[rng.range(0, 2)];
        if (rng.range(0, 3)) {
            for (uint32_t i = 0; i < mm / 2; ++i)
                c.row[mm - 1 - i] = c.rowType == 2 ? int16_t(-c.row[i]) : c.rowType == 1 ? c.row[i] : c.row[mm - 1 - i];
            for (uint32_t i = 0; i < nn / 2; ++i)
                c.col[nn - 1 - i] = c.colType == 4 ? int16_t(-c.col[i]) : c.colType == 3 ? c.col[i] : c.col[nn - 1 - i];
        }
        // Half the widths are drawn from 30 to 300 and half from 1 to 70, so rows shorter than a
        // vector turn up as well as long ones.
        const uint32_t w = uint32_t(rng.range(0, 1) ? rng.range(30, 300) : rng.range(1, 70));
        const uint32_t h = uint32_t(rng.range(1, 45));
        const int bt = int(rng.range(0, 2)), bv = int(rng.range(0, 255)), region = int(rng.range(0, 2));
        GuardedImage src(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
        src.fillRandom(rng);
        // Black and white chosen pixel by pixel rather than a flat plane, so that large terms of
        // one sign can line up and push the sums towards their limits.
        if (rng.range(0, 3) == 0)
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) src.row(y)[x] = rng.range(0, 1) ? 255 : 0;
        GuardedImage dst(2 * w, h, orvt::randomStride(rng, 2 * w, 2), orvt::randomOffset(rng, 2));
        dst.fillRandom(rng);
        GuardedImage before(2 * w, h, dst.stride());
        before.copyRowsFrom(dst);
        ASSERT_EQ(0u, run(src, w, h, c, dst, bt, bv, region));
        ASSERT_TRUE(orvt::intact(dst));
        ASSERT_TRUE(matches(reference(src, w, h, c, bt, bv, region), dst, before, w, h))
            << hwy::TargetName(GetParam()) << " iter " << iter << " w " << w << " h " << h << " m " << mm << " n "
            << nn << " bt " << bt << " region " << region;
    }
}



// The heap refused at each request in turn: the engine and its column pass
// give their result or 5 with nothing written, over the regions, border
// rules and both intermediates.
// Kernels of thousands of large taps, whose gains multiply past 64 bits:
// the saturating 32-bit arithmetic of the definition, on the engine and on
// the separable convolution (the sanitizer builds trap the overflow).
TEST(SeparableHostile, GainsPastSixtyFourBitProducts) {
    // 6101 taps of 32767 give each kernel an absolute gain of about 2.0e8; the product of both
    // gains times 255 is about 1.02e19, past the signed 64-bit maximum of about 9.22e18.
    constexpr uint32_t w = 2, h = 1, n = 6101;
    SepCase k{std::vector<int16_t>(n, 32767), std::vector<int16_t>(n, 32767), 0, 0};
    // The magnitude of -32768 does not fit in 16 bits, so a gain computed from it needs a wider
    // type.
    k.row[n / 2] = -32768;
    GuardedImage src(w, h);
    src.row(0)[0] = 200;
    src.row(0)[1] = 9;
    // The engine and the public convolution get the same kernels, image and border and are held to
    // one reference.
    for (bool conv : {false, true}) {
        GuardedImage dst(2 * w, h), before(2 * w, h);
        before.copyRowsFrom(dst);
        const uint32_t st =
            conv ? uint32_t(orvFilterConvSepMxNs16(src.data(), w, h, src.stride(), k.row.data(), n, 0, k.col.data(), n,
                                                   0, dst.as<int16_t>(), dst.stride(), orvBorderType(2), 0, 0))
                 : run(src, w, h, k, dst, 2, 0, 0);
        ASSERT_EQ(0u, st) << (conv ? "orvFilterConvSepMxNs16" : "iorvFilterSeparableu8s16C");
        EXPECT_TRUE(matches(reference(src, w, h, k, 2, 0, 0), dst, before, w, h))
            << (conv ? "orvFilterConvSepMxNs16" : "iorvFilterSeparableu8s16C");
    }
}

TEST(SeparableHostile, EachAllocationRefusedWholeOrUntouched) {
    // The engine uses the first three taps of col and the column pass all five. Over five taps
    // small stays within 16 * 255 = 4080, while wide can reach 1900 * 255 = 484500, which needs
    // the 32-bit intermediate.
    static const int16_t small[5] = {1, 4, 6, 4, 1}, wide[5] = {300, -200, 900, -200, 300};
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}}) {
        // Two kernels, three regions and three borders with two entries each make 36 entries per
        // image size.
        std::vector<orvt::hostile::Entry> e;
        for (const int16_t* col : {small, wide})
            for (uint32_t region : {0u, 1u, 2u})
                for (uint32_t bt : {0u, 1u, 2u}) {
                    const std::string tag = std::string(col == small ? " 16-bit" : " 32-bit") + " region " +
                                            std::to_string(region) + " border " + std::to_string(bt);
                    // The lambda copies the pointer col and the loop values. The arrays are
                    // static, so the pointer is still valid when the harness calls it after the
                    // loops have ended.
                    e.push_back(orvt::hostile::srcDst(
                        "iorvFilterSeparableu8s16C" + tag, w, h, 1, 2,
                        [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
                            return int(iorvFilterSeparableu8s16C(s, w, h, ss, small, 5, 1, col, 3, 3,
                                                                 reinterpret_cast<int16_t*>(d), ds, bt, 7, region));
                        }));
                    e.push_back(orvt::hostile::srcDst(
                        "iorvFilterSeparableColumnPass16C" + tag, w, h, 1, 2,
                        [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
                            return int(iorvFilterSeparableColumnPass16C(s, w, h, ss, col, 5, 0,
                                                                        reinterpret_cast<int16_t*>(d), ds, bt, 7,
                                                                        region, 3));
                        }));
                }
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(e, 4, 1);
    }
}

}  // namespace
