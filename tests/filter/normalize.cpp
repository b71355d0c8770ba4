// Local box normalisation: both entries on every platform path against the
// definition in double precision (the clipped box, its mean and unbiased
// deviation), every path equal to the first bit for bit; the references
// for images not larger than the patch; the row kernels on integrals built
// here; values, clamping, flat boxes, statuses and bad arguments.
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "filter/normalize/normalize.h"
#include "orvik.h"
#include "orvt.h"
#include "hostile.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// Moments of one clipped box. sd is the unbiased deviation (divisor n - 1), 0 for a one-pixel or
// flat box; n counts the pixels left after clipping, so a 3 x 3 patch at an image corner has n =
// 4.
struct Stats {
    double mean, sd;
    uint32_t n;
};

// Direct sum over the box of pixel (x, y). The box takes pw / 2 columns before the pixel and pw -
// 1 - pw / 2 after it, so 3 gives one on each side and 4 gives two before and one after; rows
// follow ph in the same way. At x = 0 with pw = 4 the raw range -2..1 is clipped to 0..1.
template <class T>
Stats boxStats(const GuardedImage& src, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph, uint32_t x, uint32_t y) {
    // Signed 64-bit arithmetic lets the start go below zero before the clip; in uint32_t, 0 - 2
    // would wrap to a huge index.
    const int64_t r0 = std::max<int64_t>(0, int64_t(y) - ph / 2), r1 = std::min<int64_t>(h - 1, int64_t(y) + ph - 1 - ph / 2);
    const int64_t c0 = std::max<int64_t>(0, int64_t(x) - pw / 2), c1 = std::min<int64_t>(w - 1, int64_t(x) + pw - 1 - pw / 2);
    double s = 0, s2 = 0;
    for (int64_t r = r0; r <= r1; ++r)
        for (int64_t c = c0; c <= c1; ++c) {
            const double v = double(src.row<T>(uint32_t(r))[c]);
            s += v;
            s2 += v * v;
        }
    const uint32_t n = uint32_t((r1 - r0 + 1) * (c1 - c0 + 1));
    const double m = s / n;
    // s2 - s * m equals the sum of squared distances from the mean. With one pixel the divisor n -
    // 1 would be 0, hence the separate case.
    const double var = n > 1 ? (s2 - s * m) / (n - 1) : 0.0;
    // Rounding can leave a flat box with a tiny variance of either sign. The threshold turns it
    // into an exact 0, which checkU8 takes as the mark of a flat box, and keeps negative values
    // away from sqrt.
    return {m, var > 1e-9 ? std::sqrt(var) : 0.0, n};
}

// The 8-bit entry and reference against the definition: within one grey
// level (fixed-point means, truncated or rounded deviations).
void checkU8(const GuardedImage& src, const GuardedImage& got, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph,
             bool dev) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Stats st = boxStats<uint8_t>(src, w, h, pw, ph, x, y);
            const double p = src.row(y)[x];
            double want = dev ? (st.sd > 0 ? (p - st.mean) / st.sd : 0.0) : p - st.mean;
            // Limited before the comparison because the output is a signed byte: 200 in a box of
            // mean 50 gives 150, which must come out as 127.
            want = std::clamp(want, -128.0, 127.0);
            // The row is read as unsigned bytes, so the cast restores the sign: byte 246 is -10.
            const double g = int8_t(got.row(y)[x]);
            ASSERT_LE(std::abs(g - want), 1.0 + 1e-6) << "x=" << x << " y=" << y << " w=" << w << " h=" << h
                                                       << " patch " << pw << "x" << ph << " dev " << dev;
        }
}

// Float counterpart of checkU8, without clamping. The mean mode allows an absolute error that
// grows with the image area and shrinks with the box count, about 0.0037 for a 100 x 100 image and
// nine pixels; the deviation mode allows 2 percent of 1 + |want|.
void checkF32(const GuardedImage& src, const GuardedImage& got, uint32_t w, uint32_t h, uint32_t pw, uint32_t ph,
              bool dev) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Stats st = boxStats<float>(src, w, h, pw, ph, x, y);
            const double p = src.row<float>(y)[x];
            const double want = dev ? (st.sd > 1e-3 ? (p - st.mean) / st.sd : 0.0) : p - st.mean;
            // The float integrals lose about an ulp of the image's sum per read.
            const double tol = dev ? 2e-2 * (1 + std::abs(want)) : 8 * 1e-7 * double(w) * h * 4 / st.n + 1e-4;
            // Close to flat, the quotient is one rounding error divided by another, so such boxes
            // are left out here; Values covers constant float images.
            if (dev && st.sd <= 1e-3) continue;
            ASSERT_LE(std::abs(double(got.row<float>(y)[x]) - want), tol)
                << "x=" << x << " y=" << y << " w=" << w << " h=" << h << " patch " << pw << "x" << ph;
        }
}

