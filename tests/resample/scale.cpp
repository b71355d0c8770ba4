// Scaling to arbitrary sizes: every entry against a reference of its
// definition written here (tap positions, weights, rounding, borders), on
// every platform path (pool bands and strips, refused submissions, 1..16
// workers) with guard bytes around every destination; OpenCV's resize where
// it computes the same; values, return codes and bad arguments. The
// exported kernels by name against the rules of the paths that run them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"
#include "resample/scale/scale.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// A view of a source image that does not own its pixels; the GuardedImage or array behind it must
// outlive the view.
struct Plane {
    const uint8_t* p;
    uint32_t w, h, stride;
    // There is no range check, so callers clamp or test the coordinates first. The row offset is
    // computed in size_t, which keeps large images from overflowing 32 bits.
    int px(int64_t x, int64_t y) const { return p[size_t(y) * stride + size_t(x)]; }
};
using Out = std::vector<uint8_t>;  // dw x dh, packed

// Saturates and truncates: 254.9 gives 254, and anything at or below 0 gives 0. The test v != v
// catches NaN and maps it to 255. Callers that want rounding add 0.5 beforehand.
uint8_t toByte(float v) { return v != v ? 255 : v <= 0 ? 0 : v >= 255 ? 255 : uint8_t(v); }

// ---- references of the general scaling ----

Out refNearest(const Plane& s, uint32_t dw, uint32_t dh) {
    Out o(size_t(dw) * dh);
    const float yr = float(s.h) / float(dh), xr = float(s.w) / float(dw);
    // Sampling starts at the centre of the first destination pixel and advances by repeated
    // addition. A multiplication i * yr could round differently in float and pick another pixel at
    // some positions. For 4 to 2 the positions are 1 and 3.
    float y = 0.5f * yr;
    for (uint32_t i = 0; i < dh; ++i, y += yr) {
        float x = 0.5f * xr;
        for (uint32_t j = 0; j < dw; ++j, x += xr)
            o[size_t(i) * dw + j] = uint8_t(s.px(std::min<uint32_t>(uint32_t(x), s.w - 1),
                                                std::min<uint32_t>(uint32_t(y), s.h - 1)));
    }
    return o;
}

// The two source positions and weights that make one destination column or row. The same type
// serves the bilinear and the area axis.
struct T2 {
    int64_t i0, i1;
    float w0, w1;
};

// Positions may fall outside the source, at -1 or at src, and are left that way so that refTwoTap
// can apply the border rule. For 2 to 4 the first position is 0.25 - 0.5 = -0.25, giving taps -1
// and 0 with weights 0.25 and 0.75.
std::vector<T2> bilinearAxis(uint32_t src, uint32_t dst) {
    std::vector<T2> t;
    const float r = float(src) / float(dst);
    float p = 0.5f * r;
    for (uint32_t k = 0; k < dst; ++k, p += r) {
        // The half pixel is taken off a copy and not from the running sum, so that p collects only
        // the rounding of its own additions.
        const float v = p - 0.5f;
        const int64_t i0 = int64_t(std::floor(v));
        const float f = v - float(i0);
        t.push_back({i0, i0 + 1, 1 - f, f});
    }
    return t;
}

std::vector<T2> areaAxis(uint32_t src, uint32_t dst, bool rows) {
    const float S = float(src) / float(dst), I = float(dst) / float(src);
    std::vector<T2> t;
    float s = 0;
    for (uint32_t k = 0; k < dst; ++k, s += S) {
        const float e = s + S;
        T2 a{int64_t(s), int64_t(e), I * (1 - (s - float(int64_t(s)))), I * (e - float(int64_t(e)))};
        // A span that ends exactly on a pixel boundary has an end tap of weight 0. Rows move that
        // tap back to the last covered pixel with full weight; columns keep it, and refArea then
        // counts that pixel in the inner sum. The weight is the same but the order of float
        // operations is not. For 6 to 4, position 1 covers 1.5 to 3, so rows get taps 1 and 2 with
        // weights 1/3 and 2/3.
        if (rows && a.w1 == 0) a.i1--, a.w1 = I;
        // A span inside a single pixel reads that pixel twice, so two halves add up to a weight of
        // 1.
        if (a.i0 == a.i1) a.w0 = a.w1 = 0.5f;
        t.push_back(a);
    }
    // The last span ends at the source edge, or a little past it after many float additions. Its
    // end tap is pulled back to the last pixel and given a full pixel's weight, capped at 1 for
    // growing sizes. For 6 to 4, tap 6 becomes 5 with weight 2/3, beside 1/3 for pixel 4.
    T2& l = t.back();
    if (l.i1 > int64_t(src) - 1) {
        l.i1 = src - 1;
        l.w1 = std::min(I, 1.f);
        if (l.i0 == l.i1) l.w0 = l.w1 = 0.5f;
    }
    return t;
}

// The two-tap blend: H along the rows, then the rows (one source row: H).
Out refTwoTap(const Plane& s, uint32_t dw, uint32_t dh, const std::vector<T2>& cx, const std::vector<T2>& cy,
              float offset, int border, uint8_t value) {
    // Supplies a pixel for any position. Outside the image, border 2 repeats the nearest edge
    // pixel, border 0 gives zero and the remaining mode gives the constant value.
    auto P = [&](int64_t x, int64_t y) -> float {
        if (x >= 0 && y >= 0 && x < s.w && y < s.h) return float(s.px(x, y));
        if (border == 2) return float(s.px(std::clamp<int64_t>(x, 0, s.w - 1), std::clamp<int64_t>(y, 0, s.h - 1)));
        return border == 0 ? 0.f : float(value);
    };
    Out o(size_t(dw) * dh);
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw; ++j) {
            const T2 &a = cx[j], &b = cy[i];
            // The first product enters the fused operation unrounded, while the second is rounded
            // before it. Swapping the two could change the last bit, and with it a truncated
            // result.
            const float h0 = std::fma(a.w0, P(a.i0, b.i0), a.w1 * P(a.i1, b.i0));
            const float h1 = std::fma(a.w0, P(a.i0, b.i1), a.w1 * P(a.i1, b.i1));
            // When both taps are the same row, the row value is taken as it is and the row weights
            // are skipped. Only areaAxis makes such pairs, since bilinear taps always differ by
            // one.
            o[size_t(i) * dw + j] = toByte(b.i0 == b.i1 ? h1 + offset : std::fma(b.w0, h0, b.w1 * h1 + offset));
        }
    return o;
}

