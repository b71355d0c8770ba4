// Region growing: the seeded form against a breadth-first reference of its
// rule (one and three channels, both modes, random thresholds and seeds);
// the whole-image form's exact cases and the properties of its labels
// (numbered in raster order, connected, both outputs equal); return codes,
// bad arguments and the refused queue.
#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "platform_control.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Checks two segmentation calls: one grows int16_t images from given seeds, the other labels a
// whole uint8_t image using a caller's work buffer. The seeded call is compared label by label
// with seededReference, a plain queue flood that fixes the numbering too. The whole-image call has
// no such reference, so after its small cases the random test checks numbering, connectivity and
// the label copy in the buffer made by work(). Strides are in bytes, and 0 means packed rows. The
// heap switch set for the refused queue must be put back to 0 before other calls run.
class RegionGrowTest : public orvt::PlatformTest {};

// Seeds are taken in order, and around each one the 3 by 3 block is scanned row by row. A block
// pixel that is inside the image and still unlabelled opens a new label and floods through its 4
// neighbours. Labels stay from seed to seed, so earlier regions block later ones, and pixels no
// flood reaches keep 0.
std::vector<uint32_t> seededReference(const std::vector<int16_t>& img, uint32_t w, uint32_t h, uint32_t nch,
                                      uint32_t thr, const std::vector<uint32_t>& seeds, uint32_t mode) {
    std::vector<uint32_t> lab(size_t(w) * h, 0);
    // One channel uses the absolute difference, more use the sum of squares, and the limit itself
    // is excluded. Differences of 1, 2 and 3 give 14, which passes a threshold of 15 but not 14; a
    // threshold of 0 rejects even equal pixels.
    auto close = [&](size_t a, size_t b) {
        uint64_t s = 0;
        for (uint32_t c = 0; c < nch; ++c) {
            const int64_t d = int64_t(img[a * nch + c]) - img[b * nch + c];
            s += nch == 1 ? uint64_t(d < 0 ? -d : d) : uint64_t(d * d);
        }
        return s < thr;
    };
    uint32_t label = 0;
    for (size_t i = 0; i < seeds.size(); i += 2) {
        // Read as signed, so the word 0xFFFFFFFF is -1. A seed just outside can still start
        // regions: the block around (-1, -1) includes (0, 0).
        const int64_t sx = int32_t(seeds[i]), sy = int32_t(seeds[i + 1]);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int64_t x0 = sx + dx, y0 = sy + dy;
                if (x0 < 0 || y0 < 0 || x0 >= w || y0 >= h || lab[size_t(y0) * w + size_t(x0)]) continue;
                // The starting pixel gets its label without a closeness test, in both modes.
                lab[size_t(y0) * w + size_t(x0)] = ++label;
                std::deque<size_t> q{size_t(y0) * w + size_t(x0)};
                while (!q.empty()) {
                    const size_t c = q.front();
                    q.pop_front();
                    // Signed, so that the neighbour left of column 0 is -1 and fails the range
                    // check.
                    const int64_t cx = int64_t(c % w), cy = int64_t(c / w);
                    const int64_t nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
                    for (auto& p : nb) {
                        if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h) continue;
                        const size_t n = size_t(p[1]) * w + size_t(p[0]);
                        if (lab[n]) continue;
                        // Mode 1 compares with the seed's own pixel. An outside seed has none, so
                        // its regions stay at one pixel.
                        const bool seedInside = sx >= 0 && sy >= 0 && sx < w && sy < h;
                        // Mode 0 compares with the pixel the flood came from, so values may drift
                        // far from the seed step by step; the other mode measures from the seed
                        // throughout.
                        if (mode == 0 ? !close(n, c) : !(seedInside && close(n, size_t(sy) * w + size_t(sx)))) continue;
                        // Labelled when queued, not when taken out, so a pixel enters the queue
                        // only once.
                        lab[n] = label;
                        q.push_back(n);
                    }
                }
            }
    }
    return lab;
}

