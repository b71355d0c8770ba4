// Generalised local binary patterns: every path, target and worker count
// against a per-pixel model of the four-tap rule, the tables, the checks,
// the row kernels against their formulas.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/lbp.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The pattern byte of the pixel at (row, col), from the definition.
uint8_t modelByte(const GuardedImage& s, uint32_t row, uint32_t col, uint32_t radius, uint32_t n) {
    uint32_t byte = 0;
    const uint32_t c = s.row(row)[col];
    for (uint32_t k = 0; k < n; ++k) {
        // Offsets are in units of 1/32768 pixel. Neighbour 0 lies straight below the centre, since
        // its sine is 0; a positive sine moves the sample left.
        const int64_t dx = -int64_t(radius) * glbpSinTab[glbpRunStartTab[n - 1] + k];
        const int64_t dy = int64_t(radius) * glbpCosTab[glbpRunStartTab[n - 1] + k];
        // Rounding goes down, not toward zero, so the fractions stay in 0..32767 for negative
        // offsets too: dx = -23170 gives ix = -1 and fx = 9598.
        const int64_t ix = int64_t(std::floor(double(dx) / 32768)), iy = int64_t(std::floor(double(dy) / 32768));
        const uint64_t fx = uint64_t(dx - ix * 32768), fy = uint64_t(dy - iy * 32768);
        // A whole offset uses its own pixel twice. The second tap would have weight 0 anyway, but
        // at full radius its address could fall one pixel outside the image.
        const int64_t ix1 = fx ? ix + 1 : ix, iy1 = fy ? iy + 1 : iy;
        auto p = [&](int64_t y, int64_t x) { return uint64_t(s.row(uint32_t(row + y))[col + x]); };
        // Each product of two 15-bit weights drops 6 bits, so the four weights add up to at most
        // 2^24. The added 1020 is 4 * 255, enough to cover what truncating four weights can lose
        // on 8-bit pixels, so a flat patch still counts as a tie.
        const uint64_t v = (((32768 - fx) * (32768 - fy)) >> 6) * p(iy, ix) + ((fx * (32768 - fy)) >> 6) * p(iy, ix1) +
                           (((32768 - fx) * fy) >> 6) * p(iy1, ix) + ((fx * fy) >> 6) * p(iy1, ix1) + 1020;
        // Ties set the bit. The centre is scaled to the weights' 2^24 instead of the sum being
        // divided, so no precision is lost before the comparison.
        if ((uint64_t(c) << 24) <= v) byte |= 1u << k;
    }
    return uint8_t(byte);
}

TEST(GLBP, TablesHoldTheSinesAndCosines) {
    for (uint32_t n = 1; n <= 8; ++n)
        for (uint32_t k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n;
            // A sine of +1 would be 32768, one too large for a signed 16-bit value, so it is
            // capped at 32767, while -1 keeps -32768.
            const auto lim = [](double v) { return std::clamp(std::round(32768 * v), -32768.0, 32767.0); };
            EXPECT_NEAR(glbpSinTab[glbpRunStartTab[n - 1] + k], lim(std::sin(a)), 1.0) << n << " " << k;
            EXPECT_NEAR(glbpCosTab[glbpRunStartTab[n - 1] + k], lim(std::cos(a)), 1.0) << n << " " << k;
        }
}

TEST(GLBP, EveryPathGivesTheModel) {
    Rng rng(31);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 24; ++it) {
            const uint32_t radius = uint32_t(rng.range(1, 4)), n = uint32_t(rng.range(1, 8));
            // At least one output column and row remain once a border of one radius is taken off
            // each side.
            const uint32_t w = 2 * radius + uint32_t(rng.range(1, 90));
            const uint32_t h = 2 * radius + (it % 3 ? uint32_t(rng.range(1, 30)) : uint32_t(rng.range(40, 130)));
            const uint32_t ow = w - 2 * radius, oh = h - 2 * radius;
            GuardedImage src(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
            // Smooth ramps make ties and near-ties; noise the rest.
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    src.row(y)[x] = it % 2 ? uint8_t(rng.u32()) : uint8_t((x * 3 + y * 5) / 4 + rng.range(0, 1));
            GuardedImage want(ow, oh);
            for (uint32_t i = 0; i < oh; ++i)
                for (uint32_t j = 0; j < ow; ++j) want.row(i)[j] = modelByte(src, radius + i, radius + j, radius, n);
            const uint32_t ds = orvt::randomStride(rng, ow);
            GuardedImage c(ow, oh, ds);
            // The plain C entry is held to the model first, so a later mismatch points to the path
            // under test.
            ASSERT_EQ(orvGLBPu8C(src.data(), w, h, src.stride(), radius, n, c.data(), ds), 0);
            ASSERT_TRUE(orvt::sameRows(want, c));
            ASSERT_TRUE(orvt::intact(c));
            // An ASSERT inside the lambda leaves only that call, so the remaining paths can still
            // run and report.
            orvt::forEachPath([&](const orvt::PathConfig& path) {
                GuardedImage d(ow, oh, ds, orvt::randomOffset(rng));
                // Random old contents keep a row that was never written from matching by luck.
                d.fillRandom(rng);
                ASSERT_EQ(orvGLBPu8(src.data(), w, h, src.stride(), radius, n, d.data(), d.stride()), 0);
                ASSERT_TRUE(orvt::sameRows(want, d)) << target << " " << path.name << " r " << radius << " n " << n;
                ASSERT_TRUE(orvt::intact(d));
            }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
        }
    });
}