TEST(NormalizeLocalBox, EveryPathFollowsTheDefinition) {
    Rng rng(0x10c);
    for (int i = 0; i < 24; ++i) {
        // Four iterations cycle through the combinations: 0 is 8-bit mean, 1 float mean, 2 8-bit
        // deviation, 3 float deviation.
        const bool f32 = i % 2, dev = (i / 2) % 2;
        const uint32_t pw = uint32_t(rng.range(1, 12)), ph = uint32_t(rng.range(1, 12));
        // Larger than the patch (the tiled path), or not (the reference).
        const bool tiled = i % 6 != 5;
        // A tiled case exceeds the patch in both directions. Otherwise only the width is held to
        // at most pw, and the height may still exceed ph.
        const uint32_t w = tiled ? pw + uint32_t(rng.range(1, 90)) : uint32_t(rng.range(1, pw)),
                       h = tiled ? ph + uint32_t(rng.range(1, 100)) : uint32_t(rng.range(1, 30));
        const uint32_t e = f32 ? 4 : 1;
        const uint32_t ss = orvt::randomStride(rng, w * e, e), ds = orvt::randomStride(rng, w * e, e);
        GuardedImage src(w * e, h, ss, orvt::randomOffset(rng, e)), first(w * e, h, ds);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                // With h = 30, rows 0 to 9 hold 7, and a patch of height 3 has wholly flat boxes
                // down to row 8.
                const uint32_t v = y < h / 3 ? 7 : uint32_t(rng.range(0, 255));  // flat boxes as well
                if (f32) src.row<float>(y)[x] = float(v) / 64.0f;
                else src.row(y)[x] = uint8_t(v);
            }
        auto call = [&](uint8_t* d) {
            return f32 ? orvNormalizeLocalBoxf32(src.as<float>(), w, h, ss, pw, ph, dev, reinterpret_cast<float*>(d), ds)
                       : orvNormalizeLocalBoxu8(src.data(), w, h, ss, pw, ph, dev, reinterpret_cast<int8_t*>(d), ds);
        };
        // Only the first result is held to the definition; the paths below must equal it bit for
        // bit, which carries the accuracy check over to them.
        ASSERT_EQ(call(first.data()), 0);
        ASSERT_TRUE(orvt::intact(first));
        if (f32) checkF32(src, first, w, h, pw, ph, dev);
        else checkU8(src, first, w, h, pw, ph, dev);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            // A new destination per path, so that a path which writes too little cannot pass on
            // pixels left by the one before.
            GuardedImage got(w * e, h, ds);
            ASSERT_EQ(call(got.data()), 0);
            ASSERT_TRUE(orvt::sameRows(first, got, e)) << path.name;
            ASSERT_TRUE(orvt::intact(got));
        });
    }
}

