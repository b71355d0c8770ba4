// Block-matching flow: the whole call against an own brute-force search
// of the definition, on every Highway target and pool path; known shifts
// recovered with and without refinement; static, dark and identical
// images; the grid's bounds; the kernels against their C forms at any
// address; checks and refusals.
#include <cstring>
#include <vector>

#include "features/bmflow/bmflow.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The fixture adds nothing to PlatformTest and only names the suite. Most tests pair reference(),
// which computes the expected block list from the definition, with run(), which calls the library
// on the same images and parameters; the two lists are then compared in order.
class BmFlow : public orvt::PlatformTest {};

// One reported block: (lx, ly) is its top left corner in the first image and (mx, my) that of its
// match in the second. Equality covers the four fields, so comparing two vectors of Mv also checks
// the order of the blocks.
struct Mv {
    uint32_t lx, ly, mx, my;
    bool operator==(const Mv& o) const { return lx == o.lx && ly == o.ly && mx == o.mx && my == o.my; }
};

// The region's right and bottom are exclusive: {0, 0, w, h} is accepted and w + 1 is refused.
// shift is the spacing of the block grid, sw and sh are how far the search goes to each side, and
// step is the spacing of its candidates.
struct Params {
    uint32_t roiL, roiT, roiR, roiB, shift, sw, sh, step;
};

// The definition, written out plainly.
std::vector<Mv> reference(const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t st, const Params& p) {
    // Widening to int lets sad() subtract two pixels and go below zero before the absolute value
    // is taken.
    auto px = [&](const uint8_t* im, int64_t x, int64_t y) { return int(im[size_t(y) * st + size_t(x)]); };
    auto sum = [&](const uint8_t* im, int64_t x, int64_t y) {
        int s = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) s += px(im, x + c, y + r);
        return uint32_t(s);
    };
    // Sum of absolute differences with m taken from each one. With m set to the difference of the
    // two block means a uniform change of brightness cancels: pixels 100 and 80 with m = 20 add
    // nothing. With m = 0 it is the plain SAD.
    auto sad = [&](int64_t x, int64_t y, int64_t x2, int64_t y2, int m) {
        int s = 0;
        for (int r = 0; r < 16; ++r)
            for (int c = 0; c < 16; ++c) s += std::abs(px(a, x + c, y + r) - px(b, x2 + c, y2 + r) - m);
        return uint32_t(s);
    };
    const int64_t s = p.shift;
    // The region's left and top round down to the grid, so blocks may start outside the region:
    // roiL 5 with shift 8 gives column 0.
    const int64_t x0 = p.roiL / s * s, y0 = p.roiT / s * s;
    // The right edge rounds up to the grid and then gives the last block start, clamped to the
    // image: roiR 69 with shift 8 gives 72 - 16 = 56. w - 16 is unsigned, so w and h must be at
    // least 16 here.
    const int64_t x1 = std::min<int64_t>((p.roiR + s - 1) / s * s - 16, w - 16);
    const int64_t y1 = std::min<int64_t>((p.roiB + s - 1) / s * s - 16, h - 16);
    std::vector<Mv> out;
    for (int64_t y = y0; y <= y1; y += s)
        for (int64_t x = x0; x <= x1; x += s) {
            const uint32_t s1 = sum(a, x, y), s2 = sum(b, x, y);
            // Skips dark blocks. The integer division passes sums from 5120 on, which is a mean of
            // 20 over the 256 pixels.
            if (s1 / 1024 < 5) continue;
            // Skips blocks that have not changed apart from brightness. The limit is 8 percent of
            // the block's sum plus 5 per pixel: a mean of 100 has the sum 25600 and needs 2048 +
            // 1280 = 3328.
            if (sad(x, y, x, y, int(s1 / 256) - int(s2 / 256)) < s1 * 8 / 100 + 1280) continue;
            int64_t bx = x, by = y;
            // The search starts from the unmoved position, and consider() replaces it only for a
            // strictly smaller SAD. A tie therefore keeps zero motion, or else the candidate met
            // first in row order. worst is raised by consider() alone, so this starting value does
            // not count in it.
            uint32_t best = sad(x, y, x, y, 0), worst = 0;
            auto consider = [&](int64_t cx, int64_t cy) {
                const uint32_t d = sad(x, y, cx, cy, 0);
                worst = std::max(worst, d);
                if (d < best) best = d, bx = cx, by = cy;
            };
            // Clamping the start to 0 also moves the candidates: with sh 5 and step 2, a block at
            // y = 16 tries 11, 13, 15 and so on, while one at y = 0 tries 0, 2, 4. The kernel has
            // to count its steps from the clamped start to give the same matches.
            for (int64_t cy = std::max<int64_t>(y - p.sh, 0); cy <= std::min<int64_t>(y + p.sh, h - 16); cy += p.step)
                for (int64_t cx = std::max<int64_t>(x - p.sw, 0); cx <= std::min<int64_t>(x + p.sw, w - 16); cx += p.step)
                    consider(cx, cy);
            // A step of 2 or more leaves gaps, so the neighbours one pixel around the best
            // candidate are tried as well. They count towards worst too, which can change the
            // acceptance test below.
            if (p.step >= 2) {
                // The centre is copied because consider() moves bx and by. Loop bounds taken from
                // them would shift in the middle of the refinement.
                const int64_t ox = bx, oy = by;
                for (int64_t cy = std::max<int64_t>(oy - 1, 0); cy <= std::min<int64_t>(oy + 1, h - 16); ++cy)
                    for (int64_t cx = std::max<int64_t>(ox - 1, 0); cx <= std::min<int64_t>(ox + 1, w - 16); ++cx)
                        if (cx != ox || cy != oy) consider(cx, cy);
            }
            // A block is reported when its match is clearly better than the worst candidate, small
            // against the block's own sum, and not at the block's own place. The halves are
            // integers: worst 3001 gives 1500, so best 1499 passes and 1500 does not.
            if (worst / 2 > best && s1 / 2 > best && (bx != x || by != y))
                out.push_back({uint32_t(x), uint32_t(y), uint32_t(bx), uint32_t(by)});
        }
    return out;
}