TEST_F(RegionGrowTest, SeededEqualsItsRule) {
    Rng rng(3871);
    for (int iter = 0; iter < 200; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 40)), h = uint32_t(rng.range(1, 30));
        const uint32_t nch = iter % 2 ? 3 : 1, mode = uint32_t(rng.range(0, 1));
        std::vector<int16_t> img(size_t(w) * h * nch);
        // Every fifth image is scaled to +-30000. Differences then reach 60000, too wide for
        // int16_t, and three squares sum to 1.08e10, too wide for 32 bits, so narrow arithmetic
        // would show up as wrong labels.
        for (auto& v : img) v = int16_t(rng.range(-3, 3) * (iter % 5 == 0 ? 10000 : 1));
        const uint32_t thr = uint32_t(rng.range(0, nch == 1 ? 4 : 20));
        std::vector<uint32_t> seeds;
        // Seeds run from -1 to w and h, one pixel outside on each side, to reach the partly
        // clipped blocks.
        for (int k = int(rng.range(1, 4)); k > 0; --k)
            seeds.insert(seeds.end(), {uint32_t(rng.range(-1, w)), uint32_t(rng.range(-1, h))});
        // Two bytes per sample and four per label; the padding is a multiple of the element size,
        // so rows stay aligned.
        const uint32_t ss = 2 * nch * w + 2 * uint32_t(rng.range(0, 3)), ls = 4 * w + 4 * uint32_t(rng.range(0, 3));
        GuardedImage src(2 * nch * w, h, ss), lab(4 * w, h, ls);
        for (uint32_t y = 0; y < h; ++y) std::memcpy(src.row(y), img.data() + size_t(y) * w * nch, 2 * nch * w);
        // A nonzero fill, so pixels that belong to no region pass only if the call writes their 0.
        lab.fill(0x77);
        // The seed count is in points, hence size() / 2, while the vector holds two words for
        // each.
        ASSERT_EQ(orvImageSegmentationSeedRegionGrows16(src.as<int16_t>(), w, h, ss, nch, thr, seeds.data(),
                                                        uint32_t(seeds.size() / 2), mode, lab.as<uint32_t>(), ls),
                  0);
        ASSERT_TRUE(lab.damage().empty());
        const auto want = seededReference(img, w, h, nch, thr, seeds, mode);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(lab.row<uint32_t>(y)[x], want[size_t(y) * w + x]) << iter << " (" << x << ", " << y << ")";
    }
}

TEST_F(RegionGrowTest, SeededExactCasesAndErrors) {
    std::vector<int16_t> img(16, 5);
    std::vector<uint32_t> lab(16, 9);
    const uint32_t seed[2] = {0, 0};
    // Equal pixels differ by 0, which is below 1, so the first start takes the whole image and the
    // rest of the block finds nothing free.
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 0, 1, 1, seed, 1, 1, lab.data(), 0), 0);
    for (uint32_t v : lab) EXPECT_EQ(v, 1u);
    const uint32_t mid[2] = {1, 1};
    // With a threshold of 0 nothing can grow. All nine pixels around (1, 1) are inside the image,
    // so each becomes its own region, numbered 1 to 9.
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 0, 1, 0, mid, 1, 1, lab.data(), 0), 0);
    EXPECT_EQ(*std::max_element(lab.begin(), lab.end()), 9u) << "nine one-pixel regions";
    // A ramp: mode 0 takes it all, mode 1 only what is within 1 of the seed.
    std::vector<int16_t> ramp(10);
    for (int i = 0; i < 10; ++i) ramp[size_t(i)] = int16_t(i);
    std::vector<uint32_t> l1(10);
    const uint32_t s5[2] = {5, 0};
    // Growth starts at x = 4, left of the seed. Steps of 1 are below 2, so mode 0 walks along the
    // whole ramp.
    orvImageSegmentationSeedRegionGrows16(ramp.data(), 10, 1, 0, 1, 2, s5, 1, 0, l1.data(), 0);
    EXPECT_EQ(std::count(l1.begin(), l1.end(), l1[5]), 10);
    // From the seed's value 5, only 4, 5 and 6 differ by less than 2. The array still holds the
    // earlier run's labels, so a count of 3 also shows that they were cleared.
    orvImageSegmentationSeedRegionGrows16(ramp.data(), 10, 1, 0, 1, 2, s5, 1, 1, l1.data(), 0);
    EXPECT_EQ(std::count(l1.begin(), l1.end(), l1[5]), 3);
    // Refused queue: 5, labels cleared; short strides and nulls: 3.
    std::fill(lab.begin(), lab.end(), 9);
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 0, 1, 1, seed, 1, 1, lab.data(), 0), 5);
    platform_heap_refuse_all(0);
    // The labels went in as 9, so the zeros are written by the failed call itself.
    for (uint32_t v : lab) EXPECT_EQ(v, 0u);
    orvt::LogCapture log;
    // Four int16_t samples need 8 bytes, so 3 is too short; in the next call four labels need 16
    // and 15 is refused.
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 3, 1, 1, seed, 1, 1, lab.data(), 0), 3);
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 0, 1, 1, seed, 1, 1, lab.data(), 15), 3);
    EXPECT_TRUE(log.has("segLabelStride>=(srcWidth*4)")) << log.dump();
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(nullptr, 4, 4, 0, 1, 1, seed, 1, 1, lab.data(), 0), 3);
    EXPECT_EQ(orvImageSegmentationSeedRegionGrows16(img.data(), 4, 4, 0, 1, 1, nullptr, 1, 1, lab.data(), 0), 3);
}