TEST(NormalizeLocalBox, Values) {
    const uint32_t w = 12, h = 10;
    GuardedImage src(w, h), got(w, h);
    src.fill(0);
    // A lone 90 in a 3 x 3 box has mean 10, so the pixel itself gives 90 - 10 = 80, and its eight
    // neighbours, whose boxes also hold it, give 0 - 10 = -10.
    src.row(5)[6] = 90;
    ASSERT_EQ(orvNormalizeLocalBoxu8(src.data(), w, h, 0, 3, 3, 0, got.as<int8_t>(), 0), 0);
    EXPECT_EQ(int8_t(got.row(5)[6]), 80);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (dx || dy) { EXPECT_EQ(int8_t(got.row(5 + dy)[6 + dx]), -10); }
        }
    // The corner box covers 4 pixels: 200 - 50.
    src.fill(0);
    src.row(0)[0] = 200;
    ASSERT_EQ(orvNormalizeLocalBoxu8(src.data(), w, h, 0, 3, 3, 0, got.as<int8_t>(), 0), 0);
    EXPECT_EQ(int8_t(got.row(0)[0]), 127);  // clamped
    // Pixel (1, 1) has the full nine-pixel box: 0 - 200 / 9 = -22.2, rounded to -22.
    EXPECT_EQ(int8_t(got.row(1)[1]), int8_t(-22));
    // Constant images and 1 x 1 patches give 0; so do flat boxes and
    // one-pixel boxes in the deviation mode.
    src.fill(77);
    for (uint32_t dev : {0u, 1u}) {
        // A non-zero fill, so that the zeros below have to be written by the call.
        got.fill(1);
        ASSERT_EQ(orvNormalizeLocalBoxu8(src.data(), w, h, 0, 5, 3, dev, got.as<int8_t>(), 0), 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(got.row(y)[x], 0);
    }
    // A 1 x 1 box has the pixel as its own mean, so random content must give 0 too; in the
    // deviation mode a count of one leaves no variance.
    Rng rng(1);
    src.fillRandom(rng);
    for (uint32_t dev : {0u, 1u}) {
        got.fill(1);
        ASSERT_EQ(orvNormalizeLocalBoxu8(src.data(), w, h, 0, 1, 1, dev, got.as<int8_t>(), 0), 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(got.row(y)[x], 0);
    }
    // 3.25 and its multiples are exact in float up to the whole image's 120 * 3.25 = 390, so the
    // tolerance is left for the rounding of the mean.
    GuardedImage fs(w * 4, h), fd(w * 4, h);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) fs.row<float>(y)[x] = 3.25f;
    for (uint32_t dev : {0u, 1u}) {
        ASSERT_EQ(orvNormalizeLocalBoxf32(fs.as<float>(), w, h, 0, 4, 4, dev, fd.as<float>(), 0), 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) ASSERT_NEAR(fd.row<float>(y)[x], 0.0f, 1e-6f) << dev;
    }
}

// The row kernels over integrals with a zero first row and column.
TEST(NormalizeLocalBox, RowKernels) {
    Rng rng(4);
    const uint32_t w = 40, pw = 5;
    GuardedImage src(w, 3);
    src.fillRandom(rng);
    std::vector<uint32_t> I(4 * (w + 1), 0);
    std::vector<uint64_t> J(4 * (w + 1), 0);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = src.row(y)[x];
            // Above plus left counts the upper-left rectangle twice, so it is subtracted once. On
            // an image of ones, entry (2, 2) is 1 + 2 + 2 - 1 = 4.
            I[(y + 1) * (w + 1) + x + 1] = v + I[y * (w + 1) + x + 1] + I[(y + 1) * (w + 1) + x] - I[y * (w + 1) + x];
            J[(y + 1) * (w + 1) + x + 1] =
                uint64_t(v) * v + J[y * (w + 1) + x + 1] + J[(y + 1) * (w + 1) + x] - J[y * (w + 1) + x];
        }
    std::vector<int8_t> out(w), dev(w);
    // The box is 5 x 3, so n = 15, and only boxes wholly inside the row are produced: 40 - 5 + 1 =
    // 36 of them.
    const uint32_t n = pw * 3, count = w - pw + 1;
    // Rows 0 and 3 of the integral bound a box of all three source rows. The source pointer starts
    // at column 2 of the middle row, the centre of the first box, and the reciprocal is 2^32 / 15
    // rounded down, 286331153.
    NormalizeLocalBoxu8_middle_row_asm(I.data(), I.data() + 3 * (w + 1), src.row(1) + pw / 2, out.data(), count, pw,
                                       uint32_t((uint64_t(1) << 32) / n));
    NormalizeLocalBoxu8_middle_row_useStdDev_asm(I.data(), I.data() + 3 * (w + 1), J.data(), J.data() + 3 * (w + 1),
                                                 src.row(1) + pw / 2, dev.data(), count, pw, 1.0f / n, 1.0f / (n - 1));
    for (uint32_t x = 0; x < count; ++x) {
        double s = 0, s2 = 0;
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t c = x; c < x + pw; ++c) s += src.row(y)[c], s2 += double(src.row(y)[c]) * src.row(y)[c];
        const double p = src.row(1)[x + pw / 2], m = s / n, sd = std::sqrt((s2 - s * m) / (n - 1));
        // Half a level, tighter than the one level of checkU8: the kernels are held to rounding to
        // nearest.
        EXPECT_LE(std::abs(out[x] - std::clamp(p - m, -128.0, 127.0)), 0.5 + 1e-9) << x;
        EXPECT_LE(std::abs(dev[x] - std::clamp((p - m) / sd, -128.0, 127.0)), 0.5 + 1e-3) << x;
    }
}

