// The angle tables against their rules, every entry: the cosine pairs from
// the rounded first quadrant (with the indices that hold one less), the
// symmetries and the zero padding; the arctangent grid from the
// single-precision arctangent, which a double evaluation misses at two
// entries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "orvik.h"

namespace {

TEST(AngleTables, CosSinPairsFollowTheRoundedQuadrantAndItsSymmetries) {
    static const int lower[] = {4, 28, 29, 34, 40, 43, 47, 50, 54, 66, 80, 82,
                                88, 89, 90, 91, 94, 99, 102, 105, 111, 112, 122};
    int q[129];
    for (int k = 0; k <= 128; ++k) q[k] = std::min(32767L, std::lround(32768.0 * std::cos(k * M_PI / 256)));
    for (int k : lower) --q[k];
    for (int k = 0; k <= 256; ++k) {
        int c, s;
        if (k <= 128)
            c = q[k], s = q[128 - k];
        else if (k < 256)
            c = -q[256 - k], s = q[k - 128];
        else
            c = -32768, s = 0;
        EXPECT_EQ(cosSinTab257Q15[2 * k], c) << "cos k=" << k;
        EXPECT_EQ(cosSinTab257Q15[2 * k + 1], s) << "sin k=" << k;
        // Every value within one unit of the exact product.
        EXPECT_LE(std::fabs(cosSinTab257Q15[2 * k] - 32768.0 * std::cos(k * M_PI / 256)), 1.0) << k;
        EXPECT_LE(std::fabs(cosSinTab257Q15[2 * k + 1] - 32768.0 * std::sin(k * M_PI / 256)), 1.0) << k;
    }
    for (int i = 514; i < 1024; ++i) ASSERT_EQ(cosSinTab257Q15[i], 0) << i;
    struct Row { int k, c, s; };
    for (Row r : {Row{0, 32767, 0}, Row{1, 32766, 402}, Row{2, 32758, 804}, Row{4, 32728, 1608},
                  Row{28, 30852, 11039}, Row{64, 23170, 23170}, Row{124, 1608, 32728}, Row{128, 0, 32767},
                  Row{192, -23170, 23170}, Row{255, -32766, 402}, Row{256, -32768, 0}}) {
        EXPECT_EQ(cosSinTab257Q15[2 * r.k], r.c) << r.k;
        EXPECT_EQ(cosSinTab257Q15[2 * r.k + 1], r.s) << r.k;
    }
}

TEST(AngleTables, ArctangentGridIsTheTruncatedSinglePrecisionProduct) {
    int doubleMisses = 0;
    for (int r = 0; r < 128; ++r)
        for (int c = 0; c < 128; ++c) {
            const int want = int(std::atan2(float(c), float(r)) * 4096.0f);
            ASSERT_EQ(atanTab128Q12[128 * r + c], want) << r << "," << c;
            doubleMisses += int(std::atan2(double(c), double(r)) * 4096.0) != want;
        }
    EXPECT_EQ(doubleMisses, 2);
    struct Cell { int r, c, v; };
    for (Cell e : {Cell{0, 0, 0}, Cell{0, 9, 6433}, Cell{9, 0, 0}, Cell{1, 1, 3216}, Cell{64, 64, 3216},
                   Cell{127, 1, 32}, Cell{1, 127, 6401}, Cell{2, 1, 1899}, Cell{1, 2, 4534}, Cell{49, 87, 4333},
                   Cell{75, 127, 4249}})
        EXPECT_EQ(atanTab128Q12[128 * e.r + e.c], e.v) << e.r << "," << e.c;
}

}  // namespace