// mv stays empty when rc is not 0, so a caller that checks only the list cannot tell a refusal
// from an empty result.
struct Result {
    int rc;
    std::vector<Mv> mv;
};
Result run(const GuardedImage& a, const GuardedImage& b, uint32_t w, uint32_t h, const Params& p) {
    // An upper bound on the number of grid blocks. The max with 1 keeps the division valid for the
    // refusal test that passes shift 0.
    const size_t cap = size_t(w / std::max(p.shift, 1u) + 2) * (h / std::max(p.shift, 1u) + 2);
    // One slot more than cap, so that lx[n] can still be read after a full list. The fill pattern
    // shows whether a slot was written.
    std::vector<uint32_t> lx(cap + 1, 0xEEEEEEEE), ly(lx), mx(lx), my(lx);
    uint32_t n = 0xEEEEEEEE;
    Result r;
    r.rc = orvTrackBMOpticalFlow16x16u8(a.data(), b.data(), w, h, a.stride(), p.roiL, p.roiT, p.roiR, p.roiB, p.shift,
                                        p.sw, p.sh, p.step, 0, &n, lx.data(), ly.data(), mx.data(), my.data());
    if (r.rc != 0) {
        // A refused call must leave the count and the outputs as they were, which every use of
        // run() with bad parameters checks here.
        EXPECT_EQ(n, 0xEEEEEEEEu);
        EXPECT_EQ(lx[0], 0xEEEEEEEEu);
        return r;
    }
    EXPECT_LE(n, cap);
    for (uint32_t i = 0; i < n && i < cap; ++i) r.mv.push_back({lx[i], ly[i], mx[i], my[i]});
    EXPECT_EQ(lx[n], 0xEEEEEEEEu) << "written past the count";
    return r;
}