// The middle-row kernels on every target against the per-pixel forms, bit
// for bit, over widths around the vector lengths. The integrals are made
// from column sums of `rows` rows (flat runs, so that some boxes have no
// variance), and some reach past 2^31, where whole vectors go back to the
// per-pixel form.
TEST(NormalizeLocalBox, MiddleRowKernelsMatchThePerPixelForms) {
    Rng rng(0x51);
    for (int c = 0; c < 40; ++c) {
        // The first twenty widths are a fixed spread over 1 to 70 (1, 18, 35, 52, 69, 16 and so
        // on); the rest are random up to 300.
        const uint32_t count = c < 20 ? uint32_t(c) * 17 % 70 + 1 : uint32_t(rng.range(1, 300));
        // One case in eight has a million rows and another one in eight has 40000. At a million, a
        // column adds up to 255000000, so a box of nine columns can reach 2295000000, past 2^31 =
        // 2147483648.
        const uint32_t k = uint32_t(rng.range(1, 9)), rows = c % 8 == 7 ? 1000000 : c % 4 == 3 ? 40000 : uint32_t(rng.range(1, 9));
        // The last box starts at count - 1 and reads up to index count - 1 + k, so the rows need
        // at least count + k entries; one more is spare.
        const uint32_t n = rows * k, span = count + k + 1;
        std::vector<uint32_t> top(span), bottom(span);
        std::vector<uint64_t> topQ(span), bottomQ(span);
        std::vector<float> topF(span), bottomF(span), topQF(span), bottomQF(span);
        // s runs in 64 bits and is cut to 32 when stored; unsigned differences between stored
        // entries remain right modulo 2^32.
        uint64_t s = 0, q = 0;
        float sf = 0, qf = 0;
        for (uint32_t x = 0; x < span; ++x) {
            // The top row may be arbitrary because it cancels in the integer rows: bottom minus
            // top is the running total, and the box at x is the total at x + k less that at x,
            // which is columns x + 1 to x + k.
            top[x] = uint32_t(rng.range(0, 1 << 20)), topQ[x] = uint64_t(rng.range(0, 1 << 30));
            topF[x] = float(rng.range(0, 4096)) / 16.0f, topQF[x] = float(rng.range(0, 1 << 20)) / 8.0f;
            const bool flat = (x / 16) % 3 == 1;
            const uint64_t v = flat ? 7 : uint64_t(rng.range(0, 255));
            // In a flat run the squares are exact, rows * 49 per column, so the variance is zero.
            // Elsewhere an unrelated factor replaces the second v, so the variance term may also
            // come out negative, which real pixels would not give.
            s += rows * v, q += rows * (flat ? v * v : v * uint64_t(rng.range(0, 255)));
            sf += float(rows * v) / 64.0f, qf += flat ? float(rows * v * v) / 4096.0f : float(rng.range(0, 1 << 16));
            bottom[x] = top[x] + uint32_t(s), bottomQ[x] = topQ[x] + q;
            bottomF[x] = topF[x] + sf, bottomQF[x] = topQF[x] + qf;
        }
        std::vector<uint8_t> src(count), srcF(count * 4 + 3);
        for (auto& v : src) v = uint8_t(rng.range(0, 255));
        for (uint32_t x = 0; x < count; ++x) {
            const float v = float(rng.range(0, 255)) / 4.0f;
            // memcpy, because a float access through a misaligned pointer is undefined in C++.
            std::memcpy(&srcF[1 + x * 4], &v, 4);  // floats at an odd byte
        }
        // For n = 1 the quotient 2^32 does not fit in 32 bits and would become 0, so the divisor
        // is at least 2.
        const uint32_t recip = uint32_t((uint64_t(1) << 32) / std::max(n, 2u));
        // With n = 1, n - 1 is 0 and invN1 becomes infinity; kernel and per-pixel form get the
        // same value, so they can still be compared. The float deviation kernels take n itself
        // instead of 1 / (n - 1).
        const float invN = 1.0f / float(n), invN1 = 1.0f / float(n - 1), nf = float(n);
        orvt::forEachTarget([&](const char* target) {
            GuardedImage mean(count, 1), dev(count, 1), meanF(count * 4 + 1, 1), devF(count * 4 + 1, 1);
            NormalizeLocalBoxu8_middle_row_asm(top.data(), bottom.data(), src.data(), mean.as<int8_t>(), count, k, recip);
            NormalizeLocalBoxu8_middle_row_useStdDev_asm(top.data(), bottom.data(), topQ.data(), bottomQ.data(), src.data(),
                                                         dev.as<int8_t>(), count, k, invN, invN1);
            orv::normalizeMeanRowF32(topF.data(), bottomF.data(), srcF.data() + 1, meanF.data() + 1, count, k, invN);
            orv::normalizeDevRowF32(topF.data(), bottomF.data(), topQF.data(), bottomQF.data(), srcF.data() + 1,
                                    devF.data() + 1, count, k, invN, nf);
            for (uint32_t x = 0; x < count; ++x) {
                // The expected values use the same integrals and reciprocals as the kernels, so
                // the comparison can be exact; the distance from the definition is left to the
                // other tests.
                const uint32_t bs = orv::boxSum(&top[x], &bottom[x], k);
                const uint64_t bq = orv::boxSum(&topQ[x], &bottomQ[x], k);
                ASSERT_EQ(mean.as<int8_t>()[x], orv::meanFixed(bs, recip, src[x])) << target << " x=" << x;
                ASSERT_EQ(dev.as<int8_t>()[x], orv::devKernel(bs, bq, invN, invN1, src[x])) << target << " x=" << x;
                float p, gotMean, gotDev;
                std::memcpy(&p, &srcF[1 + x * 4], 4);
                std::memcpy(&gotMean, meanF.data() + 1 + x * 4, 4);
                std::memcpy(&gotDev, devF.data() + 1 + x * 4, 4);
                const float fs = orv::boxSum(&topF[x], &bottomF[x], k), fq = orv::boxSum(&topQF[x], &bottomQF[x], k);
                // Comparing bits tells 0 from -0 and lets two NaNs of the same pattern match,
                // which float equality would not do.
                ASSERT_EQ(std::bit_cast<uint32_t>(gotMean), std::bit_cast<uint32_t>(orv::meanKernelF(fs, invN, p)))
                    << target << " x=" << x;
                ASSERT_EQ(std::bit_cast<uint32_t>(gotDev), std::bit_cast<uint32_t>(orv::devKernelF(fs, fq, invN, nf, p)))
                    << target << " x=" << x;
            }
            ASSERT_TRUE(orvt::intact(mean) && orvt::intact(dev) && orvt::intact(meanF) && orvt::intact(devF)) << target;
            // The exported float kernels, on rows of whole floats.
            std::vector<float> srcA(count), gotMeanA(count + 1, -1.0f), gotDevA(count + 1, -1.0f);
            // The same pixels moved to aligned storage, as the exported kernels take float
            // pointers.
            for (uint32_t x = 0; x < count; ++x) std::memcpy(&srcA[x], &srcF[1 + x * 4], 4);
            NormalizeLocalBoxf32_middle_row_asm(topF.data(), bottomF.data(), srcA.data(), gotMeanA.data(), count, k,
                                                invN);
            NormalizeLocalBoxf32_useStdDev_middle_row_asm(topF.data(), bottomF.data(), topQF.data(), bottomQF.data(),
                                                          srcA.data(), gotDevA.data(), count, k, invN, nf);
            for (uint32_t x = 0; x < count; ++x) {
                const float fs = orv::boxSum(&topF[x], &bottomF[x], k), fq = orv::boxSum(&topQF[x], &bottomQF[x], k);
                ASSERT_EQ(std::bit_cast<uint32_t>(gotMeanA[x]),
                          std::bit_cast<uint32_t>(orv::meanKernelF(fs, invN, srcA[x])))
                    << target << " x=" << x;
                ASSERT_EQ(std::bit_cast<uint32_t>(gotDevA[x]),
                          std::bit_cast<uint32_t>(orv::devKernelF(fs, fq, invN, nf, srcA[x])))
                    << target << " x=" << x;
            }
            ASSERT_EQ(gotMeanA[count], -1.0f) << target;  // nothing past the row
            ASSERT_EQ(gotDevA[count], -1.0f) << target;
        });
    }
}

