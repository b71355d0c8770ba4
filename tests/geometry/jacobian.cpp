// SE(2) Jacobian: every path (caller's thread, bands on 1 to 16 workers,
// misaligned buffers, a refused submission) against a pixel-by-pixel
// reference of the definition, bit for bit, over random sizes, strides and
// borders; the documented ramp, wrap and empty cases; sums that a 16-bit jt
// or 32-bit row sums would wrap; odd sizes and bad arguments write nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "geom_support.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using geomt::Guarded;
using orvt::Rng;

struct Images {
    uint32_t w, h, stride;
    std::vector<uint8_t> W, T;
    std::vector<int16_t> DX, DY;
    std::vector<uint16_t> border;
    // Offsets (in elements) of the first pixel: a non-zero offset misaligns.
    uint32_t offU8 = 0, offS16 = 0;
    Images(uint32_t w_, uint32_t h_, uint32_t stride_) : w(w_), h(h_), stride(stride_) {
        W.assign(size_t(stride) * h + 8, 0);
        T = W;
        DX.assign(size_t(stride) * h + 8, 0);
        DY = DX;
        border.assign(2 * size_t(h), 0);
        for (uint32_t y = 0; y < h; ++y) border[2 * y + 1] = uint16_t(w);
    }
    uint8_t& w8(uint32_t x, uint32_t y) { return W[offU8 + size_t(y) * stride + x]; }
    uint8_t& t8(uint32_t x, uint32_t y) { return T[offU8 + size_t(y) * stride + x]; }
    int16_t& dx(uint32_t x, uint32_t y) { return DX[offS16 + size_t(y) * stride + x]; }
    int16_t& dy(uint32_t x, uint32_t y) { return DY[offS16 + size_t(y) * stride + x]; }
};

struct Out {
    float jtj[9], jte[3], err;
    uint32_t n;
    bool operator==(const Out& o) const { return std::memcmp(this, &o, sizeof(Out)) == 0; }
};

Out run(Images& im) {
    Out o;
    std::memset(&o, 0x5A, sizeof(o));
    orvJacobianSE2f32(im.W.data() + im.offU8, im.border.data(), im.T.data() + im.offU8, im.DX.data() + im.offS16,
                      im.DY.data() + im.offS16, im.w, im.h, im.stride, o.jtj, o.jte, &o.err, &o.n);
    return o;
}

// The definition, pixel by pixel: a pixel is used when its 3x3 cross lies
// in the valid ranges and inside the image.
Out reference(Images& im, double* exactJtj = nullptr) {
    int64_t s[10] = {};
    uint32_t n = 0;
    auto valid = [&](int64_t x, uint32_t y) {
        return x >= 0 && x < int64_t(im.w) && x >= im.border[2 * y] && x < im.border[2 * y + 1];
    };
    for (uint32_t y = 1; y + 1 < im.h; ++y)
        for (int64_t x = 0; x < int64_t(im.w); ++x) {
            if (!valid(x - 1, y) || !valid(x, y) || !valid(x + 1, y) || !valid(x, y - 1) || !valid(x, y + 1)) continue;
            const int64_t e = int64_t(im.w8(uint32_t(x), y)) - im.t8(uint32_t(x), y);
            const int64_t gx = int16_t(uint16_t(im.dx(uint32_t(x), y) + im.w8(uint32_t(x + 1), y) - im.w8(uint32_t(x - 1), y)));
            const int64_t gy = int16_t(uint16_t(im.dy(uint32_t(x), y) + im.w8(uint32_t(x), y + 1) - im.w8(uint32_t(x), y - 1)));
            const int64_t jt = (x - int64_t(im.w / 2)) * gy - (int64_t(y) - int64_t(im.h / 2)) * gx;
            const int64_t v[10] = {gx * gx, gx * gy, gx * jt, gy * gy, gy * jt, jt * jt, e * gx, e * gy, e * jt, e < 0 ? -e : e};
            for (int i = 0; i < 10; ++i) s[i] += v[i];
            ++n;
        }
    const float k = 1.5378700e-5f;
    Out o;
    const float m[9] = {float(s[0]), float(s[1]), float(s[2]), 0, float(s[3]), float(s[4]), 0, 0, float(s[5])};
    for (int i = 0; i < 9; ++i) o.jtj[i] = k * m[i];
    for (int i = 0; i < 3; ++i) o.jte[i] = k * float(s[6 + i]);
    o.err = 0.003921569f * float(s[9]);
    o.n = n;
    if (exactJtj)
        for (int i = 0; i < 6; ++i) exactJtj[i] = double(s[i]);
    return o;
}