// A textured image and the same texture moved by (dx, dy), with a few
// changed and dark patches.
void scene(GuardedImage& a, GuardedImage& b, uint32_t w, uint32_t h, int dx, int dy, Rng& rng) {
    // Noise averaged over 2 x 2 pixels: neighbouring offsets match better
    // than distant ones, as in real images.
    const size_t bw = w + 64, bh = h + 64;
    // The texture is 64 pixels larger each way than the image, and both images read it from 32
    // pixels in, so the small shifts used here stay inside. Its last row and column keep 0, as the
    // average needs a right and a lower neighbour.
    std::vector<uint8_t> noise(bw * bh), big(bw * bh);
    for (auto& v : noise) v = uint8_t(rng.u32());
    for (size_t y = 0; y + 2 <= bh; ++y)
        for (size_t x = 0; x + 2 <= bw; ++x)
            big[y * bw + x] = uint8_t((noise[y * bw + x] + noise[y * bw + x + 1] + noise[(y + 1) * bw + x] +
                                       noise[(y + 1) * bw + x + 1]) / 4);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            a.row(y)[x] = big[size_t(y + 32) * (w + 64) + x + 32];
            // The content of a at (x, y) lies at (x + dx, y + dy) in b. With dx = 3, b's column 13
            // reads texture column 42, which is a's column 10.
            b.row(y)[x] = big[size_t(y + 32 - dy) * (w + 64) + x + 32 - dx];
        }
    // Painted after the shift and alike in both images, so this corner does not move. Its values 0
    // to 7 average 3.5, far below the mean of 20 that a block needs.
    for (uint32_t y = 0; y < std::min(h, 20u); ++y)
        for (uint32_t x = 0; x < std::min(w, 40u); ++x) a.row(y)[x] = b.row(y)[x] = uint8_t(x & 7);  // dark
}