// The border-column kernels: one pixel per row down a column, each box read
// at its row of the integrals' stride, every other byte of the column's rows
// untouched; the per-pixel forms' values.
TEST(NormalizeLocalBox, BorderColumnKernels) {
    Rng rng(0x52);
    for (const uint32_t count : {1u, 7u, 40u}) {
        // is is the distance between integral rows in elements. A box uses entries 0 to k of its
        // row, and a stride of at least k + 3 keeps these inside it.
        const uint32_t k = uint32_t(rng.range(1, 6)), is = k + 3 + uint32_t(rng.range(0, 5));
        const uint32_t ss = 5 + uint32_t(rng.range(0, 9)), ds = 3 + uint32_t(rng.range(0, 9));
        std::vector<uint32_t> top(size_t(count) * is), bottom(top.size());
        std::vector<float> topF(top.size()), bottomF(top.size());
        for (size_t i = 0; i < top.size(); ++i) {
            top[i] = uint32_t(rng.range(0, 1 << 16));
            bottom[i] = top[i] + uint32_t(rng.range(0, 1 << 12)) * uint32_t(i % is + 1);
            topF[i] = float(rng.range(0, 4096)) / 8.0f;
            bottomF[i] = topF[i] + float(rng.range(0, 1 << 14)) * float(i % is + 1) / 16.0f;
        }
        std::vector<uint8_t> src(size_t(count) * ss);
        std::vector<float> srcF(size_t(count) * ss);
        for (auto& v : src) v = uint8_t(rng.range(0, 255));
        for (auto& v : srcF) v = float(rng.range(0, 1020)) / 4.0f;
        // The reciprocal is that of a box three rows high and k wide; n is at least 3, so 2^32 / n
        // fits in 32 bits.
        const uint32_t n = 3 * k, recip = uint32_t((uint64_t(1) << 32) / n);
        const float inv = 1.0f / float(n);
        std::vector<int8_t> dst(size_t(count) * ds, 0x55);
        std::vector<float> dstF(size_t(count) * ds, -7.0f);
        NormalizeLocalBoxu8_border_col_asm(top.data(), bottom.data(), count, k, src.data(), dst.data(), recip, ss, ds,
                                           is);
        // The float entry takes its source and destination strides in bytes, hence the factor 4,
        // while is stays in elements as for the 8-bit one.
        NormalizeLocalBoxf32_border_col_asm(topF.data(), bottomF.data(), count, k, srcF.data(), dstF.data(), inv,
                                            ss * 4, ds * 4, is);
        for (uint32_t y = 0; y < count; ++y) {
            const size_t at = size_t(y) * is;
            EXPECT_EQ(dst[size_t(y) * ds],
                      orv::meanFixed(orv::boxSum(&top[at], &bottom[at], k), recip, src[size_t(y) * ss]))
                << count << " y=" << y;
            EXPECT_EQ(std::bit_cast<uint32_t>(dstF[size_t(y) * ds]),
                      std::bit_cast<uint32_t>(orv::meanKernelF(orv::boxSum(&topF[at], &bottomF[at], k), inv,
                                                               srcF[size_t(y) * ss])))
                << count << " y=" << y;
            // Element 0 is the pixel written; the rest of the row must still hold the fill.
            for (uint32_t x = 1; x < ds; ++x) {
                EXPECT_EQ(dst[size_t(y) * ds + x], 0x55) << "written beside the column";
                EXPECT_EQ(dstF[size_t(y) * ds + x], -7.0f) << "written beside the column";
            }
        }
    }
}