void randomise(Images& im, Rng& rng, bool wideBorders) {
    for (auto& v : im.W) v = uint8_t(rng.u32());
    for (auto& v : im.T) v = uint8_t(rng.u32());
    for (auto& v : im.DX) v = int16_t(rng.range(-2000, 2000));
    for (auto& v : im.DY) v = int16_t(rng.range(-2000, 2000));
    for (uint32_t y = 0; y < im.h; ++y) {
        uint32_t l = uint32_t(rng.range(0, im.w / 3)), r = uint32_t(rng.range(im.w / 2, im.w));
        if (wideBorders && rng.range(0, 3) == 0) r = uint32_t(im.w + rng.range(0, 50));  // past the width
        if (rng.range(0, 9) == 0) l = r;                                                   // an empty row
        im.border[2 * y] = uint16_t(l), im.border[2 * y + 1] = uint16_t(r);
    }
}

TEST(JacobianSE2, EveryPathEqualsDefinition) {
    Rng rng(100);
    static const uint32_t heights[] = {2, 4, 8, 10, 12, 18, 20, 34, 40, 64};
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (int it = 0; it < 12; ++it) {
                const uint32_t w = 2 * uint32_t(rng.range(1, 120)), h = heights[rng.range(0, 9)];
                const uint32_t stride = w + 2 * uint32_t(rng.range(0, 8));
                Images im(w, h, stride);
                im.offU8 = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 3));
                im.offS16 = rng.range(0, 1) ? 0 : 1;
                randomise(im, rng, true);
                const Out want = reference(im), got = run(im);
                EXPECT_TRUE(got == want) << path.name << " " << w << "x" << h << " stride " << stride << " n "
                                         << got.n << " want " << want.n;
            }
        },
        {orvt::k4Workers, orvt::k1Worker, orvt::k2Workers, orvt::k7Workers, orvt::k16Workers});
    // A refused submission: the coordinator computes the band itself.
    Images im(64, 40, 64);
    randomise(im, rng, false);
    const Out want = reference(im);
    platform_refuse_submit(2);
    EXPECT_TRUE(run(im) == want);
}

// The pixel rows' vector kernel on every CPU target, wide rows (many whole
// vectors and every tail length), against the definition.
TEST(JacobianSE2, EveryTargetEqualsDefinition) {
    Rng rng(104);
    std::vector<Images> cases;
    for (int it = 0; it < 12; ++it) {
        const uint32_t w = 2 * uint32_t(rng.range(1, 200)), h = 2 * uint32_t(rng.range(1, 12));
        cases.emplace_back(w, h, w + uint32_t(rng.range(0, 5)));
        randomise(cases.back(), rng, true);
        for (auto& v : cases.back().DX) v = int16_t(rng.u32());  // the whole 16-bit range: wraps
    }
    orvt::forEachTarget([&](const char* target) {
        for (Images& im : cases) EXPECT_TRUE(run(im) == reference(im)) << target << " " << im.w << "x" << im.h;
    });
}

// W = T = x, targetDX = 2: gx = 4, gy = 0, jt = -4 yc.
TEST(JacobianSE2, HorizontalRamp) {
    Images im(20, 12, 24);
    for (uint32_t y = 0; y < 12; ++y)
        for (uint32_t x = 0; x < 20; ++x) im.w8(x, y) = im.t8(x, y) = uint8_t(x), im.dx(x, y) = 2;
    const Out o = run(im);
    int64_t n = 0, syc = 0, syc2 = 0;
    for (int64_t y = 1; y <= 10; ++y)
        for (int64_t x = 1; x <= 18; ++x) ++n, syc += y - 6, syc2 += (y - 6) * (y - 6);
    ASSERT_EQ(o.n, uint32_t(n));
    const float k = 1.5378700e-5f;
    EXPECT_EQ(o.jtj[0], k * float(16 * n));
    EXPECT_EQ(o.jtj[1], 0.f);
    EXPECT_EQ(o.jtj[2], k * float(-16 * syc));
    EXPECT_EQ(o.jtj[4], 0.f);
    EXPECT_EQ(o.jtj[8], k * float(16 * syc2));
    for (float v : o.jte) EXPECT_EQ(v, 0.f);
    EXPECT_EQ(o.err, 0.f);
}