// Room for a copy of the labels at stride ls, then 10 + nch bytes per pixel and 8 spare. For 8 by
// 6, one channel and ls = 32 that is 192 + 528 + 8 = 728. Pass the real stride in bytes, 4 * w for
// packed labels, even where the call itself gets 0.
std::vector<uint8_t> work(uint32_t w, uint32_t h, uint32_t nch, uint32_t ls) {
    return std::vector<uint8_t>(size_t(ls) * h + (10 + nch) * size_t(w) * h + 8);
}

TEST_F(RegionGrowTest, WholeImageExactCases) {
    {  // two flat halves
        std::vector<uint8_t> img(8 * 6);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 8; ++x) img[y * 8 + x] = x < 4 ? 10 : 200;
        std::vector<uint32_t> lab(48);
        auto wb = work(8, 6, 1, 32);
        // The call leaves its copy of the labels at the start of this buffer, which is why wp can
        // be indexed like lab below.
        auto* wp = reinterpret_cast<uint32_t*>(wb.data());
        EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 8, 6, 0, 1, 1, 1, lab.data(), 0, wp), 0);
        for (uint32_t y = 0; y < 6; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                EXPECT_EQ(lab[y * 8 + x], x < 4 ? 1u : 2u);
                EXPECT_EQ(wp[y * 8 + x], lab[y * 8 + x]);
            }
    }
    {  // an isolated small pixel merged into its surroundings
        std::vector<uint8_t> img(7 * 7, 100);
        // The pixel differs by 50, well over the 10 given, so it would stand alone; its single
        // pixel is under the size of 5, so it is merged.
        img[3 * 7 + 3] = 50;
        std::vector<uint32_t> lab(49);
        auto wb = work(7, 7, 1, 28);
        EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 7, 7, 0, 1, 10, 5, lab.data(), 0,
                                                 reinterpret_cast<uint32_t*>(wb.data())),
                  0);
        for (uint32_t v : lab) EXPECT_EQ(v, 1u);
    }
    {  // two rows: no merge pass
        std::vector<uint8_t> img{1, 1, 90, 90, 1, 1, 90, 90};
        std::vector<uint32_t> lab(8);
        auto wb = work(4, 2, 1, 16);
        // Both regions have 4 pixels, far below the 100 given, yet they keep their own labels.
        EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 4, 2, 0, 1, 5, 100, lab.data(), 0,
                                                 reinterpret_cast<uint32_t*>(wb.data())),
                  0);
        EXPECT_EQ(lab, (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2}));
    }
    // Errors: a misaligned work buffer first.
    std::vector<uint8_t> img(16, 1);
    std::vector<uint32_t> lab(16, 7);
    auto wb = work(4, 4, 1, 16);
    // The source is null and the width 0 as well, so getting 1 and not 3 shows that alignment is
    // tested first.
    EXPECT_EQ(orvImageSegmentationRegionGrow(nullptr, 0, 4, 0, 1, 1, 1, lab.data(), 0,
                                             reinterpret_cast<uint32_t*>(wb.data() + 1)),
              1);
    auto* wp = reinterpret_cast<uint32_t*>(wb.data());
    // Each call has one bad argument: 2 channels, a source stride of 3 for 4 bytes, a label stride
    // of 15 for 16, no rows, and a width of 40000. The last must be refused before any pixel is
    // read, as img holds only 16.
    EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 4, 4, 0, 2, 1, 1, lab.data(), 0, wp), 3);
    EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 4, 4, 3, 1, 1, 1, lab.data(), 0, wp), 3);
    EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 4, 4, 0, 1, 1, 1, lab.data(), 15, wp), 3);
    EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 4, 0, 0, 1, 1, 1, lab.data(), 0, wp), 3);
    EXPECT_EQ(orvImageSegmentationRegionGrow(img.data(), 40000, 1, 0, 1, 1, 1, lab.data(), 0, wp), 3);
    // These refusals leave the labels as they were, while the seeded form clears them when its
    // queue is refused.
    for (uint32_t v : lab) EXPECT_EQ(v, 7u);
}

