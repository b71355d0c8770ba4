// Rotated patches and 36-element descriptors: the rotation against its
// definition and the grid cases, the descriptor against a model of its sums
// and both scalings, the two paths within 1, the failures.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/descriptor.h"
#include "orvt.h"

namespace {

using orvt::Rng;

TEST(RotatedPatch, TableAndGridCases) {
    // Entry k holds the cosine at 2k and the sine at 2k + 1, scaled by 16384. The indexes here are
    // therefore entry 2, entry 32 (an eighth of a turn) and entry 64 (a quarter turn).
    EXPECT_EQ(patchCosSinTab[4], 16364);
    EXPECT_EQ(patchCosSinTab[5], 803);
    EXPECT_EQ(patchCosSinTab[64], 11585);
    EXPECT_EQ(patchCosSinTab[65], 11585);
    EXPECT_EQ(patchCosSinTab[128], 0);
    EXPECT_EQ(patchCosSinTab[129], 16384);
    // The scaled values are cut towards zero, not floored, which matters for the negative half:
    // -803.9 becomes -803.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(patchCosSinTab[2 * k], int(std::trunc(16384 * std::cos(2 * M_PI * k / 256)))) << k;
        EXPECT_EQ(patchCosSinTab[2 * k + 1], int(std::trunc(16384 * std::sin(2 * M_PI * k / 256)))) << k;
    }
    Rng rng(3);
    uint8_t region[625], a[289], b[289];
    rng.fill(region, sizeof region);
    // nOri 0 copies the centre; 1024 and -1024 are 0 again; 1 is entry 0, 2 entry 1.
    orvCopyRotated17x17u8(region, a, 0);
    // The 17 x 17 patch sits in the middle of the 25 x 25 region, with a margin of 4 pixels on
    // each side.
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c) ASSERT_EQ(a[17 * r + c], region[25 * (r + 4) + c + 4]);
    for (int32_t o : {1024, -1024, 1}) {
        orvCopyRotated17x17u8(region, b, o);
        EXPECT_EQ(std::memcmp(a, b, 289), 0) << o;
    }
    // Orientations 2 to 5 share entry 1, because the index is (o + 2) / 4 rounded down.
    orvCopyRotated17x17u8(region, a, 2);
    orvCopyRotated17x17u8(region, b, 5);
    EXPECT_EQ(std::memcmp(a, b, 289), 0);
    // A quarter turn (entry 64) moves pixels on the grid.
    orvCopyRotated17x17u8(region, a, 256);
    for (int r = 0; r < 17; ++r)
        for (int j = 0; j < 17; ++j) ASSERT_EQ(a[17 * r + j], region[25 * (12 + j - 8) + 12 - (r - 8)]) << r << "," << j;
}

TEST(RotatedPatch, EveryOrientationFollowsTheDefinition) {
    Rng rng(4);
    std::vector<uint8_t> big(40 * 40);
    rng.fill(big.data(), big.size());
    uint8_t region[625], a[289], b[289], c[289];
    crop25x25(big.data(), 40, 0, 20, 19, region);
    // The crop is centred at column 20, row 19, and reaches 12 pixels each way, so it starts at
    // column 8, row 7. rotate_patch below gets that same corner inside the large image, with its
    // stride of 40.
    for (int r = 0; r < 25; ++r) ASSERT_EQ(std::memcmp(region + 25 * r, big.data() + 40 * (7 + r) + 8, 25), 0);
    for (int32_t o = -2000; o < 2000; o += 7) {
        orvCopyRotated17x17u8(region, a, o);
        rotate17x17(region, b, o);
        rotate_patch(big.data() + 40 * 7 + 8, c, o, 40);
        ASSERT_EQ(std::memcmp(a, b, 289), 0);
        ASSERT_EQ(std::memcmp(a, c, 289), 0);
        // Floor and mask make negative angles wrap: o = -3 gives floor(-0.25) = -1, and -1 & 255
        // is entry 255. A whole turn is 1024 units, so the loop covers several turns in both
        // directions.
        const int k = int(std::floor((o + 2) / 4.0)) & 255;
        const double cs = std::trunc(16384 * std::cos(2 * M_PI * k / 256)), sn = std::trunc(16384 * std::sin(2 * M_PI * k / 256));
        for (int r = 0; r < 17; ++r)
            for (int j = 0; j < 17; ++j) {
                const double X = cs * (j - 8) - sn * (r - 8), Y = sn * (j - 8) + cs * (r - 8);
                const int xi = int(std::floor(X / 16384)), yi = int(std::floor(Y / 16384));
                // The remainder has 14 fraction bits; times 4 it becomes a 16-bit weight from 0 to
                // 65532, as the division by 65536 expects.
                const int fx = int(X - xi * 16384.0) * 4, fy = int(Y - yi * 16384.0) * 4;
                // A patch corner is 8 * sqrt(2), about 11.3 pixels, from the centre. Rounding down
                // gives at least -12, and the neighbour one further is at most 12, so the reads
                // stay inside the 25 x 25 region.
                auto p = [&](int y, int x) { return int(region[25 * (12 + y) + 12 + x]); };
                // Columns are blended first, then rows, each step rounded down. The order and the
                // floor are part of the expected value: from 11 to 10 at half weight the step is
                // floor(-0.5) = -1, giving 10.
                const int top = p(yi, xi) + int(std::floor((p(yi, xi + 1) - p(yi, xi)) * fx / 65536.0));
                const int bot = p(yi + 1, xi) + int(std::floor((p(yi + 1, xi + 1) - p(yi + 1, xi)) * fx / 65536.0));
                ASSERT_EQ(a[17 * r + j], top + int(std::floor((bot - top) * fy / 65536.0))) << o << " " << r << "," << j;
            }
    }
    orvt::LogCapture log;
    std::memset(a, 9, sizeof a);
    orvCopyRotated17x17u8(nullptr, a, 0);
    orvCopyRotated17x17u8(region, nullptr, 0);
    EXPECT_EQ(log.count("Assert failure"), 2u);
    EXPECT_EQ(a[0], 9);
}