// The 8-bit mean kernel takes any sum and reciprocal: means up to 2^32 - 2
// (far above any pixel) saturate to -128 on every target as in the
// per-pixel form, those just above 2^31 included. Boxes one column wide, so
// that every box of the row sums to s.
TEST(NormalizeLocalBox, MeanRowKernelAtExtremeSums) {
    // The mean is s * inv / 2^32, and several pairs put it next to a limit: 0xFFFFFFFF with
    // 0x80000000 gives 2^31 - 0.5, 0xC0000000 with 0xAAAAAAAB gives 2^31 + 0.25, and a mean of
    // about 383 leaves 255 - 383 = -128 for the brightest pixel, the edge of the output range.
    const struct {
        uint32_t s, inv;
    } cases[] = {
        {0xFFFFFFFFu, 0xFFFFFFFFu}, {0x80000100u, 0xFFFFFFFFu}, {0x80000000u, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x80000000u}, {0xFFFFFFFFu, 0x80000400u}, {0xC0000000u, 0xAAAAAAABu},
        {0xFFFFFFFFu, 1u},          {383u, 0xFFFFFFFFu},        {40000u, 0x00010000u},
    };
    const uint32_t count = 200;
    std::vector<uint8_t> src(count);
    for (uint32_t x = 0; x < count; ++x) src[x] = uint8_t(x * 37);
    const std::vector<uint32_t> top(count + 1, 0);
    std::vector<uint32_t> bottom(count + 1);
    for (const auto& c : cases) {
        // Steps of s modulo 2^32: for s = 0x80000000 the row alternates between 0 and 0x80000000,
        // and the unsigned difference of neighbours is still s.
        for (uint32_t j = 0; j <= count; ++j) bottom[j] = uint32_t(uint64_t(j) * c.s);
        orvt::forEachTarget([&](const char* target) {
            GuardedImage got(count, 1);
            NormalizeLocalBoxu8_middle_row_asm(top.data(), bottom.data(), src.data(), got.as<int8_t>(), count, 1, c.inv);
            for (uint32_t x = 0; x < count; ++x)
                ASSERT_EQ(got.as<int8_t>()[x], orv::meanFixed(c.s, c.inv, src[x]))
                    << target << " s=" << c.s << " inv=" << c.inv << " x=" << x;
            ASSERT_TRUE(orvt::intact(got)) << target;
        });
    }
}

