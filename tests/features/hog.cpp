// Histograms of oriented gradients: the vote tables, the feature lengths,
// single votes through each path, the float path against double precision,
// the cell features' layout, the failures.
#include <cmath>
#include <cstring>
#include <vector>

#include "orvik/features/hog.h"
#include "orvt.h"

namespace {

using orvt::Rng;

// Both planes are packed rows of 16-bit values, so a row is w * 2 bytes. The vectors start at
// zero, and the cast to size_t widens the product before it is multiplied.
struct Img {
    uint32_t w, h;
    std::vector<uint16_t> s, o;
    Img(uint32_t w, uint32_t h) : w(w), h(h), s(size_t(w) * h), o(size_t(w) * h) {}
};

// Owns the handle that orvHOGInit fills in and releases it at the end of its scope, so one object
// must stay the only owner.
struct Hog {
    void* handle = nullptr;
    uint32_t length = 0;
    // Must stay declared after handle and length. Members are initialised in declaration order,
    // and the call that sets init writes the other two; declared first, its results would be
    // overwritten by their defaults.
    orvStatus init;
    Hog(uint32_t w, uint32_t h, uint32_t cs, uint32_t bs, uint32_t step, uint32_t bins, uint32_t m)
        : init(orvHOGInit(w, h, cs, bs, step, bins, m, &length, &handle)) {}
    ~Hog() {
        // After a failed init the handle can still be null, so only a real one is released.
        if (handle) orvHOGDeInit(handle);
    }
};

TEST(HOG, NineBinTablesAndLengths) {
    // With 9 bins a bin is 20 degrees wide and its centre is at 10. Orientation 71 is bin 3,
    // remainder 11, one past the centre: (64 * 1 + 20) / 40 = 2 parts stay and 30 go to bin 4.
    // Orientations 5 and 175 have no neighbour on their outer side, so bins 0 and 8 keep all 32.
    const struct {
        int a, b1, w1, b2, w2;
    } votes[] = {{71, 3, 2, 4, 30}, {73, 3, 5, 4, 27}, {75, 3, 8, 4, 24}, {30, 1, 0, 0, 32}, {5, 0, 32, 0, 0}, {175, 8, 32, 0, 0}};
    for (auto v : votes) {
        EXPECT_EQ(hogBin9Tab1[v.a], v.b1) << v.a;
        EXPECT_EQ(hogWeight9Tab1[v.a], v.w1) << v.a;
        EXPECT_EQ(hogBin9Tab2[v.a], v.b2) << v.a;
        EXPECT_EQ(hogWeight9Tab2[v.a], v.w2) << v.a;
    }
    for (int a = 0; a < 180; ++a) EXPECT_EQ(hogWeight9Tab1[a] + hogWeight9Tab2[a], 32);
    // 7 x 15 block positions, each with 4 cells of 9 bins: 105 * 36 = 3780.
    EXPECT_EQ(Hog(64, 128, 8, 16, 8, 9, 0).length, 3780u);
    // A step of 12 leaves 5 x 10 positions: 50 * 36 = 1800.
    EXPECT_EQ(Hog(64, 128, 8, 16, 12, 9, 0).length, 1800u);
    // Method 2 counts cells, not blocks: 8 x 8 cells less the border ring are 6 x 6, times 32
    // channels = 1152.
    EXPECT_EQ(Hog(64, 64, 8, 0, 0, 9, 2).length, 1152u);
}

// One pixel of strength s, orientation o at (x, y) in an empty image.
Img onePixel(uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint16_t s, uint16_t o) {
    Img im(w, h);
    im.s[size_t(y) * w + x] = s;
    im.o[size_t(y) * w + x] = o;
    return im;
}

TEST(HOG, OneVoteThroughTheBlockPaths) {
    // Orientation 30: the whole vote to bin 0; 200 counts as 179 (bin 8).
    for (auto [o, bin] : {std::pair{30, 0}, {200, 8}}) {
        for (uint32_t step : {8u, 12u}) {
            for (uint32_t method : {0u, 1u}) {
                // With step 8 the pixel lies in four overlapping blocks, with step 12 only in the
                // one starting at (12, 12). That is why the hits below are counted but not
                // compared with a fixed number.
                Img im = onePixel(64, 128, 20, 21, 1000, uint16_t(o));
                Hog hog(64, 128, 8, 16, step, 9, method);
                ASSERT_EQ(hog.init, 0);
                // Eight extra values behind the output show a write past its end.
                std::vector<uint16_t> v(hog.length + 8, 0xBEEF);
                ASSERT_EQ(orvExtractHOGu16(im.s.data(), 64, 128, 0, im.o.data(), 0, 8, 16, step, 9, method, v.data(),
                                           hog.length, hog.handle),
                          0);
                // Every value is 0 but bin `bin` of the pixel's cell in the blocks that hold it: about 127.
                uint32_t hits = 0;
                for (uint32_t i = 0; i < hog.length; ++i) {
                    if (v[i] == 0) continue;
                    ++hits;
                    EXPECT_EQ(i % 9, uint32_t(bin));
                    // A lone vote is the whole norm of its block, so it normalises to 1. Method 0
                    // scales that to 127; method 1 clips it to 0.2 and scales 0.2 to 127.
                    EXPECT_GE(v[i], 126);
                    EXPECT_LE(v[i], 127);
                }
                EXPECT_GT(hits, 0u);
                for (uint32_t i = hog.length; i < hog.length + 8; ++i) EXPECT_EQ(v[i], 0xBEEF);
            }
        }
    }
}

TEST(HOG, FloatPathMatchesDouble) {
    Rng rng(5);
    Img im(48, 40);
    for (size_t i = 0; i < im.s.size(); ++i) im.s[i] = uint16_t(rng.range(0, 300)), im.o[i] = uint16_t(rng.range(0, 179));
    for (uint32_t bins : {9u, 6u, 4u})
        for (uint32_t method : {0u, 1u}) {
            // Step 9 is no multiple of the cell size 6, so the blocks do not line up with a single
            // cell grid.
            Hog hog(48, 40, 6, 12, 9, bins, method);
            std::vector<uint16_t> v(hog.length);
            ASSERT_EQ(orvExtractHOGu16(im.s.data(), 48, 40, 96, im.o.data(), 96, 6, 12, 9, bins, method, v.data(),
                                       hog.length, hog.handle),
                      0);
            // The same votes in double precision.
            const uint32_t step = (180 + bins - 1) / bins, half = step / 2;
            size_t pos = 0;
            // The output runs down the block columns: by changes faster than bx, and within a
            // block j (down) changes faster than i (across). pos relies on this order.
            for (uint32_t bx = 0; bx <= (48 - 12) / 9; ++bx)
                for (uint32_t by = 0; by <= (40 - 12) / 9; ++by) {
                    std::vector<double> h(4 * bins, 0.0);
                    for (uint32_t i = 0; i < 2; ++i)
                        for (uint32_t j = 0; j < 2; ++j)
                            for (uint32_t y = 0; y < 6; ++y)
                                for (uint32_t x = 0; x < 6; ++x) {
                                    const size_t at = size_t(by * 9 + j * 6 + y) * 48 + bx * 9 + i * 6 + x;
                                    const uint32_t a = im.o[at], b = a / step, r = a - b * step;
                                    // The second bin is the neighbour on the side of the bin's
                                    // centre where the angle lies; exactly at the centre it is the
                                    // lower one.
                                    const int n = r > half ? int(b) + 1 : int(b) - 1;
                                    double* cell = h.data() + (2 * i + j) * bins;
                                    // Angles do not wrap around: in the outer half of the first or
                                    // last bin the full weight of 32 stays there.
                                    if (n < 0 || n >= int(bins)) {
                                        cell[b] += 32.0 * im.s[at];
                                        continue;
                                    }
                                    const uint32_t d = r > half ? r - half : half - r;
                                    // Only 9 bins round to nearest; the others truncate. With 6
                                    // bins, angle 50 has b = 1, r = 20, d = 5, so w1 = 160 / 30 =
                                    // 5 and 27 parts go to bin 2.
                                    const uint32_t w1 = bins == 9 ? (64 * d + step) / (2 * step) : 32 * d / step;
                                    cell[b] += double(w1) * im.s[at];
                                    cell[n] += double(32 - w1) * im.s[at];
                                }
                    double e = 0;
                    for (double x : h) e += x * x;
                    for (double x : h) {
                        // The common factor 32 in the votes cancels in the division by the norm.
                        const double want = method == 0 ? x * 127 / std::sqrt(e) : std::min(x / std::sqrt(e), 0.2) / 0.2 * 127;
                        ASSERT_NEAR(v[pos], want, 1.0) << bins << " " << method << " " << pos;
                        ++pos;
                    }
                }
            EXPECT_EQ(pos, hog.length);
        }
}

TEST(HOG, CellFeatures) {
    Rng rng(2);
    // 64 x 64, cells of 8, 9 bins: 6 x 6 interior cells, 32 channels; channel 31 is 0.
    Img im(64, 64);
    for (size_t i = 0; i < im.s.size(); ++i) im.s[i] = uint16_t(rng.range(0, 2000)), im.o[i] = uint16_t(rng.range(0, 359));
    Hog hog(64, 64, 8, 0, 0, 9, 2);
    std::vector<uint16_t> v(hog.length + 4, 0xBEEF);
    // Method 2 is called with a null handle here and must still succeed.
    ASSERT_EQ(orvExtractHOGu16(im.s.data(), 64, 64, 0, im.o.data(), 0, 8, 0, 0, 9, 2, v.data(), hog.length, nullptr), 0);
    // Values are stored channel by channel, so channel f of cell c is at f * P + c.
    const size_t P = 36;
    for (size_t c = 0; c < P; ++c) EXPECT_EQ(v[31 * P + c], 0);
    for (size_t f = 0; f < 27; ++f)
        for (size_t c = 0; c < P; ++c) EXPECT_LE(v[f * P + c], uint16_t(0.4 * 1024 + 1));
    // Channel o + 2B sums both halves: at least each of them alone (each term is clipped alike).
    for (size_t o = 0; o < 9; ++o)
        for (size_t c = 0; c < P; ++c) EXPECT_GE(v[(o + 18) * P + c] + 1, std::max(v[o * P + c], v[(o + 9) * P + c]));
    EXPECT_EQ(v[hog.length], 0xBEEF);
    // An image whose size rounds up (67 = 8.4 cells, 60 = 7.5 cells: 8 x 8): pixels past it count 0.
    Img odd(67, 60);
    // Orientations cover the full 16-bit range here, far past 359; the call has to accept them.
    for (size_t i = 0; i < odd.s.size(); ++i) odd.s[i] = uint16_t(rng.range(0, 2000)), odd.o[i] = uint16_t(rng.range(0, 65535));
    Hog h2(67, 60, 8, 0, 0, 9, 2);
    EXPECT_EQ(h2.length, 6u * 6 * 32);
    std::vector<uint16_t> v2(h2.length);
    EXPECT_EQ(orvExtractHOGu16(odd.s.data(), 67, 60, 0, odd.o.data(), 0, 8, 0, 0, 9, 2, v2.data(), h2.length, nullptr), 0);
}

// Past 180 bins the step is one degree: a vote at the centre of bin a goes
// wholly to bin a - 1. A bin count near 2^32 must not wrap the step to zero.
TEST(HOG, BinCountsPastTheAngles) {
    for (uint32_t bins : {180u, 200u}) {
        const Img im = onePixel(16, 16, 3, 5, 100, 50);
        Hog hog(16, 16, 8, 16, 8, bins, 0);
        ASSERT_EQ(hog.init, 0);
        ASSERT_EQ(hog.length, 4 * bins);
        std::vector<uint16_t> v(hog.length, 0xBEEF);
        ASSERT_EQ(orvExtractHOGu16C(im.s.data(), 16, 16, 32, im.o.data(), 32, 8, 16, 8, bins, 1, v.data(), hog.length,
                                    hog.handle), 0);
        // Angle 50 with step 1 gives b = 50, r = 0, half = 0, so w1 is 0 and all 32 parts go to
        // bin 49. The pixel is in the first cell of the only block, so the index equals the bin.
        for (uint32_t i = 0; i < hog.length; ++i) EXPECT_EQ(v[i] != 0, i == 49) << bins << " bin " << i;
    }
    Img im(1790, 1);
    std::vector<uint16_t> v(4, 0xBEEF);
    Hog hog(64, 64, 8, 16, 8, 9, 0);
    for (auto f : {orvExtractHOGu16, orvExtractHOGu16C})
        EXPECT_EQ(f(im.s.data(), 1790, 1, 0, im.o.data(), 0, 11, 1, 4294967292u, 4294967292u, 0, v.data(), 0,
                    hog.handle), 0);
    for (uint16_t x : v) EXPECT_EQ(x, 0xBEEF);
}

TEST(HOG, Failures) {
    Img im(64, 128);
    Hog hog(64, 128, 8, 16, 8, 9, 0);
    std::vector<uint16_t> v(hog.length, 0xBEEF);
    orvt::LogCapture log;
    // Each call below changes one argument of a valid set, so the status can be traced to it.
    auto run = [&](uint32_t ss, uint32_t m, uint32_t len, void* handle, uint32_t cs = 8) {
        return orvExtractHOGu16(im.s.data(), 64, 128, ss, im.o.data(), 0, cs, 16, 8, 9, m, v.data(), len, handle);
    };
    EXPECT_EQ(run(0, 3, hog.length, hog.handle), 3);
    EXPECT_EQ(run(0, 0, hog.length - 1, hog.handle), 3);
    // A row of 64 values needs 128 bytes; 126 is just too short.
    EXPECT_EQ(run(126, 0, hog.length, hog.handle), 3);
    EXPECT_TRUE(log.has("strengthStride>=(width*2) && orientationStride>=(width*2)"));
    EXPECT_EQ(run(0, 0, hog.length, hog.handle, 0), 3);
    EXPECT_EQ(run(0, 0, hog.length, nullptr), 5);
    platform_heap_refuse_nth(1);
    EXPECT_EQ(run(0, 0, hog.length, hog.handle), 5);
    platform_heap_refuse_nth(0);
    // None of the refused calls may have touched the output.
    for (uint16_t x : v) ASSERT_EQ(x, 0xBEEF);
    uint32_t len = 7;
    void* h = nullptr;
    EXPECT_EQ(orvHOGInit(64, 128, 0, 16, 8, 9, 0, &len, &h), 3);
    // The block of 200 is larger than the image.
    EXPECT_EQ(orvHOGInit(64, 128, 8, 200, 8, 9, 0, &len, &h), 3);
    EXPECT_EQ(orvHOGInit(64, 128, 8, 16, 8, 0, 0, &len, &h), 3);
    // A 10 x 10 image has no interior cells of size 8.
    EXPECT_EQ(orvHOGInit(10, 10, 8, 16, 8, 9, 2, &len, &h), 3);
    // Lengths past 32 bits, also those whose 64-bit products wrap to 0.
    EXPECT_EQ(orvHOGInit(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, 0, 9, 2, &len, &h), 3);
    // 2^31 positions each way and 2^31 cells each way multiply to 2^124 * 9, which is 0 modulo
    // 2^64.
    EXPECT_EQ(orvHOGInit(0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0x80000000u, 1, 9, 0, &len, &h), 3);
    // Rejected arguments leave the caller's length as it was.
    EXPECT_EQ(len, 7u);
    platform_heap_refuse_nth(1);
    EXPECT_EQ(orvHOGInit(64, 128, 8, 16, 8, 9, 0, &len, &h), 5);
    // When the allocation fails the length has already been written, while the handle stays null.
    EXPECT_EQ(len, 3780u);
    EXPECT_EQ(h, nullptr);
}

}  // namespace