// The descriptor's weights as their rows read (the table's own form aside).
const int kW[8][15] = {{4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 8, 6, 6, 4, 4},         {4, 9, 12, 12, 10, 10, 15, 15, 15, 10, 10, 12, 12, 9, 4},
                       {6, 12, 16, 15, 12, 12, 18, 24, 18, 12, 12, 15, 16, 12, 6}, {6, 12, 15, 18, 12, 14, 21, 21, 21, 14, 12, 18, 15, 12, 6},
                       {8, 10, 12, 12, 14, 18, 18, 18, 18, 18, 14, 12, 12, 10, 8}, {8, 10, 12, 14, 18, 20, 20, 20, 20, 20, 18, 14, 12, 10, 8},
                       {8, 15, 18, 21, 18, 20, 30, 30, 30, 20, 18, 21, 18, 15, 8}, {8, 15, 24, 21, 18, 20, 30, 44, 30, 20, 18, 21, 24, 15, 8}};
// The table holds the upper eight of fifteen symmetric rows, so row 8 reads row 6 and row 14 reads
// row 0.
int weight(int i, int j) { return kW[i < 8 ? i : 14 - i][j]; }

// h holds the 36 sums after division and clipping, m their largest magnitude (at least 1), by
// which the output is scaled, and flat marks a patch without any non-zero sum.
struct Model {
    int h[36];
    int m;
    bool flat;
};
Model model(const uint8_t* p) {
    Model md{};
    long s[36] = {};
    // Border pixels are left out because the central differences need a neighbour on each side.
    for (int r = 1; r <= 15; ++r)
        for (int c = 1; c <= 15; ++c) {
            const int dx = p[17 * r + c + 1] - p[17 * r + c - 1], dy = p[17 * (r + 1) + c] - p[17 * (r - 1) + c];
            // The inner 15 x 15 pixels form 3 x 3 cells of 5 x 5: r = 6, c = 11 falls into cell 3
            // * 1 + 2 = 5.
            const int w = weight(r - 1, c - 1), cell = 3 * ((r - 1) / 5) + (c - 1) / 5;
            s[4 * cell] += w * dx, s[4 * cell + 1] += w * dy, s[4 * cell + 2] += w * std::abs(dx), s[4 * cell + 3] += w * std::abs(dy);
        }
    uint64_t n = 0;
    // The division rounds down, so a sum of -1 becomes -1 and not 0. Squaring through uint64_t is
    // right for negative values too, as the product wraps back to the true square.
    for (int i = 0; i < 36; ++i) md.h[i] = int(std::floor(s[i] / 8.0)), n += uint64_t(md.h[i]) * md.h[i];
    md.flat = n == 0;
    // The clipping limit is 20/128 of the norm: a norm of 1000 gives 156. It is kept at 1 or more,
    // since clipping to 0 would erase the descriptor and leave nothing to divide by.
    int t = int(std::floor(std::sqrt(double(n))) * 20 / 128);
    if (t == 0) t = 1;
    bool changed = false;
    int largest = 1;
    for (int& v : md.h) {
        if (std::abs(v) > t) v = v > 0 ? t : -t, changed = true;
        largest = std::max(largest, std::abs(v));
    }
    md.m = changed ? t : largest;
    return md;
}

