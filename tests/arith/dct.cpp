// The 8x8 cosine transform: the basis table against its rule, the vector
// kernels against the kernel formulas on every target, hand-checked blocks,
// round trips, cv::dct as a second opinion, every pool path against the
// block-by-block kernels, partial blocks, thresholds, bad arguments and a
// refused scratch.
#include "dct/dct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orv::dct::kBasis;
using orvt::GuardedImage;
using orvt::Rng;

// ---- the table ----

TEST(DctTable, FollowsItsRule) {
    // (u, x) of the entries one unit away from 8192 sqrt 2 cos((2x + 1) u pi / 16).
    const int moved[][2] = {{1, 2}, {1, 5}, {3, 1}, {3, 2}, {3, 5}, {3, 6}, {5, 0}, {5, 1},
                            {5, 2}, {5, 5}, {5, 6}, {5, 7}, {6, 1}, {6, 2}, {6, 5}, {6, 6}};
    const int s4[8] = {1, -1, -1, 1, 1, -1, -1, 1};
    for (int u = 0; u < 8; ++u)
        for (int x = 0; x < 8; ++x) {
            const bool isMoved =
                std::any_of(std::begin(moved), std::end(moved), [&](const int* m) { return m[0] == u && m[1] == x; });
            const long nominal = u == 0   ? 8192
                                 : u == 4 ? 8192 * s4[x]
                                          : std::lround(8192 * std::sqrt(2.0) * std::cos((2 * x + 1) * u * M_PI / 16));
            EXPECT_EQ(std::abs(kBasis[u][x] - nominal), isMoved ? 1 : 0) << u << "," << x;
            EXPECT_EQ(kBasis[u][7 - x], (u % 2 ? -1 : 1) * kBasis[u][x]);
            EXPECT_EQ(idct8x8BasisTab[8 * x + u], kBasis[u][x]);
        }
}

// ---- the kernels against their formulas ----

using Block16 = std::array<int16_t, 64>;
using Block8 = std::array<uint8_t, 64>;

Block16 fdctFormula(const Block8& p) {
    int64_t Y[8][8];
    Block16 F{};
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            int64_t s = 0;
            for (int x = 0; x < 8; ++x) s += kBasis[u][x] * p[8 * y + x];
            Y[y][u] = (s + 1024) >> 11;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            int64_t s = 0;
            for (int y = 0; y < 8; ++y) s += kBasis[v][y] * Y[y][u];
            F[8 * v + u] = int16_t(((s + 16384) >> 18) - (u == 0 && v == 0 ? 1024 : 0));
        }
    return F;
}

Block8 idctFormula(const Block16& F, const int16_t* tab) {
    int64_t w[8][8];
    Block8 out{};
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            int64_t s = 0;
            for (int v = 0; v < 8; ++v) s += int64_t(tab[8 * y + v]) * F[8 * v + u];
            w[y][u] = (s + 1024) >> 11;
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int64_t s = 0;
            for (int u = 0; u < 8; ++u) s += int64_t(tab[8 * x + u]) * w[y][u];
            out[8 * y + x] = uint8_t(std::clamp<int64_t>(128 + ((s + 131072) >> 18), 0, 255));
        }
    return out;
}

Block16 fdctKernel(const Block8& p) {
    Block16 F;
    int16_t scratch[64];
    fdct_8x8_asm(p.data(), F.data(), scratch, 8, 16);
    return F;
}

Block8 idctKernel(const Block16& F, const int16_t* tab = idct8x8BasisTab) {
    Block8 out;
    int32_t scratch[64];
    idct_8x8_asm(F.data(), out.data(), tab, scratch, 16, 8);
    return out;
}

HWY_BEFORE_TEST(DctKernels);