Out refArea(const Plane& s, uint32_t dw, uint32_t dh) {
    Out o(size_t(dw) * dh);
    // Each axis counts as whole when one size divides the other, in either direction. Only if both
    // axes do can the simple block rule below be used.
    const bool intX = s.w % dw == 0 || dw % s.w == 0, intY = s.h % dh == 0 || dh % s.h == 0;
    if (intX && intY) {
        // Blocks: the average of a shrinking block, a pixel repeated where the size grows.
        const uint32_t bx = dw > s.w ? 1 : s.w / dw, by = dh > s.h ? 1 : s.h / dh;
        const float rec = 1.f / float(bx * by);
        for (uint32_t i = 0; i < dh; ++i)
            for (uint32_t j = 0; j < dw; ++j) {
                // A growing axis repeats pixels and a shrinking one jumps by whole blocks. From 2
                // to 4 columns, destination column 3 reads 3 / 2 = 1; from 6 to 2 it is column 1
                // that reads from 3.
                const uint32_t x = dw > s.w ? j / (dw / s.w) : j * bx, y = dh > s.h ? i / (dh / s.h) : i * by;
                uint32_t sum = 0;
                for (uint32_t v = 0; v < by; ++v)
                    for (uint32_t u = 0; u < bx; ++u) sum += s.px(x + u, y + v);
                // A single pixel is passed through. Otherwise the integer sum is scaled and
                // rounded in one fused step: the block 1, 2, 2, 2 gives 0.25 * 7 + 0.5 = 2.25 and
                // so 2.
                o[size_t(i) * dw + j] = toByte(bx * by == 1 ? float(sum) : std::fma(rec, float(sum), 0.5f));
            }
        return o;
    }
    const auto cx = areaAxis(s.w, dw, false), cy = areaAxis(s.h, dh, true);
    // If neither axis shrinks, no span has an inner part and two taps are enough. The offset 0.5
    // rounds here, whereas the bilinear call in refScale passes 0 and truncates.
    if (s.w <= dw && s.h <= dh) return refTwoTap(s, dw, dh, cx, cy, 0.5f, 0, 0);
    // The weight of a fully covered inner pixel on each axis. On an axis that grows the quotient
    // would exceed 1, so it is capped.
    const float mx = std::min(float(dw) / float(s.w), 1.f), my = std::min(float(dh) / float(s.h), 1.f);
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw; ++j) {
            const T2 &a = cx[j], &b = cy[i];
            // End rows and columns weighted, the inner block summed exactly.
            auto rowOf = [&](int64_t y) {
                float acc = a.w0 * float(s.px(a.i0, y));
                // Inner pixels are added as integers, so that the sum is exact and is rounded only
                // once, when it is multiplied by mx.
                uint32_t in = 0;
                for (int64_t x = a.i0 + 1; x < a.i1; ++x) in += s.px(x, y);
                if (a.i1 > a.i0 + 1) acc += mx * float(in);
                return acc + a.w1 * float(s.px(a.i1, y));
            };
            float t = b.w0 * rowOf(b.i0);
            if (b.i1 > b.i0 + 1) {
                // Three sums over the inner rows: f for the left end column, l for the right one
                // and in for everything between. Each gets its column weight once, and my then
                // scales the total; weighting row by row would round more often and could differ
                // in the last bit.
                uint32_t f = 0, in = 0, l = 0;
                for (int64_t y = b.i0 + 1; y < b.i1; ++y) {
                    f += s.px(a.i0, y), l += s.px(a.i1, y);
                    for (int64_t x = a.i0 + 1; x < a.i1; ++x) in += s.px(x, y);
                }
                float m = a.w0 * float(f);
                if (a.i1 > a.i0 + 1) m += mx * float(in);
                t += my * (m + a.w1 * float(l));
            }
            // The order of additions is first row, inner rows, last row. Float addition is not
            // associative, so the tested code is matched bit for bit only in this order.
            t += b.w1 * rowOf(b.i1);
            o[size_t(i) * dw + j] = toByte(0.5f + t);
        }
    return o;
}

Out refScale(const Plane& s, uint32_t dw, uint32_t dh, int interp, int border, uint8_t value) {
    if (interp == 0) return refNearest(s, dw, dh);
    // At exactly half size on both axes, bilinear is the 2 x 2 block average and takes the area
    // rule, with its rounding. One more row or column switches back to the truncating blend.
    if (interp == 2 || (2 * dw == s.w && 2 * dh == s.h)) return refArea(s, dw, dh);
    return refTwoTap(s, dw, dh, bilinearAxis(s.w, dw), bilinearAxis(s.h, dh), 0.f, border, value);
}

::testing::AssertionResult same(const Out& e, const GuardedImage& d, uint32_t dw, uint32_t dh) {
    // Pixels are compared before the guard bytes, so a wrong value is reported with its position
    // even when the call also wrote outside the image.
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw; ++j)
            if (e[size_t(i) * dw + j] != d.row(i)[j])
                return ::testing::AssertionFailure() << "at (" << j << ", " << i << "): expected "
                                                     << int(e[size_t(i) * dw + j]) << ", got " << int(d.row(i)[j]);
    if (!orvt::intact(d)) return orvt::intact(d);
    return ::testing::AssertionSuccess();
}

class Scale : public orvt::PlatformTest {};

}  // namespace

