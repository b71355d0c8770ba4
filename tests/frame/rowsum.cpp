// The 8-bit row sums of the frame on every target against plain loops: random
// widths (the two-vector, one-vector and byte steps), strides and offsets,
// and rows long enough that the squares' 32-bit lanes are emptied mid-row.
#include <cstdint>
#include <vector>

#include "orv_rowsum.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

struct Sums {
    uint64_t sum = 0, sumSq = 0;
};

Sums plainSums(const GuardedImage& img, uint32_t w, uint32_t h) {
    Sums s;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint64_t p = img.row(y)[x];
            s.sum += p;
            s.sumSq += p * p;
        }
    return s;
}

void expectSums(const GuardedImage& img, uint32_t w, uint32_t h) {
    const Sums want = plainSums(img, w, h);
    Sums got{~0ull, ~0ull};
    orv::sumSqRowsu8(img.data(), img.stride(), w, h, &got.sum, &got.sumSq);
    EXPECT_EQ(got.sum, want.sum) << w << "x" << h << " stride " << img.stride();
    EXPECT_EQ(got.sumSq, want.sumSq) << w << "x" << h << " stride " << img.stride();
    EXPECT_EQ(orv::sumRowsu8(img.data(), img.stride(), w, h), want.sum) << w << "x" << h;
}

HWY_BEFORE_TEST(RowSumTargets);

TEST_P(RowSumTargets, EqualPlainLoops) {
    Rng rng(4099);
    for (int i = 0; i < 60; ++i) {
        const uint32_t w = uint32_t(rng.range(0, 300)), h = uint32_t(rng.range(1, 9));
        GuardedImage img(w, h, orvt::randomStride(rng, w), orvt::randomOffset(rng));
        img.fillRandom(rng);
        expectSums(img, w, h);
    }
}

// 300,000 bytes of 255 in one row: more than 4096 vectors of any target.
TEST_P(RowSumTargets, LongRowsOfTheLargestValue) {
    const uint32_t w = 300001;
    GuardedImage img(w, 2, 0, 1);
    img.fill(255);
    expectSums(img, w, 2);
    Rng rng(77);
    img.fillRandom(rng);
    expectSums(img, w, 2);
}

}  // namespace