// Random blocks, the edge pixels 0 and 255; for the inverse random
// coefficients over the whole int16 range and a random table, where only
// exact sums give the clamped pixels.
TEST_P(DctKernels, EqualTheirFormulas) {
    Rng rng(2112);
    for (int i = 0; i < 2000; ++i) {
        Block8 p;
        for (auto& v : p) v = i % 3 == 0 ? uint8_t(rng.range(0, 1) * 255) : uint8_t(rng.u32());
        ASSERT_EQ(fdctKernel(p), fdctFormula(p)) << i;
        Block16 F;
        for (auto& v : F) v = i % 2 ? int16_t(rng.u32()) : int16_t(rng.range(-300, 300));
        ASSERT_EQ(idctKernel(F), idctFormula(F, idct8x8BasisTab)) << i;
        int16_t tab[64];
        for (auto& t : tab) t = int16_t(rng.u32());
        ASSERT_EQ(idctKernel(F, tab), idctFormula(F, tab)) << i;
    }
}

// ---- hand-checked blocks ----

class Dct : public orvt::PlatformTest {};

Block16 dctC(const Block8& p) {
    Block16 F;
    orv::dct::fdct8x8C(p.data(), F.data(), 8, 16);
    return F;
}
Block8 idctC(const Block16& F) {
    Block8 out;
    orv::dct::idct8x8C(F.data(), out.data(), 16, 8);
    return out;
}

TEST_F(Dct, KnownBlocks) {
    Block8 flat;
    flat.fill(128);
    const Block16 zero{};
    // 128 everywhere: the row pass gives 4096 at frequency 0, the column pass
    // (8 * 4096 + 2) >> 5 = 1024, the level shift 0.
    EXPECT_EQ(fdctKernel(flat), zero);
    EXPECT_EQ(dctC(flat), zero);
    // A constant c: DC 8c - 1024, nothing else.
    flat.fill(200);
    Block16 dc{};
    dc[0] = 8 * 200 - 1024;
    EXPECT_EQ(fdctKernel(flat), dc);
    EXPECT_EQ(dctC(flat), dc);
    // Inverse: zeros give 128; F(0, 0) = 1024 gives 128 + 128, held at 255.
    Block8 mid, top;
    mid.fill(128);
    top.fill(255);
    EXPECT_EQ(idctKernel(zero), mid);
    EXPECT_EQ(idctC(zero), mid);
    Block16 f1024{};
    f1024[0] = 1024;
    EXPECT_EQ(idctKernel(f1024), top);
    EXPECT_EQ(idctC(f1024), top);
    // A ramp 16 x along every row: row pass Y[u] = (16 sum_x T[u][x] x +
    // 1024) >> 11 = 1792, -1166, 0, -122 for u = 0..3 (sum_x T[1][x] x =
    // -149277, sum_x T[3][x] x = -15614); the rows are equal, so only F[0][u]
    // = (8 Y[u] + 2) >> 5 remains: 448 - 1024, -292, 0, -31.
    Block8 ramp;
    for (int i = 0; i < 64; ++i) ramp[i] = uint8_t(16 * (i % 8));
    const Block16 F = fdctKernel(ramp);
    EXPECT_EQ(F[0], -576);
    EXPECT_EQ(F[1], -292);
    EXPECT_EQ(F[2], 0);
    EXPECT_EQ(F[3], -31);
    for (int i = 8; i < 64; ++i) EXPECT_EQ(F[i], 0) << i;
    // The factorised form agrees within a unit.
    const Block16 Fc = dctC(ramp);
    for (int i = 0; i < 64; ++i) EXPECT_LE(std::abs(Fc[i] - F[i]), 1) << i;
}