// Sizes that reach every branch: integer ratios both ways, exactly half,
// fractional shrinking and growing, one axis each way, and destinations
// wide and tall enough for the strips and bands.
HWY_BEFORE_TEST(GeneralScaleTargets);
TEST_P(GeneralScaleTargets, EqualsItsDefinitionOnEveryPath) {
    Rng rng(11);
    const uint32_t sizes[][4] = {{4, 4, 2, 2},     {640, 8, 320, 4},  {100, 6, 50, 3},   {90, 30, 270, 60},
                                 {6, 6, 4, 4},     {200, 50, 131, 33}, {37, 41, 203, 97}, {300, 7, 100, 21},
                                 {17, 200, 85, 43}, {5, 3, 161, 2},   {1, 1, 90, 45},    {128, 90, 127, 89},
                                 {81, 81, 81, 81}, {2, 2, 4, 4},      {3, 1, 2, 1},      {250, 3, 3, 250},
                                 {700, 40, 280, 17}, {999, 23, 37, 7},  {391, 30, 197, 29},
                                 // taps on a binary grid (the fixed-point producer): 2 / 3, 2, 4 / 5, 8 and 1
                                 // across, 16 down (too fine together: the float producer)
                                 {300, 120, 200, 80}, {96, 40, 192, 80}, {150, 60, 120, 48}, {40, 24, 320, 24},
                                 {33, 16, 264, 256}, {1920, 9, 1280, 6}, {40, 40, 80, 60}};
    for (const auto& z : sizes) {
        const uint32_t sw = z[0], sh = z[1], dw = z[2], dh = z[3];
        // A random stride and offset keep the code under test from relying on packed rows or on an
        // aligned start.
        GuardedImage src(sw, sh, orvt::randomStride(rng, sw), orvt::randomOffset(rng));
        src.fillRandom(rng);
        const Plane pl{src.data(), sw, sh, src.stride()};
        for (int interp : {0, 1, 2}) {
            for (int border : {0, 1, 2}) {
                // The border mode matters only to bilinear scaling, so nearest and area run once,
                // with border 0.
                if (interp != 1 && border) continue;
                const uint8_t value = uint8_t(rng.u32());
                // Computed once, outside the paths: the result may not depend on the number of
                // workers or on how the rows are divided among them.
                const Out e = refScale(pl, dw, dh, interp, border, value);
                orvt::forEachPath([&](const orvt::PathConfig& p) {
                    for (int refuse = 0; refuse < 2; ++refuse) {
                        // The second round refuses submissions to the pool, and the call must
                        // still return 0 with the same pixels.
                        if (refuse) platform_refuse_submit(2);
                        // A new destination for every call, so that no pixels from an earlier path
                        // can stand in for ones that were not written.
                        GuardedImage dst(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
                        ASSERT_EQ(orvScaleu8_v2(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride(),
                                                interp, border, value),
                                  0);
                        ASSERT_TRUE(same(e, dst, dw, dh)) << sw << "x" << sh << " -> " << dw << "x" << dh << " interp "
                                                          << interp << " border " << border << " path " << p.name;
                    }
                }, {orvt::k1Worker, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
            }
        }
    }
}

namespace {

TEST_F(Scale, GeneralScalingValues) {
    // Nearest 4 x 4 -> 2 x 2 samples (1, 1), (3, 1), (1, 3), (3, 3).
    uint8_t s[16];
    for (int i = 0; i < 16; ++i) s[i] = uint8_t(i);
    uint8_t d[16] = {};
    ASSERT_EQ(orvScaleu8(s, 4, 4, 4, d, 2, 2, 2, 0), 0);
    // Each pixel holds its own index, so the values name the samples directly: (1, 1) is 1 * 4 + 1
    // = 5 and (3, 3) is 15.
    EXPECT_EQ(d[0], 5);
    EXPECT_EQ(d[1], 7);
    EXPECT_EQ(d[2], 13);
    EXPECT_EQ(d[3], 15);
    // 3 x 1 -> 2 x 1 samples columns 0 and 2.
    ASSERT_EQ(orvScaleu8(s, 3, 1, 0, d, 2, 1, 0, 0), 0);
    // The step is 1.5, so the positions are 0.75 and 2.25, which truncate to 0 and 2.
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 2);
    // Bilinear 2 x 2 -> 4 x 4 with a constant border of 200: the corner.
    const uint8_t q[4] = {40, 80, 120, 160};
    ASSERT_EQ(orvScaleu8_v2(q, 2, 2, 2, d, 4, 4, 4, 1, 1, 200), 0);
    // The first position on both axes is -0.25, so the border gets weight 0.25 and the pixel 0.75.
    // The sum is 22.5 + 37.5 + 37.5 + 12.5 = 110.
    EXPECT_EQ(d[0], uint8_t(0.75f * 0.75f * 40 + 0.75f * 0.25f * 200 + 0.25f * 0.75f * 200 + 0.25f * 0.25f * 200));
    ASSERT_EQ(orvScaleu8_v2(q, 2, 2, 2, d, 4, 4, 4, 1, 2, 200), 0);
    // With the edge repeated, all four taps read the pixel 40, and the constant 200 has no
    // influence.
    EXPECT_EQ(d[0], 40);
    // Half size: the rounded 2 x 2 average; one row more: truncated blend.
    const uint8_t h[4] = {1, 2, 2, 2};
    ASSERT_EQ(orvScaleu8(h, 2, 2, 2, d, 1, 1, 1, 1), 0);
    // The average 7 / 4 = 1.75 becomes 2 after rounding; truncation would give 1.
    EXPECT_EQ(d[0], 2);
    // Area 6 -> 4 columns: 2/3 of column 0 and 1/3 of column 1, plus 0.5.
    const uint8_t r[6] = {30, 90, 0, 0, 0, 0};
    ASSERT_EQ(orvScaleu8(r, 6, 1, 6, d, 4, 1, 4, 2), 0);
    // 30 * 2/3 + 90 * 1/3 = 50, and the added 0.5 is cut off again by the conversion to a byte.
    EXPECT_EQ(d[0], 50);
    // Interpolation 3: 3, nothing written.
    d[0] = 0x5A;
    EXPECT_EQ(orvScaleu8(s, 4, 4, 4, d, 2, 2, 2, 3), 3);
    EXPECT_EQ(d[0], 0x5A);
}

TEST_F(Scale, GeneralScalingRefusals) {
    uint8_t s[64] = {}, d[64];
    std::memset(d, 0x21, sizeof d);
    orvt::LogCapture log;
    EXPECT_EQ(orvScaleu8(nullptr, 4, 4, 4, d, 2, 2, 2, 1), 3);
    EXPECT_EQ(orvScaleu8(s, 4, 4, 4, nullptr, 2, 2, 2, 1), 3);
    EXPECT_EQ(orvScaleu8(s, 4, 4, 4, d, 0, 2, 2, 2), 3);
    EXPECT_EQ(orvScaleu8(s, 4, 4, 4, d, 2, 0, 2, 2), 3);
    EXPECT_EQ(orvScaleu8(s, 0, 4, 4, d, 2, 2, 2, 1), 3);
    EXPECT_EQ(orvScaleu8(s, 4, 4, 3, d, 2, 2, 2, 1), 3);
    EXPECT_EQ(orvScaleu8(s, 4, 4, 4, d, 2, 2, 1, 1), 3);
    // Each of the seven calls must log exactly one message, so an argument check that reports
    // twice fails here too.
    EXPECT_EQ(log.count("Assert failure encountered"), 7u);
    for (uint8_t v : d) ASSERT_EQ(v, 0x21);
    // Every table or cache refused: 5, nothing written.
    for (int interp : {1, 2}) {
        platform_heap_refuse_all(1);
        // From 8 x 8 to 3 x 5 neither ratio is whole nor exactly half, so both interpolations need
        // their tables and cannot finish without the heap.
        EXPECT_EQ(orvScaleu8(s, 8, 8, 8, d, 3, 5, 3, interp), 5);
        platform_heap_refuse_all(0);
        for (uint8_t v : d) ASSERT_EQ(v, 0x21);
    }
    // Zero strides are packed rows.
    uint8_t src[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    ASSERT_EQ(orvScaleu8(src, 3, 4, 0, d, 3, 2, 0, 2), 0);
    // Going from 3 x 4 to 3 x 2, d[3] is the first pixel of the second packed row and averages the
    // column values 6 and 9: 7.5 + 0.5 gives 8.
    EXPECT_EQ(d[3], uint8_t(std::fma(0.5f, float(6 + 9), 0.5f)));
}

// ---- 3:2, nearest and bilinear down-scaling ----

Out ref3To2(const Plane& s) {
    // Every whole 3 x 3 block yields 2 x 2 pixels, and leftover rows and columns are ignored. A 7
    // x 5 source has 2 x 1 blocks and gives a 4 x 2 result.
    const uint32_t bw = s.w / 3, bh = s.h / 3, dw = 2 * bw;
    Out o(size_t(dw) * 2 * bh);
    for (uint32_t b = 0; b < bh; ++b)
        for (uint32_t k = 0; k < bw; ++k)
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    // dx and dy of 0 or 1 select source offset 0 or 2 within the block, so each
                    // output pixel leans on its own corner.
                    const int cx = 3 * k + 2 * dx, cy = 3 * b + 2 * dy;  // the block's corner pixel
                    const int m = s.px(3 * k + 1, 3 * b + 1);
                    // The weights 9, 3, 3 and 1 add up to 16, the product of 3:1 blends along both
                    // axes. The shift by 4 truncates: a corner of 16 among zeros gives 144 >> 4 =
                    // 9.
                    const int v = 9 * s.px(cx, cy) + 3 * s.px(3 * k + 1, cy) + 3 * s.px(cx, 3 * b + 1) + m;
                    o[size_t(2 * b + dy) * dw + 2 * k + dx] = uint8_t(v >> 4);
                }
    return o;
}

Out refNN(const Plane& s, uint32_t dw, uint32_t dh) {
    // Positions are the integer quotient j * S / D without a half-pixel shift, unlike refNearest.
    // The products are formed in 64 bits so they cannot wrap. From 100 to 30 columns, column 3
    // reads 300 / 30 = 10.
    Out o(size_t(dw) * dh);
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw; ++j)
            o[size_t(i) * dw + j] = uint8_t(s.px(std::min<uint64_t>(s.w - 1, uint64_t(j) * s.w / dw),
                                                std::min<uint64_t>(s.h - 1, uint64_t(i) * s.h / dh)));
    return o;
}

Out refBL(const Plane& s, uint32_t dw, uint32_t dh) {
    Out o(size_t(dw) * dh);
    // The ratio is the inverse of a rounded quotient, which can differ in the last bit from
    // float(s.w) / float(dw). Simplifying it could move a weight by one unit.
    const float xr = 1.f / (float(dw) / float(s.w)), yr = 1.f / (float(dh) / float(s.h));
    for (uint32_t i = 0; i < dh; ++i) {
        // The row position is computed in double and then narrowed, while the column position
        // below uses a fused operation in float. The two forms can round differently, so they are
        // not interchangeable.
        const float y = std::clamp(float((i + 0.5) * double(yr) - 0.5), 0.f, float(s.h - 1));
        // On the last row y1 stays at s.h - 1, so the blend reads that row twice and never goes
        // past the image.
        const uint32_t y0 = uint32_t(y), y1 = std::min(y0 + 1, s.h - 1);
        // Row weights have 11 fraction bits and column weights 21, which makes 32 for their
        // product. Adding 1 << 31 and shifting by 32 therefore rounds to nearest, and the cap at
        // 255 covers weights that were rounded up.
        const uint64_t wy0 = uint64_t(double((1 - (y - float(y0))) * 2048.f) + 0.5),
                       wy1 = uint64_t(double((y - float(y0)) * 2048.f) + 0.5);
        for (uint32_t j = 0; j < dw; ++j) {
            const float x = std::clamp(std::fma(xr, float(j) + 0.5f, -0.5f), 0.f, float(s.w - 1));
            const uint32_t x0 = uint32_t(x), x1 = std::min(x0 + 1, s.w - 1);
            const uint64_t wx0 = uint64_t(double((1 - (x - float(x0))) * 2097152.f) + 0.5),
                           wx1 = uint64_t(double((x - float(x0)) * 2097152.f) + 0.5);
            const uint64_t t = wx0 * s.px(x0, y0) + wx1 * s.px(x1, y0), b = wx0 * s.px(x0, y1) + wx1 * s.px(x1, y1);
            o[size_t(i) * dw + j] = uint8_t(std::min<uint64_t>(255, (wy0 * t + wy1 * b + (1ull << 31)) >> 32));
        }
    }
    return o;
}

}  // namespace

HWY_BEFORE_TEST(FixedDownTargets);
TEST_P(FixedDownTargets, EqualTheirDefinitionsOnEveryPath) {
    Rng rng(23);
    for (int round = 0; round < 12; ++round) {
        // The list of heights includes the steps from 59 to 62 and a source of just one block row.
        // With 12 rounds, each of the eight heights is used at least once.
        const uint32_t sw = uint32_t(rng.range(3, 300)), sh = std::vector<uint32_t>{3, 5, 59, 60, 61, 62, 121, 200}[round % 8];
        // The destination may be up to twice as wide as the source, and it may also be taller, so
        // growing sizes are tested through these entries as well.
        const uint32_t dw = uint32_t(rng.range(1, 2 * sw)), dh = uint32_t(rng.range(1, 100));
        GuardedImage src(sw, sh, orvt::randomStride(rng, sw), orvt::randomOffset(rng));
        src.fillRandom(rng);
        const Plane pl{src.data(), sw, sh, src.stride()};
        const Out e32 = ref3To2(pl), enn = refNN(pl, dw, dh), ebl = refBL(pl, dw, dh);
        orvt::forEachPath([&](const orvt::PathConfig& p) {
            for (int refuse = 0; refuse < 2; ++refuse) {
                if (refuse) platform_refuse_submit(2);
                // Derived from whole blocks, as in ref3To2, so the guard bytes begin right after
                // the last pixel the entry is allowed to write.
                const uint32_t w2 = 2 * (sw / 3), h2 = 2 * (sh / 3);
                GuardedImage d32(w2, h2, orvt::randomStride(rng, w2), orvt::randomOffset(rng));
                ASSERT_EQ(orvScaleDown3To2u8(src.data(), sw, sh, src.stride(), d32.data(), d32.stride()), 0);
                ASSERT_TRUE(same(e32, d32, w2, h2)) << "3:2 " << sw << "x" << sh << " " << p.name;
                GuardedImage dnn(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
                ASSERT_EQ(orvScaleDownNNu8(src.data(), sw, sh, src.stride(), dnn.data(), dw, dh, dnn.stride()), 0);
                ASSERT_TRUE(same(enn, dnn, dw, dh)) << "NN " << sw << "x" << sh << " -> " << dw << "x" << dh;
                GuardedImage dbl(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
                orvScaleDownBLu8(src.data(), sw, sh, src.stride(), dbl.data(), dw, dh, dbl.stride());
                ASSERT_TRUE(same(ebl, dbl, dw, dh)) << "BL " << sw << "x" << sh << " -> " << dw << "x" << dh;
            }
        }, {orvt::k1Worker, orvt::k4Workers, orvt::k16Workers});
    }
}

namespace {

TEST_F(Scale, FixedDownScalingValues) {
    // 3:2 on 7 x 5: a 4 x 2 destination; r0[0] = 16 gives 9 at the top left.
    uint8_t s[35] = {16};
    uint8_t d[16];
    std::memset(d, 0x44, sizeof d);
    ASSERT_EQ(orvScaleDown3To2u8(s, 7, 5, 0, d, 0), 0);
    EXPECT_EQ(d[0], 9);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(d[i], 0);
    // The 4 x 2 result fills exactly eight bytes, and the ninth must keep its fill.
    EXPECT_EQ(d[8], 0x44);
    // A height of 2 holds no whole block and is refused with 1. So is a destination stride of 3,
    // which is less than the 4 bytes of an output row.
    EXPECT_EQ(orvScaleDown3To2u8(s, 7, 2, 0, d, 0), 1);
    EXPECT_EQ(orvScaleDown3To2u8(s, 7, 5, 0, d, 3), 1);
    // Nearest 100 -> 30 columns: exactly floor(3.333 j); 1920 -> 1280 column 2 reads column 3.
    std::vector<uint8_t> row(1920);
    // The values wrap at 256, so a sample past column 255 shows up reduced, as column 257 does
    // below where 1 is expected.
    for (size_t i = 0; i < row.size(); ++i) row[i] = uint8_t(i);
    uint8_t o[1280];
    ASSERT_EQ(orvScaleDownNNu8(row.data(), 100, 1, 0, o, 30, 1, 0), 0);
    const int cols[] = {0, 3, 6, 10, 13, 16, 20, 23};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(o[j], cols[j]);
    ASSERT_EQ(orvScaleDownNNu8(row.data(), 1920, 1, 0, o, 1280, 1, 0), 0);
    EXPECT_EQ(o[2], 3);
    ASSERT_EQ(orvScaleDownNNu8(row.data(), 300, 1, 0, o, 7, 1, 0), 0);
    EXPECT_EQ(o[6], 257 & 255);
    // Bilinear 4 x 1 -> 2 x 1 averages neighbours.
    const uint8_t b[4] = {10, 20, 200, 100};
    orvScaleDownBLu8(b, 4, 1, 0, o, 2, 1, 0);
    // The step is 2, so the positions are 0.5 and 2.5, each halfway between two pixels: (10 + 20)
    // / 2 = 15 and (200 + 100) / 2 = 150.
    EXPECT_EQ(o[0], 15);
    EXPECT_EQ(o[1], 150);
    // Refusals.
    orvt::LogCapture log;
    EXPECT_EQ(orvScaleDownNNu8(nullptr, 4, 4, 4, o, 2, 2, 2), 1);
    EXPECT_EQ(orvScaleDownNNu8(b, 4, 1, 3, o, 2, 1, 2), 1);
    EXPECT_EQ(orvScaleDownNNu8(b, 4, 1, 4, o, 0, 1, 2), 1);
    platform_heap_refuse_all(1);
    // A refused heap gives 2, distinct from the 1 for bad arguments. The bilinear call that
    // follows is judged by the untouched byte 0x33, as no result is read from it.
    EXPECT_EQ(orvScaleDownNNu8(b, 4, 1, 4, o, 2, 1, 2), 2);
    o[0] = 0x33;
    orvScaleDownBLu8(b, 4, 1, 4, o, 2, 1, 2);
    platform_heap_refuse_all(0);
    EXPECT_EQ(o[0], 0x33);
    orvScaleDownBLu8(b, 4, 1, 4, nullptr, 2, 1, 2);
    EXPECT_EQ(log.count("Assert failure encountered"), 5u) << log.dump();
}

#if ORVIK_HAVE_OPENCV
// cv::resize: INTER_AREA at exactly half size is the same rounded block
// average (quarter size within one: OpenCV rounds ties to even); INTER_LINEAR (replicated border) is within one of
// the truncating blend; INTER_NEAREST is floor(j S / D), as orvScaleDownNNu8.
TEST_F(Scale, AgreesWithOpenCV) {
    Rng rng(7);
    for (int round = 0; round < 10; ++round) {
        const uint32_t dw = uint32_t(rng.range(1, 200)), dh = uint32_t(rng.range(1, 100));
        for (uint32_t f : {2u, 4u}) {
            GuardedImage src(f * dw, f * dh);
            src.fillRandom(rng);
            GuardedImage dst(dw, dh);
            ASSERT_EQ(orvScaleu8(src.data(), f * dw, f * dh, src.stride(), dst.data(), dw, dh, dst.stride(), 2), 0);
            cv::Mat s(int(f * dh), int(f * dw), CV_8U, src.data(), src.stride()), e;
            cv::resize(s, e, cv::Size(int(dw), int(dh)), 0, 0, cv::INTER_AREA);
            // Half size: the same (sum + 2) >> 2; quarter size: OpenCV rounds the ties to even.
            for (uint32_t i = 0; i < dh; ++i)
                for (uint32_t j = 0; j < dw; ++j)
                    ASSERT_LE(std::abs(int(dst.row(i)[j]) - int(e.at<uint8_t>(int(i), int(j)))), f == 2 ? 0 : 1)
                        << f << " at " << j << "," << i;
        }
        // The source size is drawn independently of dw and dh, so the comparison covers shrinking
        // as well as growing, also with different directions on the two axes.
        const uint32_t sw = uint32_t(rng.range(2, 300)), sh = uint32_t(rng.range(2, 200));
        GuardedImage src(sw, sh);
        src.fillRandom(rng);
        cv::Mat s(int(sh), int(sw), CV_8U, src.data(), src.stride()), e;
        GuardedImage dst(dw, dh);
        ASSERT_EQ(orvScaleu8_v2(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride(), 1, 2, 0), 0);
        cv::resize(s, e, cv::Size(int(dw), int(dh)), 0, 0, cv::INTER_LINEAR);
        // At exactly half size the entry takes the rounded block average instead of the truncating
        // blend, so this bound is not applied there.
        if (2 * dw != sw || 2 * dh != sh) {
            for (uint32_t i = 0; i < dh; ++i)
                for (uint32_t j = 0; j < dw; ++j)
                    ASSERT_LE(std::abs(int(dst.row(i)[j]) - int(e.at<uint8_t>(int(i), int(j)))), 1)
                        << sw << "x" << sh << " -> " << dw << "x" << dh << " at " << j << "," << i;
        }
        ASSERT_EQ(orvScaleDownNNu8(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride()), 0);
        cv::resize(s, e, cv::Size(int(dw), int(dh)), 0, 0, cv::INTER_NEAREST);
        // Nearest neighbour copies pixels without arithmetic, so whole rows must agree exactly.
        // The destination is reused, and the call just above has overwritten the bilinear picture.
        for (uint32_t i = 0; i < dh; ++i) ASSERT_EQ(std::memcmp(dst.row(i), e.ptr(int(i)), dw), 0) << "NN row " << i;
    }
}
#endif

}  // namespace

// ---- integer-factor down-scaling ----

namespace {

// The ways a block average is rounded in down-scaling. Which one applies depends on size,
// alignment and units, and ruleOf or the kernel test makes that choice.
enum class Rule { Wmu, Trunc, Quarter, Generic };

uint8_t averageBy(Rule rule, uint64_t sum, uint32_t n) {
    // The mantissa and exponent stand for 1 / n as mantissa / 2^(32 + exponent), which is the
    // scale both of the multiplying rules below divide out.
    const orvUMantExp r = approx_uinv_newt(n, 3);
    switch (rule) {
    case Rule::Wmu: {
        // The product is cut in two steps before the final rounding: 16 bits, then exponent + 1,
        // then 15, which again makes 32 + exponent. Bits lost on the way can make the result
        // differ from Generic, so the two are separate rules. A negative exponent skips the middle
        // shift.
        const uint64_t t1 = (uint64_t(r.mantissa) * sum) >> 16;
        const uint64_t t2 = r.exponent >= 0 ? t1 >> (r.exponent + 1) : t1;
        return uint8_t(std::min<uint64_t>(255, (t2 + 16384) >> 15));
    }
    case Rule::Trunc: return uint8_t(sum / n);
    // Fits blocks of 16 pixels only: adding 8 before the shift by 4 rounds a sum of 24 to 2, where
    // truncation would give 1.
    case Rule::Quarter: return uint8_t((sum + 8) >> 4);
    case Rule::Generic: {
        // The product of sum and mantissa is formed in 128 bits, so no sum can overflow it. Half
        // of the divisor is added first, which makes this one rounding with no bits dropped before
        // it.
        const unsigned __int128 v = (static_cast<unsigned __int128>(sum) * r.mantissa +
                                     (static_cast<unsigned __int128>(1) << (31 + r.exponent))) >> (32 + r.exponent);
        return uint8_t(std::min<uint64_t>(255, uint64_t(v)));
    }
    }
    return 0;
}

Out refDownAny(const Plane& s, uint32_t dw, uint32_t dh, Rule rule) {
    // Integer division fixes the block size, and source pixels beyond the whole blocks are
    // ignored. From 100 to 30 the factor is 3, and columns 90 to 99 are never read.
    const uint32_t fx = s.w / dw, fy = s.h / dh;
    Out o(size_t(dw) * dh);
    for (uint32_t i = 0; i < dh; ++i)
        for (uint32_t j = 0; j < dw; ++j) {
            uint64_t sum = 0;
            for (uint32_t y = 0; y < fy; ++y)
                for (uint32_t x = 0; x < fx; ++x) sum += s.px(fx * j + x, fy * i + y);
            o[size_t(i) * dw + j] = averageBy(rule, sum, fx * fy);
        }
    return o;
}

// The rule a call takes: vector rows with units inside the gate; then the
// packed kernels for aligned images; else the plain truncation.
Rule ruleOf(uint32_t sw, uint32_t sh, uint32_t ss, uint32_t dw, uint32_t dh, uint32_t ds, bool units, bool aligned) {
    const uint32_t fx = sw / dw, fy = sh / dh;
    // The gate demands ratios below 64 on both axes and at most 256 source pixels per destination
    // pixel. 48 x 96 to 3 x 3 fails it, since 4608 is more than 256 * 9 = 2304. The 64-bit factors
    // keep the products from wrapping.
    if (units && 64ull * dw > sw && 64ull * dh > sh && uint64_t(sw) * sh <= 256ull * dw * dh) return Rule::Wmu;
    if (!aligned || sw % 4) return Rule::Trunc;
    if (fx == 2 && fy == 2) return Rule::Trunc;
    // Tested after the 2 x 2 case and before the general rule. The 4 x 4 kernel also needs both
    // images packed and an even destination width; otherwise such blocks fall through to Generic.
    if (fx == 4 && fy == 4 && ss == sw && ds == dw && dw % 2 == 0) return Rule::Quarter;
    return Rule::Generic;
}

}  // namespace

HWY_BEFORE_TEST(ScaleDownTargets);
TEST_P(ScaleDownTargets, EveryPathEqualsItsRounding) {
    Rng rng(31);
    const uint32_t sizes[][4] = {{100, 100, 30, 30}, {150, 150, 100, 100}, {100, 100, 40, 40}, {100, 100, 100, 30},
                                 {315, 315, 105, 105}, {64, 64, 16, 16}, {256, 200, 32, 100}, {640, 90, 10, 1},
                                 {333, 161, 1, 2},   {8, 300, 2, 150},   {48, 96, 3, 3},     {1000, 17, 7, 17}};
    for (const auto& z : sizes) {
        for (int packed = 0; packed < 2; ++packed) {
            const uint32_t sw = z[0], sh = z[1], dw = z[2], dh = z[3];
            // With unit 8, strides and offsets are multiples of 8, so unpacked images can also
            // reach the aligned kernels. With unit 1 they are mostly left to the truncating path.
            const uint32_t unit = packed ? 8 : uint32_t(rng.u32() % 2 ? 8 : 1);
            const uint32_t ss = packed ? sw : orvt::randomStride(rng, sw, unit);
            GuardedImage src(sw, sh, ss, packed ? 0 : orvt::randomOffset(rng, unit));
            src.fillRandom(rng);
            const Plane pl{src.data(), sw, sh, src.stride()};
            orvt::forEachPath([&](const orvt::PathConfig& p) {
                const uint32_t ds = packed ? dw : orvt::randomStride(rng, dw, unit);
                GuardedImage dst(dw, dh, ds, packed ? 0 : orvt::randomOffset(rng, unit));
                orvScaleDownu8_v2(src.data(), sw, sh, src.stride(), dst.data(), dw, dh, dst.stride());
                // Alignment is read from the real pointers and strides, not from unit: a packed
                // width of 100 is not a multiple of 8, and a stride drawn with unit 1 may happen
                // to be one.
                const bool aligned = src.stride() % 8 == 0 && dst.stride() % 8 == 0 &&
                                     reinterpret_cast<uintptr_t>(src.data()) % 8 == 0 &&
                                     reinterpret_cast<uintptr_t>(dst.data()) % 8 == 0;
                const Rule rule = ruleOf(sw, sh, src.stride(), dw, dh, dst.stride(), p.units > 0, aligned);
                // The reference is computed inside the path loop because the rule depends on the
                // path's units and on the destination stride drawn for this call.
                ASSERT_TRUE(same(refDownAny(pl, dw, dh, rule), dst, dw, dh))
                    << sw << "x" << sh << " -> " << dw << "x" << dh << " rule " << int(rule) << " path " << p.name;
            });
        }
    }
}


namespace {

TEST_F(Scale, DownScalingValuesAndRefusals) {
    // The block 1, 2, 2, 2: 1 on the plain path, 2 on the vector rows.
    const uint8_t b[4] = {1, 2, 2, 2};
    // The second byte is a sentinel for a 1 x 1 result, and it must still hold 0x71 after both
    // calls.
    uint8_t d[2] = {0, 0x71};
    // Without units the sum 7 is divided with truncation and gives 1. With four units the same
    // call passes the size gate and rounds 1.75 to 2, so the result depends on the platform.
    platform_set_units(0);
    orvScaleDownu8(b, 2, 2, d, 1, 1);
    EXPECT_EQ(d[0], 1);
    platform_set_units(4);
    orvScaleDownu8(b, 2, 2, d, 1, 1);
    EXPECT_EQ(d[0], 2);
    EXPECT_EQ(d[1], 0x71);
    orvt::LogCapture log;
    orvScaleDownu8_v2(b, 2, 2, 0, d, 3, 1, 0);   // wider destination
    orvScaleDownu8_v2(b, 2, 2, 1, d, 1, 1, 0);   // stride below the row
    orvScaleDownu8_v2(nullptr, 2, 2, 0, d, 1, 1, 0);
    orvScaleDownu8_v2(b, 2, 2, 0, d, 1, 0, 0);
    EXPECT_EQ(log.count("Assert failure encountered"), 4u);
    // Still the value of the last accepted call, so the four refused ones wrote nothing.
    EXPECT_EQ(d[0], 2);
}

}  // namespace

namespace {

TEST_F(Scale, DownScalingVectorRowsLog) {
    Rng rng(6);
    // The blocks are 3 x 2 pixels, well inside the gate of ruleOf, so the vector rows are used and
    // their message appears.
    GuardedImage src(90, 40), dst(30, 20);
    src.fillRandom(rng);
    const Plane pl{src.data(), 90, 40, src.stride()};
    orvt::LogCapture log;
    orvScaleDownu8_v2(src.data(), 90, 40, src.stride(), dst.data(), 30, 20, dst.stride());
    EXPECT_TRUE(log.has("orvScaleDownu8 using WMU implementation: width = 90", 2)) << log.dump();
    // With the lock failing, the call reports an error in the log, and the picture is still held
    // to the rounding of the vector rows instead of the plain truncation.
    platform_fail_lock_modes(6);
    orvScaleDownu8_v2(src.data(), 90, 40, src.stride(), dst.data(), 30, 20, dst.stride());
    EXPECT_TRUE(log.has("ERROR - WMU unexpectedly failed to lock. bailing!", 3)) << log.dump();
    EXPECT_TRUE(same(refDownAny(pl, 30, 20, Rule::Wmu), dst, 30, 20));
}

}  // namespace

// ---- the exported kernels by name ----

// Each kernel on its own, over random sizes with fenced outputs and scratch,
// against the rule of the entry path that runs it.
HWY_BEFORE_TEST(ScaleKernelTargets);
TEST_P(ScaleKernelTargets, KernelsEqualTheirRules) {
    Rng rng(71);
    for (int round = 0; round < 20; ++round) {
        const uint32_t dw = uint32_t(rng.range(1, 60)), dh = uint32_t(rng.range(1, 12));
        const uint32_t fx = uint32_t(rng.range(1, 9)), fy = uint32_t(rng.range(1, 9));
        // Whole blocks and a remainder that the blocks leave out.
        const uint32_t sw = fx * dw + uint32_t(rng.range(0, dw - 1)), sh = fy * dh + uint32_t(rng.range(0, dh - 1));
        GuardedImage src(sw, sh, orvt::randomStride(rng, sw), orvt::randomOffset(rng));
        src.fillRandom(rng);
        const Plane pl{src.data(), sw, sh, src.stride()};
        // The factors go up to 9, so n is at most 81. The kernels are given this mantissa and
        // exponent directly, and averageBy derives the same pair for the reference.
        const orvUMantExp r = approx_uinv_newt(fx * fy, 3);
        // Every kernel writes into its own filled image with a new stride and offset, so no kernel
        // can pass on the pixels of the one before.
        auto fresh = [&] {
            GuardedImage d(dw, dh, orvt::randomStride(rng, dw), orvt::randomOffset(rng));
            d.fill(0x35);
            return d;
        };
        const std::string at = std::to_string(sw) + "x" + std::to_string(sh) + " -> " + std::to_string(dw) + "x" +
                               std::to_string(dh);
        // The packed kernels' rounding, at any strides and on packed rows.
        GuardedImage sums(4 * fx * dw, 1);
        GuardedImage g = fresh();
        scale_DownGeneric(src.data(), fx, fy, g.data(), dw, dh, r.mantissa, r.exponent, sums.as<uint32_t>(),
                          src.stride(), g.stride());
        ASSERT_TRUE(same(refDownAny(pl, dw, dh, Rule::Generic), g, dw, dh)) << "scale_DownGeneric " << at;
        ASSERT_TRUE(orvt::intact(sums));
        // This kernel takes no strides, so the whole blocks are first copied into packed rows
        // without the remainder columns, and its destination stride equals the width.
        GuardedImage packed(fx * dw, fy * dh), even(dw, dh, dw);
        for (uint32_t y = 0; y < fy * dh; ++y) std::memcpy(packed.row(y), src.row(y), fx * dw);
        scale_Down8xEven(packed.data(), fx, fy, even.data(), dw, dh, r.mantissa, r.exponent);
        ASSERT_TRUE(same(refDownAny(pl, dw, dh, Rule::Generic), even, dw, dh)) << "scale_Down8xEven " << at;
        // The plain path truncates.
        GuardedImage c = fresh();
        orvScaleDownu8C(src.data(), sw, sh, src.stride(), c.data(), dw, dh, c.stride());
        ASSERT_TRUE(same(refDownAny(pl, dw, dh, Rule::Trunc), c, dw, dh)) << "orvScaleDownu8C " << at;
        // The band routine of the packed-kernel path: the 2 x 2 and packed
        // 4 x 4 blocks take their own kernels.
        GuardedImage a = fresh();
        scale_DownSampleToAny(src.data(), sw, sh, src.stride(), a.data(), dw, dh, a.stride());
        // The same choice as in ruleOf, but without the tests for units and alignment, because the
        // routine is called directly here.
        const Rule rule = fx == 2 && fy == 2                                                             ? Rule::Trunc
                          : fx == 4 && fy == 4 && src.stride() == sw && a.stride() == dw && dw % 2 == 0 ? Rule::Quarter
                                                                                                         : Rule::Generic;
        ASSERT_TRUE(same(refDownAny(pl, dw, dh, rule), a, dw, dh)) << "scale_DownSampleToAny " << at;
        // One vector row at a time (blocks of at most 256 pixels).
        GuardedImage scratch(2 * sw, 1, 0, 2 * uint32_t(rng.range(0, 3)));
        GuardedImage v = fresh();
        // Each call makes one destination row from the fy source rows that start at fy * i. The
        // last argument is the address just behind the final source row.
        for (uint32_t i = 0; i < dh; ++i)
            downu8RowWMU(src.row(fy * i), sw, src.stride(), fy, scratch.data(), 128, v.row(i), dw, r.mantissa,
                         r.exponent, fx, src.row(sh - 1) + sw);
        ASSERT_TRUE(same(refDownAny(pl, dw, dh, Rule::Wmu), v, dw, dh)) << "downu8RowWMU " << at;
        ASSERT_TRUE(orvt::intact(scratch));

        // 3:2 over whole blocks.
        const uint32_t bx = sw / 3, by = sh / 3;
        // Sources narrower or lower than three pixels contain no whole block, and the kernel is
        // skipped for them.
        if (bx && by) {
            GuardedImage d32(2 * bx, 2 * by, orvt::randomStride(rng, 2 * bx), orvt::randomOffset(rng));
            scale_Down3To2_asm(src.data(), src.stride(), bx, by, d32.data(), d32.stride());
            const Plane whole{src.data(), 3 * bx, 3 * by, src.stride()};
            ASSERT_TRUE(same(ref3To2(whole), d32, 2 * bx, 2 * by)) << "scale_Down3To2_asm " << at;
        }
        // Nearest neighbours: one gathered row, one stepped row.
        std::vector<uint32_t> columns(dw);
        // The columns are random and unsorted, so the helper may not assume rising positions,
        // although a scaled row would supply them.
        for (auto& col : columns) col = uint32_t(rng.range(0, sw - 1));
        GuardedImage nn(dw, 1);
        scale_DownNN_helper(src.row(0), nn.data(), dw, columns.data());
        for (uint32_t j = 0; j < dw; ++j) ASSERT_EQ(nn.row(0)[j], src.row(0)[columns[j]]) << "scale_DownNN_helper";
        ASSERT_TRUE(orvt::intact(nn));
        // A view of one row only, so refNearest samples row 0 and can be compared with a kernel
        // that knows nothing of rows. The start at half a step is the same as in the reference.
        const Plane top{src.data(), sw, 1, src.stride()};
        const float step = float(sw) / float(dw);
        rowScaleu8NearestNeighbour(src.row(0), nn.data(), step, 0.5f * step, dw);
        ASSERT_TRUE(same(refNearest(top, dw, 1), nn, dw, 1)) << "rowScaleu8NearestNeighbour " << at;
        // Bilinear rows of a record built as the entry builds its tables, in
        // bands of any order.
        const uint32_t bw = uint32_t(rng.range(1, sw)), bh = uint32_t(rng.range(1, sh));
        // Weights are stored in pairs, the one for the first tap at 2 * j and the one for the
        // second at 2 * j + 1. The formulas have to follow refBL operation by operation, or single
        // weights would differ by one.
        std::vector<uint32_t> x0(bw), wx(2 * bw), y0(bh), wy(2 * bh);
        const float xr = 1.f / (float(bw) / float(sw)), yr = 1.f / (float(bh) / float(sh));
        // Scales a fraction to fixed point and rounds to nearest. With 2048, a fraction of 0.25
        // becomes 512.
        auto weight = [](float f, float bits) { return uint32_t(double(f * bits) + 0.5); };
        for (uint32_t j = 0; j < bw; ++j) {
            const float x = std::clamp(std::fma(xr, float(j) + 0.5f, -0.5f), 0.f, float(sw - 1));
            x0[j] = uint32_t(x);
            wx[2 * j] = weight(1 - (x - float(x0[j])), 2097152.f);
            wx[2 * j + 1] = weight(x - float(x0[j]), 2097152.f);
        }
        for (uint32_t i = 0; i < bh; ++i) {
            const float y = std::clamp(float((i + 0.5) * double(yr) - 0.5), 0.f, float(sh - 1));
            y0[i] = uint32_t(y);
            wy[2 * i] = weight(1 - (y - float(y0[i])), 2048.f);
            wy[2 * i + 1] = weight(y - float(y0[i]), 2048.f);
        }
        GuardedImage bl(bw, bh, orvt::randomStride(rng, bw), orvt::randomOffset(rng));
        // The record carries bare pointers to the images and tables, so all of them must stay
        // alive and unchanged until the last band is done.
        const orvScaleDownBLRecord rec{src.data(), sw, sh, src.stride(), bl.data(), bw, bh, bl.stride(),
                                       x0.data(), wx.data(), y0.data(), wy.data()};
        // Bands of 1 to 5 rows run from the bottom up. Each call must therefore depend only on its
        // own row range, which is what lets bands be given to different workers.
        for (uint32_t i = bh; i > 0;) {  // bottom band first
            const uint32_t n = std::min(i, uint32_t(rng.range(1, 5)));
            scale_downBl(&rec, i - n, i);
            i -= n;
        }
        ASSERT_TRUE(same(refBL(pl, bw, bh), bl, bw, bh)) << "scale_downBl " << sw << "x" << sh << " -> " << bw << "x"
                                                       << bh;
    }
}

// ---- the fixed-point producer ----

namespace {

// The float producer's operations equal the integer form on every weight a
// bilinear axis takes on a grid of 2^-q (w0 + w1 = 1): along a row for
// q <= 7 and every pair of pixels, and between rows for qx + qy <= 4 and
// every pair of row values (beyond that the products and sums are integers
// below 2^16 over a power of two all the same, exact in single precision).
TEST(ScaleFixedPoint, FloatFormIsExactOnTheGrid) {
    // The integer sum is at most 128 * 255 = 32640, far below the 24 bits a float holds exactly.
    // With q = 1 and both weights 1/2, the pixels 3 and 4 give 3.5, and times 2 that is the
    // integer 7.
    for (uint32_t q = 0; q <= 7; ++q)
        for (uint32_t a = 0; a <= (1u << q); ++a) {
            const uint32_t b = (1u << q) - a;
            const float w0 = float(a) / float(1u << q), w1 = float(b) / float(1u << q);
            for (uint32_t p = 0; p < 256; ++p)
                for (uint32_t r = 0; r < 256; ++r) {
                    const float h = std::fma(w0, float(p), w1 * float(r));
                    ASSERT_EQ(h * float(1u << q), float(a * p + b * r)) << q << " " << a << " " << p << " " << r;
                }
        }
    for (uint32_t qx = 0; qx <= 4; ++qx)
        for (uint32_t qy = 0; qx + qy <= 4; ++qy) {
            // The largest row value in integer form: a byte scaled by 2^qx. For qx = 4 that is
            // 4080, and all pairs up to it are tried.
            const uint32_t top = 255u << qx, shift = qx + qy;
            for (uint32_t c = 0; c <= (1u << qy); ++c) {
                const uint32_t d = (1u << qy) - c;
                const float w0 = float(c) / float(1u << qy), w1 = float(d) / float(1u << qy);
                for (uint32_t t = 0; t <= top; ++t)
                    for (uint32_t u = 0; u <= top; ++u) {
                        const float ht = float(t) / float(1u << qx), hb = float(u) / float(1u << qx);
                        const float v = std::fma(w0, ht, w1 * hb);
                        // The shift truncates exactly as toByte does with the float value, so the
                        // two forms must agree on every pair and not just within one.
                        const uint32_t want = std::min<uint32_t>(255, (c * t + d * u) >> shift);
                        if (toByte(v) != want) FAIL() << qx << " " << qy << " " << c << " " << t << " " << u;
                    }
            }
        }
}

// Random rising taps (some groups beyond 16 bytes, some on the border
// columns unless `inside`) with weights of 2^-7 summing to at most 1, or
// any weights in [0, 1) (`grid` false).
struct FixedCase {
    // Positions count from 1: source pixel x has index x + 1, 0 is the column left of the image
    // and srcWidth + 1 the one right of it. This is why bytesColumnsRow subtracts 1.
    std::vector<int32_t> i0, i1;
    std::vector<float> w0, w1;
    std::vector<uint8_t> block;
    // Holds pointers into the four vectors above, so a copy of the whole object would still refer
    // to the original's storage.
    orv::scale::ColTaps cols{};
    orv::scale::FixedTaps f;
    orv::scale::Tap row{0, 1, 0.5f, 0.5f};
    FixedCase(uint32_t width, uint32_t srcWidth, bool inside = false, bool grid = true)
        : i0(width), i1(width), w0(width), w1(width) {
        // Seeded with the width, so the plain and the vector run of a kernel build identical taps.
        // Any other seed would make their outputs incomparable.
        Rng rng(width);
        const int32_t first = inside ? 1 : 0, last = int32_t(srcWidth) + (inside ? 0 : 1);
        int32_t at = first + int32_t(rng.range(0, 2));
        for (uint32_t j = 0; j < width; ++j) {
            // Steps of 0 to 2 keep the positions rising or equal, and the minimum stops them at
            // the last allowed column, where several taps may then gather.
            at = std::min<int32_t>(at + int32_t(rng.range(0, 2)), last);
            i0[j] = at;
            i1[j] = std::min<int32_t>(at + int32_t(rng.range(0, 2)), last);
            // b is drawn from what a leaves of 128, so the two weights never exceed 1 together.
            const uint32_t a = uint32_t(rng.range(0, 128)), b = uint32_t(rng.range(0, 128 - a));
            w0[j] = grid ? float(a) / 128.f : rng.f32(0.f, 1.f);
            w1[j] = grid ? float(b) / 128.f : rng.f32(0.f, 1.f);
        }
        cols = {i0.data(), i1.data(), w0.data(), w1.data()};
        const uint64_t groups = orv::scale::groupTapBytes(width);
        block.resize(groups + orv::scale::fixedTapBytes(width, 1) + 32);
        // Moves the start up to the next multiple of 32, which the extra 32 bytes of the block
        // allow for. An address with remainder 8 moves by 24, and one with remainder 0 stays.
        uint8_t* b = block.data() + (32 - reinterpret_cast<uintptr_t>(block.data()) % 32) % 32;
        orv::scale::groupTaps(cols, width, srcWidth, b);
        const bool ok = orv::scale::fixedTaps(cols, width, &row, 1, 0.f, b + groups, f);
        // Weights on the grid must be accepted and arbitrary ones turned down, so both answers of
        // fixedTaps are checked while the case is built.
        EXPECT_EQ(ok, grid);
    }
};

// Row values below 2^12 and weights summing to at most 16: sums below 2^16.
void fixedBlendRow(const uint8_t* const* s, uint8_t* d, uint32_t width, bool vec) {
    std::vector<uint16_t> t(width), b(width);
    for (uint32_t j = 0; j < width; ++j) {
        uint16_t x, y;
        // The inputs arrive as bytes, and memcpy reads each 16-bit value without assuming that the
        // row is aligned for it.
        std::memcpy(&x, s[0] + 2 * size_t(j), 2);
        std::memcpy(&y, s[1] + 2 * size_t(j), 2);
        // Twelve bits give at most 4095. With weights adding up to 16 and an offset of at most 15
        // the sum reaches 65520 + 15 = 65535, the largest value 16 bits can hold.
        t[j] = x & 0xFFF;
        b[j] = y & 0xFFF;
    }
    // All parameters follow from the width, so both runs use the same ones while the widths sweep
    // through many combinations. Width 20 gives weights 3 and 13, shift 2 and offset 4.
    const uint32_t w0 = width % 17, w1 = 16 - w0, shift = width % 9, offset = width % 16;
    if (vec)
        orv::scale::fixedBlend(t.data(), b.data(), w0, w1, shift, offset, d, width);
    else
        orv::scale::fixedBlendC(t.data(), b.data(), w0, w1, shift, offset, d, 0, width);
}

void fixedColumnsRow(const uint8_t* const* s, uint8_t* d, uint32_t width, bool vec) {
    // The registered input has two bytes per output pixel, and all of them serve as source
    // columns, which gives the rising taps room to spread.
    const uint32_t srcWidth = 2 * width;
    FixedCase c(width, srcWidth);
    uint16_t* out = reinterpret_cast<uint16_t*>(d);
    if (vec)
        orv::scale::fixedColumns(s[0], srcWidth, 7, 250, c.cols, c.f, out, width);
    else
        orv::scale::fixedColumnsC(s[0], srcWidth, 7, 250, c.cols, c.f, out, 0, width);
}

// The float column pass from a row's bytes (taps inside it) against its
// definition.
void bytesColumnsRow(const uint8_t* const* s, uint8_t* d, uint32_t width, bool vec) {
    const uint32_t srcWidth = 2 * width;
    // The taps stay inside the row because the definition below reads s[0] directly and has no
    // border pixels to offer. The weights are arbitrary, as this pass works in float.
    FixedCase c(width, srcWidth, true, false);
    float* out = reinterpret_cast<float*>(d);
    // The vector form may decline by returning false. The definition below then fills the row, so
    // the kernel is compared only where it took the work.
    if (vec && orv::scale::interpolateColumnsFromBytes(s[0], srcWidth, c.cols, out, 0, width)) return;
    for (uint32_t j = 0; j < width; ++j)
        out[j] = std::fma(c.w0[j], float(s[0][c.i0[j] - 1]), c.w1[j] * float(s[0][c.i1[j] - 1]));
}

// Each entry pairs the plain run with the vector run of one kernel on equal inputs. The braces
// give the bytes per pixel of each input row and the number behind them that of the output: 4 for
// float, 2 for 16-bit sums and 1 for finished bytes.
const orvt::KernelRegistrar kKernels({
    {"scale interpolateColumnsFromBytes", {2}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { bytesColumnsRow(s, d, w, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { bytesColumnsRow(s, d, w, true); }, 1, 1, 4},
    {"scale fixedColumns", {2}, 2,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { fixedColumnsRow(s, d, w, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { fixedColumnsRow(s, d, w, true); }, 1, 1, 2},
    {"scale fixedBlend", {2, 2}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t w) { fixedBlendRow(s, d, w, false); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { fixedBlendRow(s, d, w, true); }, 1, 1, 2},
});

}  // namespace