TEST(Descriptor, BothScalingsFollowTheModel) {
    Rng rng(7);
    // Aligned storage lets the test pick the path by address: d + 1 takes the plain one and d the
    // packed one. The 48 bytes leave room behind the 36 elements to see a stray write.
    alignas(8) int8_t d[48];
    alignas(8) uint32_t n[2];
    for (int it = 0; it < 400; ++it) {
        uint8_t patch[289];
        // Noise, ramps, single edges and alternating patterns.
        for (int i = 0; i < 289; ++i) {
            const int r = i / 17, c = i % 17;
            patch[i] = it % 4 == 0   ? uint8_t(rng.u32())
                       : it % 4 == 1 ? uint8_t(std::clamp(c * 9 + r * (it % 7) + int(rng.range(0, 3)), 0, 255))
                       : it % 4 == 2 ? uint8_t(c >= 4 + it % 9 ? 230 : 10)
                                     : uint8_t((r + c) % 2 ? 200 : 40 + int(rng.range(0, 9)));
        }
        const Model md = model(patch);
        // Plain path: an output off a multiple of 8.
        std::memset(d, 0x11, sizeof d);
        const int32_t rp = orvDescriptor17x17u8To36s8(patch, d + 1, n);
        if (md.flat) {
            EXPECT_EQ(rp, -1);
            EXPECT_EQ(d[1], 0x11);
            continue;
        }
        ASSERT_EQ(rp, 0);
        uint32_t norm = 0;
        int8_t plain[36];
        for (int i = 0; i < 36; ++i) {
            // 127 / m is formed in float before the multiplication and the product is cut towards
            // zero. Another order of operations could round differently and miss the exact
            // comparison.
            const int v = int(127.f / float(md.m) * float(md.h[i]));
            ASSERT_EQ(d[1 + i], v) << it << " " << i;
            plain[i] = d[1 + i];
            norm += uint32_t(v * v);
        }
        EXPECT_EQ(n[0], norm);
        EXPECT_EQ(d[37], 0x11);
        // Packed path: within 1 of the plain one, its own norm.
        std::memset(d, 0x11, sizeof d);
        ASSERT_EQ(orvDescriptor17x17u8To36s8(patch, d, n + 1), 0);
        norm = 0;
        for (int i = 0; i < 36; ++i) {
            ASSERT_LE(std::abs(d[i] - plain[i]), 1) << it << " " << i;
            // The packed path may be off by one, but an element at the largest magnitude must
            // still come close to full scale.
            if (std::abs(md.h[i]) == md.m) {
                ASSERT_GE(std::abs(d[i]), 126);
            }
            norm += uint32_t(d[i] * d[i]);
        }
        EXPECT_EQ(n[1], norm);
        EXPECT_EQ(d[36], 0x11);
    }
}

TEST(Descriptor, Failures) {
    uint8_t flat[289];
    std::memset(flat, 90, sizeof flat);
    alignas(8) int8_t d[36];
    alignas(4) uint32_t n = 5;
    std::memset(d, 3, sizeof d);
    EXPECT_EQ(orvDescriptor17x17u8To36s8(flat, d, &n), -1);
    EXPECT_EQ(nft4_CreateDescriptors(flat, d, &n), -1);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(d[0], 3);
    orvt::LogCapture log;
    uint8_t edge[289];
    // A vertical step edge gives non-zero sums, so the failures below come from the null pointers
    // and the refused block, not from a flat patch.
    for (int i = 0; i < 289; ++i) edge[i] = i % 17 > 8 ? 200 : 0;
    EXPECT_EQ(orvDescriptor17x17u8To36s8(nullptr, d, &n), -1);
    EXPECT_EQ(orvDescriptor17x17u8To36s8(edge, nullptr, &n), -1);
    EXPECT_EQ(orvDescriptor17x17u8To36s8(edge, d, nullptr), -1);
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvDescriptor17x17u8To36s8(edge, d, &n), -1);
    EXPECT_EQ(log.count("Assert failure"), 4u);
    EXPECT_EQ(n, 5u);
    platform_heap_refuse_nth(0);
    // The same call succeeds once the heap gives memory again, which ties the failure before it to
    // the refusal.
    EXPECT_EQ(orvDescriptor17x17u8To36s8(edge, d, &n), 0);
}

}  // namespace