TEST(GLBP, ConstantImagesAndSmallCases) {
    const uint32_t w = 64, h = 48;
    std::vector<uint8_t> img(w * h, 77), out(62 * 46, 0);
    for (uint32_t n = 1; n <= 8; ++n) {
        ASSERT_EQ(orvGLBPu8(img.data(), w, h, 0, 1, n, out.data(), 0), 0);
        // Every comparison is a tie here, so all n low bits are set: 7 for n = 3, 255 for n = 8.
        for (uint8_t b : out) ASSERT_EQ(b, uint8_t((1u << n) - 1)) << n;
    }
    // One neighbour below: set where the sample just short of the pixel below reaches C.
    std::vector<uint8_t> g(w * h);
    Rng rng(8);
    for (auto& v : g) v = uint8_t(rng.u32());
    ASSERT_EQ(orvGLBPu8(g.data(), w, h, w, 1, 1, out.data(), 62), 0);
    for (uint32_t i = 0; i < 46; ++i)
        for (uint32_t j = 0; j < 62; ++j) {
            // The output has no border, so its pixel (i, j) belongs to the source pixel (i + 1, j
            // + 1).
            const uint32_t c = g[(i + 1) * w + j + 1], b = g[(i + 2) * w + j + 1];
            // Taps: the row below with weight 2^24 - 2^9 (just short of a whole row), the centre with 2^9.
            const bool set = (uint64_t(c) << 24) <= uint64_t(c) * 512 + uint64_t(b) * ((1u << 24) - 512) + 1020;
            // With these weights the bit is set exactly when b >= c: for c = 100, b = 100 sets it
            // and b = 99 misses by nearly 2^24.
            ASSERT_EQ(out[i * 62 + j], set ? 1 : 0) << i << "," << j;
        }
}

TEST(GLBP, BadArgumentsWriteNothing) {
    std::vector<uint8_t> src(64 * 48, 5), dst(64 * 48, 0xEE);
    struct Case {
        const uint8_t* s;
        uint32_t w, h, ss, r, n;
        uint8_t* d;
        uint32_t ds;
    };
    // Each entry spoils one argument. With radius 1 the output is 62 wide, so a destination stride
    // of 61 is too short; doubling radius 0x80000000 wraps to 0 in 32 bits, so a careless size
    // check would pass it.
    const Case cases[] = {
        {src.data(), 2, 48, 0, 1, 8, dst.data(), 0},     {src.data(), 64, 2, 0, 1, 8, dst.data(), 0},
        {src.data(), 64, 48, 0, 0, 8, dst.data(), 0},    {nullptr, 64, 48, 0, 1, 8, dst.data(), 0},
        {src.data(), 64, 48, 0, 1, 8, nullptr, 0},       {src.data(), 64, 48, 0, 1, 8, dst.data(), 61},
        {src.data(), 64, 48, 63, 1, 8, dst.data(), 0},   {src.data(), 64, 48, 0, 1, 0, dst.data(), 0},
        {src.data(), 64, 48, 0, 1, 9, dst.data(), 0},    {src.data(), 64, 48, 0, 0x80000000u, 8, dst.data(), 0},
    };
    orvt::LogCapture log;
    for (const Case& c : cases) EXPECT_EQ(orvGLBPu8(c.s, c.w, c.h, c.ss, c.r, c.n, c.d, c.ds), 3);
    for (uint8_t b : dst) ASSERT_EQ(b, 0xEE);
    EXPECT_EQ(log.count("Assert failure"), std::size(cases));
}

TEST(GLBP, RowKernelsFollowTheirFormulas) {
    Rng rng(12);
    for (uint32_t width : {1u, 7u, 8u, 33u, 200u}) {
        // The horizontal kernel's formula reads a[x + 1], so the last column needs one extra
        // source value.
        std::vector<uint8_t> a(width + 1), b(width + 1), c(width), d(width), want(width);
        rng.fill(a.data(), width + 1);
        rng.fill(b.data(), width + 1);
        rng.fill(c.data(), width);
        rng.fill(d.data(), width);
        const uint32_t k = uint32_t(rng.range(0, 7)), wa = uint32_t(rng.range(0, 65536)), wb = 65536 - wa;
        // The kernels add to what the destination holds, so the expected row starts from the same
        // random bytes and carries through all three calls. An addition may wrap at 256, which an
        // OR would not reproduce.
        want = d;
        for (uint32_t x = 0; x < width; ++x)
            if (a[x] >= c[x]) want[x] = uint8_t(want[x] + (1u << k));
        RowGLBPNoInterpolation(a.data(), c.data(), d.data(), width, k);
        EXPECT_EQ(d, want);
        for (uint32_t x = 0; x < width; ++x)
            if (((a[x] * uint64_t(wa) + a[x + 1] * uint64_t(wb)) >> 16) >= c[x]) want[x] = uint8_t(want[x] + (2u << (k % 7)));
        // The bit index stays in 1..7: k = 7 gives index 1, which adds 2.
        RowGLBPInterpolateX(c.data(), a.data(), d.data(), width, wa, wb, k % 7 + 1);
        EXPECT_EQ(d, want);
        for (uint32_t x = 0; x < width; ++x)
            if (((b[x] * uint64_t(wa) + a[x] * uint64_t(wb)) >> 16) >= c[x]) want[x] = uint8_t(want[x] + 1);
        // Each weight follows its row's place in the call: wb goes with a and wa with b.
        RowGLBPInterpolateY(c.data(), a.data(), b.data(), d.data(), wb, wa, width, 0);
        EXPECT_EQ(d, want);
    }
}

}  // namespace