// The C forms bring random blocks back within 1. The kernels' column pass
// rounds with 16384 (and 2), not 131072 (and 16): it adds 1/16 of a unit
// before the shift, not 1/2, so their coefficients sit up to a unit low, an
// error the inverse sums over the block's coefficients: within 4. The two
// arithmetics' coefficients lie within 2 of each other.
TEST_F(Dct, RoundTrips) {
    Rng rng(8);
    int worst = 0, worstC = 0, apart = 0;
    for (int i = 0; i < 3000; ++i) {
        Block8 p;
        rng.fill(p.data(), 64);
        const Block16 F = fdctKernel(p), Fc = dctC(p);
        const Block8 back = idctKernel(F), backC = idctC(Fc);
        for (int k = 0; k < 64; ++k) {
            worst = std::max(worst, std::abs(back[k] - p[k]));
            worstC = std::max(worstC, std::abs(backC[k] - p[k]));
            apart = std::max(apart, std::abs(F[k] - Fc[k]));
        }
    }
    EXPECT_LE(worst, 4);
    EXPECT_LE(worstC, 1);
    EXPECT_LE(apart, 2);
}

#if ORVIK_HAVE_OPENCV
// cv::dct of the level-shifted block (orthonormal, float) as a second
// opinion: within 1.5 for both arithmetics; and cv::idct back.
TEST_F(Dct, AgreesWithOpenCV) {
    Rng rng(31);
    for (int i = 0; i < 500; ++i) {
        Block8 p;
        rng.fill(p.data(), 64);
        cv::Mat m(8, 8, CV_32F), ref;
        for (int k = 0; k < 64; ++k) m.at<float>(k / 8, k % 8) = float(p[k]) - 128.f;
        cv::dct(m, ref);
        const Block16 F = fdctKernel(p), Fc = dctC(p);
        for (int k = 0; k < 64; ++k) {
            ASSERT_NEAR(F[k], ref.at<float>(k / 8, k % 8), 1.5) << i << " " << k;
            ASSERT_NEAR(Fc[k], ref.at<float>(k / 8, k % 8), 1.5) << i << " " << k;
        }
        cv::Mat c(8, 8, CV_32F), back;
        for (int k = 0; k < 64; ++k) c.at<float>(k / 8, k % 8) = F[k];
        cv::idct(c, back);
        const Block8 mine = idctKernel(F);
        for (int k = 0; k < 64; ++k)
            ASSERT_NEAR(mine[k], std::clamp(back.at<float>(k / 8, k % 8) + 128.f, 0.f, 255.f), 1.5);
    }
}
#endif

// ---- the entries ----

// The kernel over every whole block of the image, block by block.
void dctByBlocks(const GuardedImage& src, uint32_t w, uint32_t h, GuardedImage& dst) {
    int16_t scratch[64];
    for (uint32_t y = 0; y < h; y += 8)
        for (uint32_t x = 0; x < w; x += 8)
            fdct_8x8_asm(src.row(y) + x, dst.row<int16_t>(y) + x, scratch, src.stride(), dst.stride());
}
void idctByBlocks(const GuardedImage& src, uint32_t w, uint32_t h, GuardedImage& dst) {
    int32_t scratch[64];
    for (uint32_t y = 0; y < h; y += 8)
        for (uint32_t x = 0; x < w; x += 8)
            idct_8x8_asm(src.row<int16_t>(y) + x, dst.row(y) + x, idct8x8BasisTab, scratch, src.stride(), dst.stride());
}

HWY_BEFORE_TEST(DctPaths);