// Random images: labels from 1 in raster order of each region's first
// pixel, every region 4-connected, segLabel equal to the work buffer's copy.
TEST_F(RegionGrowTest, WholeImageLabelProperties) {
    Rng rng(3872);
    for (int iter = 0; iter < 60; ++iter) {
        const uint32_t w = uint32_t(rng.range(1, 50)), h = uint32_t(rng.range(1, 40)), nch = iter % 2 ? 3 : 1;
        const uint32_t ss = nch * w + uint32_t(rng.range(0, 3)), ls = 4 * w + 4 * uint32_t(rng.range(0, 2));
        GuardedImage src(nch * w, h, ss), lab(4 * w, h, ls);
        // Blocks 3 pixels wide and 4 rows high, 40 apart in value and wrapping at 256, with noise
        // of 0 to 12, so there are both flat areas and edges.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < nch * w; ++x) src.row(y)[x] = uint8_t((x / (3 * nch) + y / 4) * 40 + rng.range(0, 12));
        auto wb = work(w, h, nch, ls);
        ASSERT_EQ(orvImageSegmentationRegionGrow(src.data(), w, h, ss, nch, int32_t(rng.range(1, 300)),
                                                 uint32_t(rng.range(0, 8)), lab.as<uint32_t>(), ls,
                                                 reinterpret_cast<uint32_t*>(wb.data())),
                  0);
        ASSERT_TRUE(lab.damage().empty());
        // The lowest label not met yet. After 1, 1, 2 it is 3, so the next pixel may carry 1 to 3,
        // and a 4 would mean a number was skipped.
        uint32_t next = 1;
        std::vector<uint32_t> firstSeen;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t l = lab.row<uint32_t>(y)[x];
                uint32_t copy;
                // The copy uses the same row stride as the label image, so the offset is y * ls
                // bytes plus 4 per pixel.
                std::memcpy(&copy, wb.data() + size_t(y) * ls + 4 * x, 4);
                ASSERT_EQ(copy, l);
                ASSERT_GE(l, 1u);
                ASSERT_LE(l, next) << "labels in raster order";
                if (l == next) ++next;
            }
        // Connectivity: a flood from each region's first pixel reaches all of it.
        std::vector<uint8_t> seen(size_t(w) * h, 0), flooded(next + 1, 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                if (seen[size_t(y) * w + x]) continue;
                const uint32_t l = lab.row<uint32_t>(y)[x];
                // A flood starts only at a pixel that earlier ones missed. A second start with the
                // same label therefore means the region is not connected.
                ASSERT_EQ(flooded[l]++, 0) << iter << ": region " << l << " in two parts";
                std::deque<std::pair<uint32_t, uint32_t>> q{{x, y}};
                seen[size_t(y) * w + x] = 1;
                while (!q.empty()) {
                    // Copies the pair, so cx and cy outlive the pop_front.
                    auto [cx, cy] = q.front();
                    q.pop_front();
                    // These are unsigned, so cx - 1 in column 0 wraps to 4294967295; the upper
                    // bound check rejects it, not the test for a negative.
                    const int64_t nb[4][2] = {{cx - 1, cy}, {cx + 1, cy}, {cx, cy - 1}, {cx, cy + 1}};
                    for (auto& p : nb) {
                        if (p[0] < 0 || p[1] < 0 || p[0] >= w || p[1] >= h) continue;
                        const size_t n = size_t(p[1]) * w + size_t(p[0]);
                        if (seen[n] || lab.row<uint32_t>(uint32_t(p[1]))[p[0]] != l) continue;
                        seen[n] = 1;
                        q.emplace_back(uint32_t(p[0]), uint32_t(p[1]));
                    }
                }
            }
    }
}

}  // namespace