TEST(NormalizeLocalBox, StatusesAndBadArguments) {
    GuardedImage src(64, 40), got(64, 40), untouched(64, 40);
    src.fill(3);
    got.fill(0x55);
    untouched.fill(0x55);
    orvt::LogCapture log;
    int8_t* d = got.as<int8_t>();
    // Status 3 for a null source, a zero patch width, a zero height and a stride of 63 under a
    // 64-byte row.
    EXPECT_EQ(orvNormalizeLocalBoxu8(nullptr, 64, 40, 0, 3, 3, 0, d, 0), 3);
    EXPECT_EQ(orvNormalizeLocalBoxu8(src.data(), 64, 40, 0, 0, 3, 0, d, 0), 3);
    EXPECT_EQ(orvNormalizeLocalBoxu8(src.data(), 64, 0, 0, 3, 3, 0, d, 0), 3);
    EXPECT_EQ(orvNormalizeLocalBoxu8(src.data(), 64, 40, 63, 3, 3, 0, d, 0), 3);
    // A patch height far beyond the image is accepted, as the box is clipped to the rows that
    // exist.
    EXPECT_EQ(orvNormalizeLocalBoxf32(src.as<float>(), 16, 40, 0, 3, 0xFFFFFFFFu, 1, got.as<float>(), 0), 0);
    // The accepted call has written to got, so the fill is restored; the comparison at the end
    // therefore concerns the two calls made with the heap refused.
    got.copyRowsFrom(untouched);
    EXPECT_EQ(log.count("in: orvNormalizeLocalBoxu8", 2), 4u) << log.dump();
    platform_heap_refuse_all(1);
    EXPECT_EQ(orvNormalizeLocalBoxu8(src.data(), 64, 40, 0, 3, 3, 1, d, 0), 5);
    EXPECT_EQ(orvNormalizeLocalBoxf32C(src.as<float>(), 16, 40, 0, 3, 3, 0, got.as<float>(), 0), 5);
    // Ends the heap refusal, which would otherwise still be in force for whatever runs next.
    platform_reset();
    EXPECT_TRUE(orvt::sameRows(untouched, got));
}

class NormalizeValues : public orvt::PlatformTest {};