// Aligned images of whole blocks on every pool path equal the kernel block
// by block; other images equal the C forms; nothing outside the rows moves.
TEST_P(DctPaths, EveryPathEqualsItsReference) {
    Rng rng(5);
    for (int i = 0; i < 24; ++i) {
        const bool whole = i % 3 != 2;
        uint32_t w = uint32_t(rng.range(1, 40)) * 8, h = uint32_t(rng.range(0, 3) ? rng.range(1, 12) : 1) * 8;
        if (i % 4 == 0) h = 8;  // the caller's thread up to one block per worker
        if (!whole) w = uint32_t(rng.range(1, 300)), h = uint32_t(rng.range(1, 70));
        const bool shifted = i % 5 == 4;  // 4 mod 8: the C forms
        const uint32_t ss = (w + 7) / 8 * 8 + 8 * uint32_t(rng.range(0, 2)) + (shifted ? 4 : 0);
        const uint32_t ds = 2 * w + 2 * uint32_t(rng.range(0, 9));
        GuardedImage src(w, h, ss, shifted ? 4 : 0), want(2 * w, h, ds, 2), got(2 * w, h, ds, 2);
        src.fillRandom(rng);
        const bool kernel = whole && !shifted;
        if (kernel)
            dctByBlocks(src, w, h, want);
        else
            orvDCTu8C(src.data(), w, h, ss, want.as<int16_t>(), ds);
        // The inverse of those coefficients.
        GuardedImage pix(w, h, w + 3, 1), back(w, h, w + 3, 1);
        if (whole) {
            if (kernel)
                idctByBlocks(want, w, h, back);
            else
                orvIDCTs16C(want.as<int16_t>(), w, h, ds, back.data(), w + 3);
        }
        // Every standard path (1..16 workers, and the reservation's variants,
        // which these transforms do not use) and a refused submission, whose
        // rows the caller computes; not the refused heap.
        for (const orvt::FailurePath& p : orvt::pathsWithFailures(orvt::kEveryPath - orvt::kScratchRefused)) {
            platform_reset();
            p.apply();
            const auto ctx = ::testing::Message() << p.name << " w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds;
            orvDCTu8(src.data(), w, h, ss, got.as<int16_t>(), ds);
            ASSERT_TRUE(orvt::sameRows(want, got, 2)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
            if (!whole) continue;
            orvIDCTs16(want.as<int16_t>(), w, h, ds, pix.data(), w + 3);
            ASSERT_TRUE(orvt::sameRows(back, pix)) << ctx;
            ASSERT_TRUE(orvt::intact(pix)) << ctx;
        }
    }
}

// A partial block is the block that repeats its last column and row; only
// its coefficients inside the image are written.
TEST_F(Dct, PartialBlocksStayInsideTheImage) {
    Rng rng(12);
    const uint32_t w = 13, h = 11;
    GuardedImage src(w, h), got(2 * w, h);
    src.fillRandom(rng);
    orvDCTu8(src.data(), w, h, 0, got.as<int16_t>(), 0);
    ASSERT_TRUE(orvt::intact(got));
    for (uint32_t by = 0; by < 2; ++by)
        for (uint32_t bx = 0; bx < 2; ++bx) {
            Block8 p;
            for (uint32_t y = 0; y < 8; ++y)
                for (uint32_t x = 0; x < 8; ++x)
                    p[8 * y + x] = src.row(std::min(8 * by + y, h - 1))[std::min(8 * bx + x, w - 1)];
            const Block16 F = dctC(p);
            for (uint32_t y = 8 * by; y < std::min(8 * by + 8, h); ++y)
                for (uint32_t x = 8 * bx; x < std::min(8 * bx + 8, w); ++x)
                    ASSERT_EQ(got.row<int16_t>(y)[x], F[8 * (y - 8 * by) + x - 8 * bx]) << x << "," << y;
        }
    // The packed destination stride, 2 W, is enough.
    GuardedImage packed(2 * w, h, 2 * w);
    orvDCTu8C(src.data(), w, h, 0, packed.as<int16_t>(), 0);
    EXPECT_TRUE(orvt::sameRows(got, packed, 2));
}

TEST_F(Dct, CallersThreadUpToOneBlockPerWorker) {
    std::vector<uint8_t> src(8 * 64 * 16);
    std::vector<int16_t> dst(8 * 64 * 16);
    std::vector<uint8_t> pix(8 * 64 * 16);
    struct Case {
        uint32_t w, h;
        bool pool;
    } cases[] = {{32, 8, false}, {40, 8, true}, {8, 16, true}, {8, 8, false}};
    for (const Case& c : cases) {
        platform_reset();
        orvDCTu8(src.data(), c.w, c.h, 0, dst.data(), 0);
        EXPECT_EQ(orvt::counts().submits > 0, c.pool) << c.w << "x" << c.h;
        platform_reset();
        orvIDCTs16(dst.data(), c.w, c.h, 0, pix.data(), 0);
        EXPECT_EQ(orvt::counts().submits > 0, c.pool) << c.w << "x" << c.h;
        EXPECT_EQ(orvt::counts().prepares, 0u);
    }
}

TEST_F(Dct, EntryTraceShowsArgumentsAsPassed) {
    uint8_t px[64] = {};
    int16_t co[64] = {};
    orvt::LogCapture log;
    orvDCTu8(px, 8, 8, 0, co, 0);
    orvIDCTs16(co, 8, 8, 0, px, 0);
    for (const char* name : {"orvDCTu8", "orvIDCTs16"}) {
        char want[256];
        const void* s = std::strcmp(name, "orvDCTu8") ? (const void*)co : (const void*)px;
        const void* d = std::strcmp(name, "orvDCTu8") ? (const void*)px : (const void*)co;
        std::snprintf(want, sizeof want, "%s:src=%p, srcWidth=8, srcHeight=8, srcStride=0, dst=%p, dstStride=0", name,
                      s, d);
        EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
    }
    EXPECT_STREQ(log.records()[0].file, "orvikIppTransformZ.cpp");
}

struct BadCall {
    const char* label;
    uint32_t w, h, srcStride, dstStride;  // strides in elements
    bool nullSrc, nullDst;
};

class DctBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(DctBadArguments, OneReportNothingWritten) {
    const BadCall& b = GetParam();
    GuardedImage src(64 * 2, 64), dst(64 * 2, 64);
    for (int form = 0; form < 2; ++form) {
        const char* name = form ? "orvIDCTs16" : "orvDCTu8";
        dst.fill(0x5A);
        orvt::LogCapture log;
        const uint8_t* s = b.nullSrc ? nullptr : src.data();
        uint8_t* d = b.nullDst ? nullptr : dst.data();
        if (form)
            orvIDCTs16(reinterpret_cast<const int16_t*>(s), b.w, b.h, 2 * b.srcStride, d, b.dstStride);
        else
            orvDCTu8(s, b.w, b.h, b.srcStride, reinterpret_cast<int16_t*>(d), 2 * b.dstStride);
        EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << name << "\n" << log.dump();
        EXPECT_EQ(log.count(std::string("in: ") + name, 2), 1u) << name << "\n" << log.dump();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 128; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A) << name << " " << x << "," << y;
        EXPECT_EQ(orvt::counts().submits, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(All, DctBadArguments,
                         ::testing::Values(BadCall{"ShortDstStride", 40, 48, 0, 39, false, false},
                                           BadCall{"ShortSrcStride", 40, 48, 36, 0, false, false},
                                           BadCall{"ZeroHeight", 40, 0, 0, 0, false, false},
                                           BadCall{"ZeroWidth", 0, 48, 0, 0, false, false},
                                           BadCall{"NullSrc", 40, 48, 0, 0, true, false},
                                           BadCall{"NullDst", 40, 48, 0, 0, false, true},
                                           BadCall{"HugeWidth", 0x80000008u, 8, 0, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Dct, InverseOfPartialBlocksIsRefused) {
    std::vector<int16_t> co(12 * 16);
    std::vector<uint8_t> px(12 * 16, 0x5A);
    orvt::LogCapture log;
    orvIDCTs16(co.data(), 12, 16, 0, px.data(), 0);
    EXPECT_EQ(log.count("in: orvIDCTs16", 2), 1u) << log.dump();
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 0x5A; }));
    orvIDCTs16C(co.data(), 12, 16, 0, px.data(), 0);  // the C form writes nothing either
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 0x5A; }));
}