TEST_F(BmFlow, MatchesTheDefinitionOnEveryPath) {
    Rng rng(3514);
    for (int trial = 0; trial < 12; ++trial) {
        const uint32_t w = uint32_t(rng.range(16, 150)), h = uint32_t(rng.range(16, 170));
        const uint32_t st = w + uint32_t(rng.range(0, 9));
        GuardedImage a(w, h, st, uint32_t(rng.range(0, 9))), b(w, h, st, uint32_t(rng.range(0, 9)));
        // b's stride must equal a's: one stride for both images.
        scene(a, b, w, h, int(rng.range(-5, 5)), int(rng.range(-5, 5)), rng);
        Params p;
        // Left and top leave room for 16 pixels, and right and bottom are drawn at least 16
        // further on, so each region here is one the call must accept.
        p.roiL = uint32_t(rng.range(0, w - 16));
        p.roiR = uint32_t(rng.range(p.roiL + 16, w));
        p.roiT = uint32_t(rng.range(0, h - 16));
        p.roiB = uint32_t(rng.range(p.roiT + 16, h));
        p.shift = uint32_t(rng.range(1, 20));
        p.sw = uint32_t(rng.range(0, 9));
        p.sh = uint32_t(rng.range(0, 9));
        p.step = uint32_t(rng.range(1, 4));
        // The expected list depends on neither target nor pool, so it is computed once per trial,
        // outside both loops.
        const std::vector<Mv> want = reference(a.data(), b.data(), w, h, st, p);
        orvt::forEachTarget([&](const char* target) {
            orvt::forEachPath(
                [&](const orvt::PathConfig& path) {
                    const Result r = run(a, b, w, h, p);
                    ASSERT_EQ(r.rc, 0);
                    EXPECT_TRUE(r.mv == want) << target << " " << path.name << " trial " << trial << ": "
                                              << r.mv.size() << " blocks, want " << want.size();
                },
                {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
        });
        EXPECT_TRUE(orvt::intact(a));
    }
}

TEST_F(BmFlow, KnownShifts) {
    Rng rng(7);
    const uint32_t w = 160, h = 128;
    GuardedImage a(w, h), b(w, h);
    scene(a, b, w, h, 3, 2, rng);
    // With step 2 the candidates of these grid blocks lie at even columns. The true shift of 3
    // columns is then reached only by the refinement, while step 1 finds it directly.
    for (uint32_t step : {1u, 2u}) {
        const Result r = run(a, b, w, h, {0, 0, w, h, 16, 8, 8, step});
        ASSERT_EQ(r.rc, 0);
        size_t inside = 0;
        for (const Mv& m : r.mv) {
            // Blocks that reach into the unmoved dark corner or whose match
            // lies outside the image find something else.
            if ((m.lx < 40 && m.ly < 20) || m.lx + 3 > w - 16 || m.ly + 2 > h - 16) continue;
            EXPECT_EQ(m.mx, m.lx + 3) << step;
            EXPECT_EQ(m.my, m.ly + 2) << step;
            ++inside;
        }
        // The grid has 10 x 8 = 80 blocks. The dark corner takes 6, and the last column and last
        // row take 17 more, which leaves 57; the bound of 50 allows for a few that fail the other
        // tests.
        EXPECT_GE(inside, 50u) << step;  // every block but the dark and edge ones
    }
    // Identical images: every block fails the change test; dark ones too.
    EXPECT_TRUE(run(a, a, w, h, {0, 0, w, h, 16, 8, 8, 1}).mv.empty());
    // Both images are uniform with means below 20, so the brightness test drops the blocks. Their
    // difference is uniform as well and would not pass the change test either.
    GuardedImage dark(w, h), dark2(w, h);
    dark.fill(10);
    dark2.fill(18);
    EXPECT_TRUE(run(dark, dark2, w, h, {0, 0, w, h, 16, 8, 8, 1}).mv.empty());
}

TEST_F(BmFlow, GridBoundsAndThePoolThreshold) {
    Rng rng(11);
    const uint32_t w = 200, h = 200;
    GuardedImage a(w, h), b(w, h);
    scene(a, b, w, h, -2, 1, rng);
    // shiftSize 8, a 64 x 64 region at (5, 5): columns and rows 0 .. 56.
    const Result r = run(a, b, w, h, {5, 5, 69, 69, 8, 4, 4, 1});
    ASSERT_FALSE(r.mv.empty());
    for (const Mv& m : r.mv) {
        EXPECT_EQ(m.lx % 8, 0u);
        EXPECT_LE(m.lx, 56u);
        EXPECT_LE(m.ly, 56u);
    }
    // 5 grid rows on the caller's thread, 6 on the pool: the definition both ways.
    for (uint32_t roiB : {16u + 4 * 16, 16u + 5 * 16}) {
        // roiB 80 puts the last grid row at 64, which makes five rows; roiB 96 puts it at 80,
        // which makes six.
        const Params p{0, 0, w, roiB, 16, 6, 6, 1};
        const std::vector<Mv> want = reference(a.data(), b.data(), w, h, w, p);
        orvt::forEachPath([&](const orvt::PathConfig&) { EXPECT_TRUE(run(a, b, w, h, p).mv == want); },
                          {orvt::k4Workers, orvt::k16Workers});
        // No memory for the bands: the whole grid here.
        platform_heap_refuse_all(1);
        EXPECT_TRUE(run(a, b, w, h, p).mv == want);
        platform_heap_refuse_all(0);
    }
}

TEST_F(BmFlow, Refusals) {
    const uint32_t w = 64, h = 48;
    GuardedImage a(w, h), b(w, h);
    a.fill(100);
    b.fill(120);
    // One small array serves as all four outputs, since none of the calls made with it here may
    // write. n keeps its pattern through them and is checked once at the end.
    uint32_t n = 0xEEEEEEEE, l[64];
    EXPECT_EQ(orvTrackBMOpticalFlow16x16u8(nullptr, b.data(), w, h, w, 0, 0, w, h, 16, 4, 4, 1, 0, &n, l, l, l, l), 1);
    EXPECT_EQ(orvTrackBMOpticalFlow16x16u8(a.data(), b.data(), w, h, w, 0, 0, w, h, 16, 4, 4, 1, 0, &n, l, nullptr, l, l), 1);
    const Params bad[] = {
        {0, 0, 15, h, 16, 4, 4, 1},   {0, 0, w, 15, 16, 4, 4, 1},  {40, 0, 20, h, 16, 4, 4, 1},  // narrow, inverted
        {0, 30, w, 10, 16, 4, 4, 1},  {0, 0, w + 1, h, 16, 4, 4, 1}, {0, 0, w, h + 1, 16, 4, 4, 1},
        {0, 0, w, h, 0, 4, 4, 1},     {0, 0, w, h, 16, 4, 4, 0},   // shift 0, step 0
    };
    // The same code 2 stands for each bad region or spacing, against 1 for a null pointer above.
    // run() also checks that nothing was written.
    for (const Params& p : bad) EXPECT_EQ(run(a, b, w, h, p).rc, 2) << p.roiL << " " << p.roiR << " " << p.step;
    EXPECT_EQ(orvTrackBMOpticalFlow16x16u8(a.data(), b.data(), w, h, w - 1, 0, 0, w, h, 16, 4, 4, 1, 0, &n, l, l, l, l), 2);
    EXPECT_EQ(orvTrackBMOpticalFlow16x16u8(a.data(), b.data(), 15, h, w, 0, 0, 15, h, 16, 4, 4, 1, 0, &n, l, l, l, l), 2);
    EXPECT_EQ(n, 0xEEEEEEEEu);
}

TEST_F(BmFlow, KernelsFollowTheirCForms) {
    Rng rng(99);
    GuardedImage a(64, 40, 80), b(64, 40, 96);
    orvt::forEachTarget([&](const char* target) {
        for (int t = 0; t < 300; ++t) {
            if (t % 50 == 0) {
                a.fillRandom(rng);
                b.fillRandom(rng);
                if (t % 100 == 0) a.fill(255), b.fill(0);  // the largest sums and differences
            }
            // The offsets reach at most row 24 and column 48, so a 16 x 16 block still ends inside
            // the 64 x 40 image. The kernels with aligned in their names get the same arbitrary
            // addresses as the others.
            const uint8_t* pa = a.data() + size_t(rng.range(0, 24)) * a.stride() + rng.range(0, 48);
            const uint8_t* pb = b.data() + size_t(rng.range(0, 24)) * b.stride() + rng.range(0, 48);
            // With pixels 255 and 0 and a mean difference of the opposite sign, one term can reach
            // 510 and the whole sum 130560, which no longer fits in 16 bits.
            const int32_t m = int32_t(rng.range(-255, 255));
            ASSERT_EQ(track_bm_blksum_16x16_asm(pa, a.stride()), orv::bmBlockSumC(pa, a.stride())) << target;
            ASSERT_EQ(track_bm_blksum_16x16_unaligned_asm(pa, a.stride()), orv::bmBlockSumC(pa, a.stride()));
            ASSERT_EQ(track_bm_blksum_16x16_aligned_asm(pa, a.stride()), orv::bmBlockSumC(pa, a.stride()));
            ASSERT_EQ(sad_16x16(pa, pb, a.stride(), b.stride()), orv::bmSadC(pa, pb, a.stride(), b.stride())) << target;
            ASSERT_EQ(sad_16x16_aligned_asm(pa, pb, a.stride(), b.stride()), orv::bmSadC(pa, pb, a.stride(), b.stride()));
            ASSERT_EQ(sad_16x16_unaligned_asm(pa, pb, a.stride(), b.stride()), orv::bmSadC(pa, pb, a.stride(), b.stride()));
            // This kernel takes a single stride, so b is walked with a's 80 instead of its own 96.
            // Both forms read the same bytes, and from the furthest start they still end within
            // b's rows.
            ASSERT_EQ(track_bm_sad_zero_mean_16x16_asm(pa, pb, a.stride(), m), orv::bmZeroMeanSadC(pa, pb, a.stride(), m))
                << target << " m " << m;
            ASSERT_EQ(track_bm_sad_zero_mean_16x16_aligned_asm(pa, pb, a.stride(), m),
                      orv::bmZeroMeanSadC(pa, pb, a.stride(), m));
            ASSERT_EQ(track_bm_sad_zero_mean_16x16_unaligned_asm(pa, pb, a.stride(), m),
                      orv::bmZeroMeanSadC(pa, pb, a.stride(), m));
        }
    });
    EXPECT_TRUE(orvt::intact(a));
}

}  // namespace
