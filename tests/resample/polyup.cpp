// Polyphase up-scaling: the tap table against the Keys cubic it samples,
// both entries against the definition written here (Q17 positions, tap
// selection, rows then columns, rounding and clamping) on every platform path
// with guard bytes; the values the rules fix; refusals. The exported band
// kernel against the entry, its work buffer fenced.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Cubic convolution weight at distance d. It is 1 at d = 0 and 0 at d = 1 and from 2 on, so a
// sample that falls exactly on a source pixel reproduces it.
double keys(double d) {
    d = std::fabs(d);
    if (d <= 1) return 1.5 * d * d * d - 2.5 * d * d + 1;
    if (d < 2) return -0.5 * d * d * d + 2.5 * d * d - 4 * d + 2;
    return 0;
}

class PolyUp : public orvt::PlatformTest {};

TEST_F(PolyUp, TableSamplesTheCubic) {
    for (int p = 0; p < 32; ++p) {
        const double t = p / 32.0;
        // int() truncates toward zero, so the four products can miss 512. For phase 1 they give
        // -7, 510, 8 and 0, which add up to 511.
        int taps[4] = {int(keys(1 + t) * 512), int(keys(t) * 512), int(keys(1 - t) * 512), int(keys(2 - t) * 512)};
        const int big = p <= 16 ? 1 : 2;
        // The larger centre tap is recomputed as 512 minus the other three, so each phase sums to
        // exactly 512 and flat areas keep their value. In phase 1 tap 1 goes from 510 to 511. From
        // phase 17 on the right-hand centre tap is the larger one.
        taps[big] = 512 - (taps[0] + taps[1] + taps[2] + taps[3] - taps[big]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(polyCubicQ9[p][k], taps[k]) << "phase " << p << " tap " << k;
    }
}

// The definition, one sample at a time.
std::vector<uint8_t> reference(const GuardedImage& s, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh, uint32_t ch) {
    auto clampU8 = [](int64_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    // Rounds half up by floor((sum + 256) / 512). The floor is done on a double because integer
    // division would round negative sums, which the outer taps can produce, toward zero.
    auto round9 = [&](int64_t sum) { return clampU8(int64_t(std::floor((double(sum) + 256) / 512))); };
    const int64_t one = 1 << 17;
    // Source pixels per output pixel in Q17, truncated. Scaling 4 to 8 gives 65536, a step of 0.5.
    // The shift is done in 64 bits because a 32-bit one overflows from a size of 32768 on.
    const int64_t sx = int64_t((uint64_t(sw) << 17) / dw), sy = int64_t((uint64_t(sh) << 17) / dh);
    // Pixel centres are aligned: (step + 1) / 2 is half a step minus half a pixel, plus one whole
    // pixel of bias. The bias is taken back where the taps are placed at k - 2 + i, so tap 1 sits
    // on pixel k - 1.
    const int64_t x0 = (sx + one) / 2;
    int64_t y0 = (sy + one) / 2;
    // The interleaved entry starts its rows elsewhere. At equal sizes this gives (131072 - 2048) /
    // 2 = 64512, which the tap selection turns into k = 0, phase 16, so even an unscaled image is
    // filtered vertically.
    if (ch == 2) y0 = int64_t(std::floor(double(y0 + sy - one - 2048) / 2));
    auto tap = [](int64_t pos, int64_t& k, int& ph) {
        // Rounds the Q17 position to the nearest 1/32 pixel: 2048 is 1/64 pixel, and adding 1
        // before halving rounds half up. For 64512 the steps are 31, then 32 / 2 = 16.
        const int64_t u = int64_t(std::floor((std::floor(double(pos) / 2048) + 1) / 2));
        // The floor matters for negative u: it keeps the phase in 0 to 31, where truncation would
        // give a negative table index.
        k = int64_t(std::floor(double(u) / 32));
        ph = int(u - 32 * k);
    };
    std::vector<uint8_t> o(size_t(dw) * dh * ch);
    for (uint32_t y = 0; y < dh; ++y) {
        int64_t ky;
        int py;
        tap(y0 + int64_t(y) * sy, ky, py);
        // The row filter's result is rounded and clamped to 8 bits before the columns are
        // filtered. Keeping more precision here, or swapping the two passes, would change output
        // bytes.
        std::vector<uint8_t> inter(size_t(sw) * ch);
        for (uint32_t x = 0; x < sw * ch; ++x) {
            int64_t sum = 0;
            for (int i = 0; i < 4; ++i) {
                // Rows outside the image repeat the nearest edge row. The explicit int64_t keeps
                // ky - 2 + i signed, so a negative row clamps to 0.
                const int64_t r = std::clamp<int64_t>(ky - 2 + i, 0, sh - 1);
                sum += polyCubicQ9[py][i] * s.row(uint32_t(r))[x];
            }
            inter[x] = round9(sum);
        }
        for (uint32_t j = 0; j < dw; ++j) {
            int64_t kx;
            int px;
            tap(x0 + int64_t(j) * sx, kx, px);
            for (uint32_t c = 0; c < ch; ++c) {
                int64_t sum = 0;
                for (int i = 0; i < 4; ++i)
                    sum += polyCubicQ9[px][i] * inter[size_t(std::clamp<int64_t>(kx - 2 + i, 0, sw - 1)) * ch + c];
                o[(size_t(y) * dw + j) * ch + c] = round9(sum);
            }
        }
    }
    return o;
}

}  // namespace

// Highway's macro declares the suite and runs its tests for each instruction set target that was
// compiled in and that the machine supports.
HWY_BEFORE_TEST(PolyUpTargets);
TEST_P(PolyUpTargets, EveryPathEqualsTheDefinition) {
    Rng rng(41);
    // Source width and height, then destination width and height. The destination is never smaller
    // on either axis; several cases keep one or both axes equal, and in the 1x1 source all four
    // taps clamp to the same pixel.
    const uint32_t sizes[][4] = {{8, 8, 16, 16}, {16, 5, 16, 5}, {40, 30, 97, 161}, {24, 80, 64, 80},
                                 {3, 2, 7, 9},   {1, 1, 5, 3},   {64, 10, 200, 85}, {12, 12, 13, 12},
                                 {160, 3, 161, 4}, {96, 2, 300, 3}};
    for (const auto& z : sizes)
        for (uint32_t ch : {1u, 2u}) {
            const uint32_t sw = z[0], sh = z[1], dw = z[2], dh = z[3];
            // The second pass uses row strides that are multiples of 8 and no start offset; the
            // first uses random strides and offsets, so both kinds of layout are covered.
            for (int aligned = 0; aligned < 2; ++aligned) {
                const uint32_t unit = aligned ? 8 : 1;
                GuardedImage src(sw * ch, sh, aligned ? (sw * ch + 7) / 8 * 8 : orvt::randomStride(rng, sw * ch),
                                 aligned ? 0 : orvt::randomOffset(rng));
                src.fillRandom(rng);
                // Computed once per source, because each path has to produce the same bytes.
                const auto e = reference(src, sw, sh, dw, dh, ch);
                for (const auto& p : orvt::pathsWithFailures()) {
                    p.apply();
                    GuardedImage dst(dw * ch, dh, orvt::randomStride(rng, dw * ch, unit),
                                     aligned ? 0 : orvt::randomOffset(rng));
                    // A known fill makes an untouched destination recognisable: on the path that
                    // refuses scratch memory, every pixel must still be 0x2E.
                    dst.fill(0x2E);
                    if (ch == 1)
                        orvScaleUpPolyu8(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride());
                    else
                        orvScaleUpPolyInterleaveu8(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride());
                    const bool refused = p.id == orvt::kScratchRefused;
                    // Undone before the assertions, since a failing ASSERT returns from the test
                    // at once and would leave the path's settings in force.
                    platform_reset();
                    for (uint32_t y = 0; y < dh; ++y)
                        for (uint32_t x = 0; x < dw * ch; ++x)
                            ASSERT_EQ(dst.row(y)[x], refused ? 0x2E : e[size_t(y) * dw * ch + x])
                                << ch << " channels " << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << x
                                << "," << y << " path " << p.name;
                    ASSERT_TRUE(orvt::intact(dst));
                }
            }
        }
}

namespace {

TEST_F(PolyUp, Values) {
    // Equal sizes reproduce the source (phase 0).
    uint8_t s[16], d[64];
    for (int i = 0; i < 16; ++i) s[i] = uint8_t(i * 16 + 3);
    orvScaleUpPolyu8(s, 4, 4, 0, d, 4, 4, 0);
    EXPECT_EQ(std::memcmp(s, d, 16), 0);
    // Two channels at equal sizes: row 0 filtered at phase 16 between rows
    // -1 and 0: a row of 100 over a row of 200 gives 94; columns unchanged.
    uint8_t two[8] = {100, 100, 100, 100, 200, 200, 200, 200};
    orvScaleUpPolyInterleaveu8(two, 2, 2, 0, d, 2, 2, 0);
    EXPECT_EQ(d[0], 94);
    EXPECT_EQ(d[3], 94);
    // A sharp edge scaled by 2 overshoots and is clamped: output 2 (at 0.75,
    // -36 x 255 from column 2) is 0, output 5 (at 2.25, 548 / 512 of 255) 255.
    const uint8_t edge[4] = {0, 0, 255, 255};
    orvScaleUpPolyu8(edge, 4, 1, 0, d, 8, 1, 0);
    // Outputs 3 and 4 lie on either side of the edge. Output 3 uses phase 8, where columns 2 and 3
    // weigh 116 - 12 = 104, so 104 x 255 / 512 rounds to 52. Output 4 uses phase 24 with 444 - 36
    // = 408, giving 203.
    const uint8_t expect[8] = {0, 0, 0, 52, 203, 255, 255, 255};
    EXPECT_EQ(std::memcmp(d, expect, 8), 0);
}

TEST_F(PolyUp, Refusals) {
    uint8_t s[64] = {}, d[64];
    std::memset(d, 0x3A, sizeof d);
    orvt::LogCapture log;
    orvScaleUpPolyu8(s, 8, 8, 8, d, 4, 8, 8);        // narrower destination
    orvScaleUpPolyu8(s, 8, 8, 8, d, 8, 4, 8);        // lower destination
    orvScaleUpPolyu8(nullptr, 8, 8, 8, d, 8, 8, 8);
    orvScaleUpPolyu8(s, 8, 8, 7, d, 8, 8, 8);
    orvScaleUpPolyu8(s, 8, 8, 8, d, 0, 8, 8);
    orvScaleUpPolyInterleaveu8(s, 2, 2, 3, d, 4, 4, 0);  // stride below the row
    orvScaleUpPolyInterleaveu8(s, 0, 2, 0, d, 4, 4, 0);
    // One message per call. The stride of 3 fails because two pixels of two channels need 4 bytes,
    // whereas the 0 passed in the same call for the destination means packed rows.
    EXPECT_EQ(log.count("Assert failure encountered"), 7u) << log.dump();
    for (uint8_t v : d) ASSERT_EQ(v, 0x3A);
}

// The band kernel's records of a call, as the entry's pool path fills them.
struct PolyJob {
    scaleUpPolyGeometry geometry{};
    ScaleUpPolyJob job{};
    // Builds the same Q17 steps and biased starts as the definition above. The job points into
    // both images and at this object's own geometry, so the images must outlive it, and a copy
    // would still refer to the geometry of the original.
    PolyJob(const GuardedImage& s, uint32_t sw, uint32_t sh, GuardedImage& d, uint32_t dw, uint32_t dh) {
        geometry.leftMargin = 2;
        geometry.stepX = uint32_t((uint64_t(sw) << 17) / dw);
        geometry.startX = (geometry.stepX + (1u << 17)) / 2;
        geometry.stepY = uint32_t((uint64_t(sh) << 17) / dh);
        geometry.startY = (geometry.stepY + (1u << 17)) / 2;
        job = ScaleUpPolyJob{nullptr, 0, s.data(), sw, sh, s.stride(), d.data(), dw, dh, d.stride(), &geometry};
    }
};

}  // namespace

HWY_BEFORE_TEST(PolyUpKernelTargets);
TEST_P(PolyUpKernelTargets, KernelEqualsTheEntry) {
    Rng rng(67);
    for (int round = 0; round < 24; ++round) {
        const uint32_t sw = uint32_t(rng.range(1, 150)), sh = uint32_t(rng.range(1, 60));
        const uint32_t dw = uint32_t(rng.range(sw, 3 * sw + 40)), dh = uint32_t(rng.range(sh, 3 * sh + 9));
        GuardedImage src(sw, sh, orvt::randomStride(rng, sw), orvt::randomOffset(rng));
        src.fillRandom(rng);
        GuardedImage e(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
        // The entry's result serves as the expected image here.
        orvScaleUpPolyu8(src.data(), sw, sh, src.stride(), e.data(), dw, dh, e.stride());
        GuardedImage dst(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
        dst.fill(0x5D);
        PolyJob j(src, sw, sh, dst, dw, dh);
        // The buffer has exactly 33 * dw + sw bytes between its guards, so a kernel that needs
        // more is caught. Its offset is a multiple of 8 because the kernel refuses an unaligned
        // buffer.
        GuardedImage buffer(33 * dw + sw, 1, 0, 8 * uint32_t(rng.range(0, 3)));
        // Bands of 1 to 100 rows in any order.
        std::vector<std::pair<uint32_t, uint32_t>> bands;
        // The bands cover rows 0 to dh without gap or overlap; the last one is cut to the rows
        // that remain.
        for (uint32_t r = 0; r < dh;) {
            const uint32_t n = std::min(dh - r, uint32_t(rng.range(1, 100)));
            bands.emplace_back(r, n);
            r += n;
        }
        // The bands share one buffer, so a shuffled order shows that no band relies on what the
        // previous one left there. Seeding with the round number makes a failure repeatable.
        std::shuffle(bands.begin(), bands.end(), std::mt19937(round));
        for (const auto& [r, n] : bands) scale_polyUp(&j.job, r, r + n, polyCubicQ9, 0, buffer.data());
        ASSERT_TRUE(orvt::sameRows(e, dst)) << sw << "x" << sh << " -> " << dw << "x" << dh;
        ASSERT_TRUE(orvt::intact(dst));
        ASSERT_TRUE(orvt::intact(buffer));
    }
}

namespace {

TEST_F(PolyUp, KernelValuesAndRefusals) {
    // Another phase table is the one used: all weight on the second tap
    // (column k - 1) reproduces the source at equal sizes.
    GuardedImage src(8, 4), dst(8, 4);
    Rng rng(3);
    src.fillRandom(rng);
    PolyJob j(src, 8, 4, dst, 8, 4);
    // The weights are Q9, so a single tap of 512 is a factor of one. It is set in all 32 phases,
    // though equal sizes only reach phase 0.
    int16_t second[32][4] = {};
    for (auto& p : second) p[1] = 512;
    // The same size formula as above with dw = sw = 8, aligned to 8 bytes so that buffer + 1 below
    // is certain to be misaligned.
    alignas(8) uint8_t buffer[33 * 8 + 8];
    scale_polyUp(&j.job, 0, 4, second, 0, buffer);
    ASSERT_TRUE(orvt::sameRows(src, dst));
    // Rows past the destination, a null record or table, an unaligned
    // buffer, a stride below the row: reported, nothing written.
    dst.fill(0x3C);
    orvt::LogCapture log;
    scale_polyUp(&j.job, 0, 5, polyCubicQ9, 0, buffer);
    // The end row is exclusive, so a range from 3 to 2 runs backwards and is reported too.
    scale_polyUp(&j.job, 3, 2, polyCubicQ9, 0, buffer);
    scale_polyUp(nullptr, 0, 4, polyCubicQ9, 0, buffer);
    scale_polyUp(&j.job, 0, 4, nullptr, 0, buffer);
    scale_polyUp(&j.job, 0, 4, polyCubicQ9, 0, buffer + 1);
    j.job.srcStride = 7;
    scale_polyUp(&j.job, 0, 4, polyCubicQ9, 0, buffer);
    // Put back so that the missing geometry is the only fault in the last call.
    j.job.srcStride = src.stride();
    j.job.geometry = nullptr;
    scale_polyUp(&j.job, 0, 4, polyCubicQ9, 0, buffer);
    EXPECT_EQ(log.count("Assert failure encountered"), 7u) << log.dump();
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(dst.row(y)[x], 0x3C);
}

}  // namespace