// Every stride one below its row: refused (status 3 where the entry returns
// one) with nothing written.
std::vector<orvt::hostile::Entry> normalizeHostileEntries(uint32_t w, uint32_t h) {
    using orvt::hostile::srcDst;
    auto f32 = [](uint8_t* p) { return reinterpret_cast<float*>(p); };
    // The lambdas capture w, h and f32 by value, since they are called after this function has
    // returned. The harness hands over byte pointers, hence the casts.
    return std::vector<orvt::hostile::Entry>{
        srcDst("orvNormalizeLocalBoxu8", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvNormalizeLocalBoxu8(s, w, h, ss, 5, 3, 1, reinterpret_cast<int8_t*>(d), ds));
        }),
        srcDst("orvNormalizeLocalBoxu8C", w, h, 1, 1, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvNormalizeLocalBoxu8C(s, w, h, ss, 5, 3, 1, reinterpret_cast<int8_t*>(d), ds));
        }),
        srcDst("orvNormalizeLocalBoxf32", w, h, 4, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvNormalizeLocalBoxf32(f32(s), w, h, ss, 5, 3, 1, f32(d), ds));
        }),
        srcDst("orvNormalizeLocalBoxf32C", w, h, 4, 4, [=](uint8_t* s, uint32_t ss, uint8_t* d, uint32_t ds) {
            return int(orvNormalizeLocalBoxf32C(f32(s), w, h, ss, 5, 3, 1, f32(d), ds));
        }),
    };
}

TEST_F(NormalizeValues, StrideBelowRowRefused) { orvt::hostile::expectStrideBelowRowRefused(normalizeHostileEntries(40, 24)); }

// The heap refused at each request in turn, on one worker and on the pool:
// the whole result or a refusal with nothing written.
TEST_F(NormalizeValues, EachAllocationRefusedWholeOrUntouched) {
    for (auto [w, h] : {std::pair{40u, 24u}, {300u, 200u}, {256u, 130u}})
        orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(normalizeHostileEntries(w, h));
}

// The patch sizes: any non-zero size, a patch reaching past every edge the
// whole image; 0 refused with nothing written.
TEST_F(NormalizeValues, PatchSizesHeldOrRefused) {
    constexpr uint32_t w = 40, h = 24;
    using U8 = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int8_t*, uint32_t);
    using F32 = orvStatus (*)(const float*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, float*, uint32_t);
    // Maps a size to one that must give the same result. From 2 * w - 1 = 79 the box covers the
    // whole row from either end (79 / 2 = 39 columns on each side), so sizes above 80 can all
    // stand for 81; h = 24 is smaller, so the bound holds for heights too. 0 stays 0, the refused
    // value.
    auto equivalent = [](uint32_t v) { return v == 0 ? 0u : v > 2 * w ? 2 * w + 1 : v; };
    for (bool across : {true, false})
        for (uint32_t dev : {0u, 1u}) {
            auto sizes = [across](uint32_t v) { return across ? std::pair{v, 3u} : std::pair{3u, v}; };
            // fn = fn in the lambda copies the structured binding into an ordinary capture; naming
            // one directly was not allowed before C++20.
            for (auto [name, fn] : {std::pair<const char*, U8>{"orvNormalizeLocalBoxu8", orvNormalizeLocalBoxu8},
                                    {"orvNormalizeLocalBoxu8C", orvNormalizeLocalBoxu8C}})
                orvt::hostile::expectSizeArgument(
                    name, {{w, h, 0, false}, {w, h, 1, true}},
                    [=, fn = fn](uint8_t* const* p, const uint32_t* s, uint32_t v) {
                        const auto [pw, ph] = sizes(v);
                        return int(fn(p[0], w, h, s[0], pw, ph, dev, reinterpret_cast<int8_t*>(p[1]), s[1]));
                    },
                    equivalent, orvt::hostile::sizeValues(2 * w + 2));
            for (auto [name, fn] : {std::pair<const char*, F32>{"orvNormalizeLocalBoxf32", orvNormalizeLocalBoxf32},
                                    {"orvNormalizeLocalBoxf32C", orvNormalizeLocalBoxf32C}})
                orvt::hostile::expectSizeArgument(
                    name, {{4 * w, h, 0, false}, {4 * w, h, 1, true}},
                    [=, fn = fn](uint8_t* const* p, const uint32_t* s, uint32_t v) {
                        const auto [pw, ph] = sizes(v);
                        return int(fn(reinterpret_cast<const float*>(p[0]), w, h, s[0], pw, ph, dev,
                                      reinterpret_cast<float*>(p[1]), s[1]));
                    },
                    equivalent, orvt::hostile::sizeValues(2 * w + 2));
        }
}

}  // namespace