TEST_F(Dct, RefusedScratchWritesNothing) {
    const uint32_t w = 64, h = 64;
    std::vector<uint8_t> px(w * h, 7);
    std::vector<int16_t> co(w * h, 0x5A5A);
    for (int form = 0; form < 2; ++form) {
        platform_reset();
        platform_heap_refuse_all(1);
        orvt::LogCapture log;
        if (form)
            orvIDCTs16(co.data(), w, h, 0, px.data(), 0);
        else
            orvDCTu8(px.data(), w, h, 0, co.data(), 0);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("Malloc failure", 4), 1u) << log.dump();
        EXPECT_STREQ(log.records().back().file, "orvikIppTransformZ.cpp");
        EXPECT_TRUE(std::all_of(co.begin(), co.end(), [](int16_t v) { return v == 0x5A5A; }));
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint8_t v) { return v == 7; }));
    }
}

// Widths whose int16 rows do not fit 32 bits, with the int16 stride 0, the
// row size a 32-bit caller computes, or the largest stride; heights up to
// near 2^31: the entries report once, the C forms return; nothing is read
// or written and no job runs.
TEST_F(Dct, HostileWidthsAreRefused) {
    const orvt::EdgePlane px(64, 1, 0, orvt::EdgePlane::kEndAtPage), co(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    uint8_t* p = px.data();
    int16_t* c = reinterpret_cast<int16_t*>(co.data());
    // (w, h, stride of the 8-bit plane, stride of the int16 plane)
    using Call = std::function<void(uint32_t, uint32_t, uint32_t, uint32_t)>;
    const struct {
        const char* name;
        bool reports;
        Call call;
    } calls[] = {
        {"orvDCTu8", true, [&](uint32_t w, uint32_t h, uint32_t ps, uint32_t cs) { orvDCTu8(p, w, h, ps, c, cs); }},
        {"orvIDCTs16", true, [&](uint32_t w, uint32_t h, uint32_t ps, uint32_t cs) { orvIDCTs16(c, w, h, cs, p, ps); }},
        {"orvDCTu8C", false, [&](uint32_t w, uint32_t h, uint32_t ps, uint32_t cs) { orvDCTu8C(p, w, h, ps, c, cs); }},
        {"orvIDCTs16C", false,
         [&](uint32_t w, uint32_t h, uint32_t ps, uint32_t cs) { orvIDCTs16C(c, w, h, cs, p, ps); }},
    };
    for (const auto& k : calls)
        for (const uint32_t w : {0x80000000u, 0x80000008u, 0xFFFFFFF8u, 0xFFFFFFFFu})
            for (const uint32_t h : {8u, 0x7FFFFFF8u})
                for (const uint32_t cs : {0u, 2 * w, 0xFFFFFFF0u})
                    for (const uint32_t ps : {0u, w}) {
                        orvt::LogCapture log;
                        k.call(w, h, ps, cs);
                        EXPECT_EQ(log.count("Assert failure encountered", 2), k.reports ? 1u : 0u)
                            << k.name << " w=" << w << " h=" << h << " cs=" << cs << "\n" << log.dump();
                        if (k.reports) {
                            EXPECT_EQ(log.count(std::string("in: ") + k.name, 2), 1u) << log.dump();
                        }
                    }
    for (const orvt::EdgePlane* e : {&px, &co})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(e->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using orvt::hostile::srcDst;

std::vector<orvt::hostile::Entry> dctEntries(uint32_t w, uint32_t h) {
    return {srcDst("orvDCTu8", w, h, 1, 2, [=](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
                orvDCTu8(a, w, h, ss, reinterpret_cast<int16_t*>(b), ds);
                return -1;
            }),
            srcDst("orvIDCTs16", w / 8 * 8, h / 8 * 8, 2, 1, [=](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
                orvIDCTs16(reinterpret_cast<const int16_t*>(a), w / 8 * 8, h / 8 * 8, ss, b, ds);
                return -1;
            })};
}

}  // namespace

TEST(DctHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 64u}) orvt::hostile::expectStrideBelowRowRefused(dctEntries(w, 200));
}

TEST(DctHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 64u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(dctEntries(w, 200));
}