// targetDX = 32767 and a positive warped difference: gx wraps negative.
// And a jt beyond 16 bits over a wide image: exact, not wrapped.
TEST(JacobianSE2, WrapOfGradientsNotOfJacobian) {
    Images im(8, 4, 8);
    for (uint32_t x = 0; x < 8; ++x) im.w8(x, 1) = uint8_t(10 * x), im.w8(x, 0) = im.w8(x, 2) = 0;
    for (uint32_t x = 0; x < 8; ++x) im.dx(x, 1) = 32767;
    const Out o = run(im);
    EXPECT_EQ(o.n, 12u);  // centre rows 1 and 2, columns 1 .. 6
    EXPECT_LT(o.jte[0], 0.f);  // e = 10x > 0 and gx = 32767 + 20 wrapped negative
    EXPECT_TRUE(o == reference(im));

    Images wide(2048, 12, 2048);
    Rng rng(101);
    randomise(wide, rng, false);
    for (auto& v : wide.DY) v = 20000;
    double exact[6];
    const Out want = reference(wide, exact), got = run(wide);
    EXPECT_TRUE(got == want);
    // jt reaches about 1024 * 20000: far beyond 16 bits; its square's sum
    // beyond 32.
    EXPECT_GT(exact[5], 1e15);
    EXPECT_NEAR(got.jtj[8], exact[5] * 1.5378700e-5, exact[5] * 1.5378700e-5 * 1e-6);
}

TEST(JacobianSE2, EmptyOddAndBadArguments) {
    Rng rng(102);
    Images im(16, 12, 16);
    randomise(im, rng, false);
    for (uint32_t y = 0; y < 12; ++y) im.border[2 * y] = im.border[2 * y + 1] = 5;  // L = R: nothing valid
    Out o = run(im);
    EXPECT_EQ(o.n, 0u);
    for (float v : o.jtj) EXPECT_EQ(v, 0.f);
    EXPECT_EQ(o.err, 0.f);
    Images two(16, 2, 16);
    randomise(two, rng, false);
    EXPECT_EQ(run(two).n, 0u);

    Guarded<float> jtj(9), jte(3), err(1);
    Guarded<uint32_t> n(1, 77u);
    for (auto [w, h] : {std::pair{15u, 12u}, std::pair{16u, 11u}})
        orvJacobianSE2f32(im.W.data(), im.border.data(), im.T.data(), im.DX.data(), im.DY.data(), w, h, 16,
                          jtj.data(), jte.data(), err.data(), n.data());
    EXPECT_TRUE(jtj.untouched() && jte.untouched() && err.untouched() && n.untouched());
    orvt::LogCapture log;
    for (int f = 0; f < 9; ++f) {
        const void* p[9] = {im.W.data(), im.border.data(), im.T.data(), im.DX.data(), im.DY.data(),
                            jtj.data(), jte.data(), err.data(), n.data()};
        p[f] = nullptr;
        orvJacobianSE2f32((const uint8_t*)p[0], (const uint16_t*)p[1], (const uint8_t*)p[2], (const int16_t*)p[3],
                          (const int16_t*)p[4], 16, 12, 16, (float*)p[5], (float*)p[6], (float*)p[7], (uint32_t*)p[8]);
    }
    EXPECT_EQ(log.count("in: orvJacobianSE2f32", 2), 9u);
    EXPECT_TRUE(jtj.untouched() && jte.untouched() && err.untouched() && n.untouched());
}

// The band kernel over a whole image equals the entry on its caller's thread.
TEST(JacobianSE2, KernelMatchesEntry) {
    Rng rng(103);
    Images im(40, 8, 48);
    randomise(im, rng, false);
    int64_t jtj[6], jte[3], err;
    uint32_t count = 0;
    JacobianSE2f32Z(im.W.data(), im.border.data(), im.T.data(), im.DX.data(), im.DY.data(), 40, 8, 48, jtj, jte,
                    &count, 8, &err, 1);
    double exact[6];
    const Out want = reference(im, exact);
    EXPECT_EQ(count, want.n);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(double(jtj[i]), exact[i]);
}

}  // namespace
