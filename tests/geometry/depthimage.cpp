// Depth images: the disparity correction and the point cloud on every path
// (caller's thread below 40 rows, 40-row chunks on 1 to 16 workers, every
// Highway target) against a pixel-by-pixel reference of the definition, bit
// for bit, over random sizes, strides and offsets with guarded planes; the
// bit-level exponential's values; the registration's exact cases, its
// z-buffer, its refusals; the argument checks.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

constexpr float kInvalid = -10000.0f;

float bitsToFloat(uint32_t b) {
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// e^z by the bit pattern, as documented: y = z log2 e, at least -126 (NaN:
// -126); the count (y + 126.942696) 2^23 truncated is the result's bit
// pattern, counts from that of +infinity on giving +infinity.
float fastExpDefinition(float z) {
    float y = z * 1.442695f;
    if (!(y >= -126.0f)) y = -126.0f;
    const double t = double((y + 126.942696f) * 8388608.0f);
    if (t >= 2139095040.0) return INFINITY;
    return bitsToFloat(uint32_t(t));
}

struct Disparity {
    float a[2], c[2];
    int convert;
};

float disparityDefinition(const Disparity& p, float d, float D, uint8_t m) {
    if (!m) return 0.0f;
    float v = d + D * fastExpDefinition(p.a[0] - p.a[1] * d);
    if (p.convert) v = 1.0f / (p.c[0] * v + p.c[1]);
    return v;
}

bool sameFloat(float a, float b) { return std::memcmp(&a, &b, 4) == 0 || (std::isnan(a) && std::isnan(b)); }

// Float rows equal (any NaN matching any NaN); names the first difference.
::testing::AssertionResult sameFloatRows(const GuardedImage& want, const GuardedImage& got) {
    for (uint32_t y = 0; y < want.height(); ++y)
        for (uint32_t x = 0; x < want.rowBytes() / 4; ++x) {
            const float a = want.row<float>(y)[x], b = got.row<float>(y)[x];
            if (!sameFloat(a, b))
                return ::testing::AssertionFailure() << "(" << x << ", " << y << "): want " << a << " got " << b;
        }
    return ::testing::AssertionSuccess();
}

// Disparities of a depth sensor, with some values that matter.
void fillDisparity(GuardedImage& img, Rng& rng, uint32_t w, float lo, float hi) {
    static const float kSpecial[] = {0.0f, -0.0f, NAN, INFINITY, -INFINITY, 1e30f, -5.0f};
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x < w; ++x)
            img.row<float>(y)[x] = rng.range(0, 20) == 0 ? kSpecial[rng.range(0, 6)] : rng.f32(lo, hi);
}

const std::vector<uint32_t> kHeights = {1, 2, 39, 40, 41, 79, 80, 100, 121};

TEST(DepthDisparity, EveryPathEqualsDefinition) {
    Rng rng(11);
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath(
            [&](const orvt::PathConfig& path) {
                for (int it = 0; it < 6; ++it) {
                    const orvt::Geometry g = orvt::randomGeometry(rng, {{4, 4}, {1, 1}, {4, 4}, {4, 4}}, kHeights, 2);
                    GuardedImage src = orvt::planeOf(g, 0, 4), mask = orvt::planeOf(g, 1, 1);
                    GuardedImage dist = orvt::planeOf(g, 2, 4), dst = orvt::planeOf(g, 3, 4);
                    GuardedImage want(g.w * 4, g.h);
                    fillDisparity(src, rng, g.w, 0.f, 1000.f);
                    fillDisparity(dist, rng, g.w, -3.f, 3.f);
                    mask.fillRandom(rng);
                    for (uint32_t y = 0; y < g.h; ++y)
                        for (uint32_t x = 0; x < g.w; ++x)
                            if (rng.range(0, 3) == 0) mask.row(y)[x] = 0;
                    const Disparity p{{rng.f32(-1, 1), rng.f32(0, 0.01f)}, {rng.f32(-0.003f, 0), rng.f32(1, 3)},
                                      int(rng.range(0, 2)) * (rng.range(0, 1) ? 1 : -7)};
                    for (uint32_t y = 0; y < g.h; ++y)
                        for (uint32_t x = 0; x < g.w; ++x)
                            want.row<float>(y)[x] = disparityDefinition(p, src.row<float>(y)[x],
                                                                         dist.row<float>(y)[x], mask.row(y)[x]);
                    ASSERT_EQ(orvUndistortDisparityConvertDepthf32(src.as<float>(), g.w, g.h, src.stride(),
                                                                   mask.data(), mask.stride(), dist.as<float>(),
                                                                   dist.stride(), p.convert, p.a, p.c,
                                                                   dst.as<float>(), dst.stride()),
                              0);
                    ASSERT_TRUE(sameFloatRows(want, dst)) << target << " " << path.name << " " << g.w << "x" << g.h
                                                          << " convert " << p.convert;
                    ASSERT_TRUE(orvt::intact(dst)) << path.name;
                }
            },
            {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
    });
}

// A refused submission: the chunks nobody took are computed all the same.
TEST(DepthDisparity, RefusedSubmission) {
    const uint32_t w = 70, h = 200;
    std::vector<float> src(w * h), dist(w * h, 0.5f), a(w * h), b(w * h);
    std::vector<uint8_t> mask(w * h, 1);
    for (size_t i = 0; i < src.size(); ++i) src[i] = float(i % 997);
    const float id[2] = {0.5f, 0.01f}, dp[2] = {0.001f, 0.5f};
    orvUndistortDisparityConvertDepthf32C(src.data(), w, h, 4 * w, mask.data(), w, dist.data(), 4 * w, 1, id, dp,
                                          a.data(), 4 * w);
    platform_set_workers(4);
    platform_refuse_submit(2);
    orvUndistortDisparityConvertDepthf32(src.data(), w, h, 0, mask.data(), 0, dist.data(), 0, 1, id, dp, b.data(), 0);
    EXPECT_EQ(orvt::counts().refused, 1u);
    EXPECT_EQ(a, b);
}

// The exponential's documented values: e^0 comes out as 0.9713478; large
// exponents saturate to +infinity (never a NaN or a negative value), small
// ones and NaN to the bits of y = -126.
TEST(DepthDisparity, FastExponentialValues) {
    const uint8_t m[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float d[8] = {0, 0, 0, 0, 0, 0, 0, 0}, one[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const float zs[] = {0.0f, 1.0f, -1.0f, 88.0f, 89.0f, 200.0f, 1e30f, -1000.0f, NAN};
    for (float z : zs) {
        const float a[2] = {z, 0.0f}, c[2] = {1, 1};
        float out[8];
        ASSERT_EQ(orvUndistortDisparityConvertDepthf32(d, 8, 1, 0, m, 0, one, 0, 0, a, c, out, 0), 0);
        EXPECT_TRUE(sameFloat(out[0], fastExpDefinition(z))) << z << ": " << out[0];
        EXPECT_FALSE(std::isnan(out[0]) || out[0] < 0) << z;
    }
    EXPECT_FLOAT_EQ(fastExpDefinition(0.0f), 0.9713478f);
    EXPECT_EQ(fastExpDefinition(200.0f), INFINITY);
}

// Masked pixels are 0 in both passes; no distortion and no conversion copy
// the source; zero strides equal the packed ones; 39 and 40 rows agree.
TEST(DepthDisparity, MaskCopyDefaultsAndThreshold) {
    Rng rng(12);
    for (const uint32_t h : {39u, 40u, 100u}) {
        const uint32_t w = 37;
        std::vector<float> src(w * h), zero(w * h, 0.0f), a(w * h), b(w * h);
        std::vector<uint8_t> mask(w * h);
        for (auto& v : src) v = rng.f32(1, 500);
        for (auto& v : mask) v = uint8_t(rng.range(0, 2));
        const float id[2] = {0.5f, 0.01f}, dp[2] = {0.001f, 0.5f};
        orvUndistortDisparityConvertDepthf32(src.data(), w, h, 0, mask.data(), 0, zero.data(), 0, 0, id, dp, a.data(),
                                             0);
        for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], mask[i] ? src[i] : 0.0f) << i;
        platform_reset();
        platform_set_workers(4);
        orvUndistortDisparityConvertDepthf32(src.data(), w, h, 4 * w, mask.data(), w, zero.data(), 4 * w, 1, id, dp,
                                             b.data(), 4 * w);
        EXPECT_EQ(orvt::counts().submits, h < 40 ? 0u : 4u) << h;  // 39 rows on the caller's thread
        orvUndistortDisparityConvertDepthf32C(src.data(), w, h, 4 * w, mask.data(), w, zero.data(), 4 * w, 1, id, dp,
                                              a.data(), 4 * w);
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_TRUE(sameFloat(a[i], b[i])) << h << " " << i;
            if (!mask[i]) {
                ASSERT_EQ(b[i], 0.0f);
            }
        }
    }
}

// Every failed check answers 3 and writes nothing, depthParam included when
// no conversion is asked for.
TEST(DepthDisparity, BadArguments) {
    const uint32_t w = 8, h = 4;
    std::vector<float> src(w * h, 1.0f), dist(w * h, 0.0f), dst(w * h, kInvalid);
    std::vector<uint8_t> mask(w * h, 1);
    const float id[2] = {0, 0}, dp[2] = {1, 1};
    struct Case {
        const float* s;
        uint32_t w, h, ss;
        const uint8_t* m;
        uint32_t ms;
        const float* d;
        uint32_t ds;
        const float *id, *dp;
        float* o;
        uint32_t os;
    };
    const Case cases[] = {
        {nullptr, w, h, 0, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), 0, h, 0, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), w, 0, 0, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), w, h, 0, nullptr, 0, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), w, h, 4 * w - 4, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), 0, nullptr, 0, id, dp, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), w - 1, dist.data(), 0, id, dp, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), 0, dist.data(), 4 * w - 1, id, dp, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), 0, dist.data(), 0, nullptr, dp, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), 0, dist.data(), 0, id, nullptr, dst.data(), 0},
        {src.data(), w, h, 0, mask.data(), 0, dist.data(), 0, id, dp, nullptr, 0},
        {src.data(), w, h, 0, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 4 * w - 4},
        // A width whose packed row has no 32-bit size, against a 32-bit stride.
        {src.data(), 0x40000001u, h, 0xFFFFFFF0u, mask.data(), 0, dist.data(), 0, id, dp, dst.data(), 0},
        // ... and a zero stride for it (its packed row has no 32-bit stride).
        {src.data(), 0x40000001u, h, 0, mask.data(), 0xFFFFFFF0u, dist.data(), 0xFFFFFFF0u, id, dp, dst.data(),
         0xFFFFFFF0u},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case& c = cases[i];
        orvt::LogCapture log;
        EXPECT_EQ(orvUndistortDisparityConvertDepthf32(c.s, c.w, c.h, c.ss, c.m, c.ms, c.d, c.ds, 0, c.id, c.dp, c.o,
                                                       c.os),
                  3)
            << i;
        EXPECT_TRUE(log.has("orvUndistortDisparityConvertDepthf32", 2)) << i;
        for (float v : dst) ASSERT_EQ(v, kInvalid) << i;
    }
}

// ---- point cloud ----

TEST(DepthPointCloud, EveryPathEqualsDefinition) {
    Rng rng(13);
    orvt::forEachTarget([&](const char* target) {
        orvt::forEachPath(
            [&](const orvt::PathConfig& path) {
                for (int it = 0; it < 6; ++it) {
                    const orvt::Geometry g = orvt::randomGeometry(rng, {{4, 4}, {12, 4}}, kHeights, 2);
                    GuardedImage src = orvt::planeOf(g, 0, 4), dst = orvt::planeOf(g, 1, 12);
                    GuardedImage want(g.w * 12, g.h);
                    fillDisparity(src, rng, g.w, -0.5f, 8.f);
                    float K[9];
                    for (float& k : K) k = rng.f32(-0.01f, 0.01f);
                    K[8] = 1.0f;
                    for (uint32_t y = 0; y < g.h; ++y)
                        for (uint32_t x = 0; x < g.w; ++x) {
                            const float d = src.row<float>(y)[x];
                            float* o = want.row<float>(y) + 3 * x;
                            for (int i = 0; i < 3; ++i)
                                o[i] = d <= 0 ? kInvalid : d * (K[3 * i] * float(x) + K[3 * i + 1] * float(y) + K[3 * i + 2]);
                        }
                    ASSERT_EQ(orvConvertDepthImageToPointCloudf32(src.as<float>(), g.w, g.h, src.stride(), K,
                                                                  dst.as<float>(), dst.stride()),
                              0);
                    ASSERT_TRUE(sameFloatRows(want, dst)) << target << " " << path.name << " " << g.w << "x" << g.h;
                    ASSERT_TRUE(orvt::intact(dst)) << path.name;
                }
            },
            {orvt::k1Worker, orvt::k2Workers, orvt::k4Workers, orvt::k7Workers, orvt::k16Workers});
    });
}

TEST(DepthPointCloud, IdentityMarkerAndChecks) {
    const uint32_t w = 50, h = 45;
    std::vector<float> src(w * h, 1.0f), dst(3 * w * h);
    src[7] = 0.0f, src[w + 3] = -2.0f;
    const float I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    ASSERT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, h, 0, I, dst.data(), 0), 0);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float* o = &dst[3 * (y * w + x)];
            if (src[y * w + x] <= 0) {
                EXPECT_TRUE(o[0] == kInvalid && o[1] == kInvalid && o[2] == kInvalid) << x << "," << y;
            } else {
                EXPECT_TRUE(o[0] == float(x) && o[1] == float(y) && o[2] == 1.0f) << x << "," << y;
            }
        }
    std::vector<float> untouched(3 * w * h, 5.0f);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(nullptr, w, h, 0, I, untouched.data(), 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), 0, h, 0, I, untouched.data(), 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, 0, 0, I, untouched.data(), 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, h, 0, I, untouched.data(), 12 * w - 4), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, h, 0, I, nullptr, 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, h, 0, nullptr, untouched.data(), 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), w, h, 4 * w - 4, I, untouched.data(), 0), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), 0x15555556u, h, 0, I, untouched.data(), 0xFFFFFFF0u), 3);
    EXPECT_EQ(orvConvertDepthImageToPointCloudf32(src.data(), 0x15555556u, h, 0xFFFFFFF0u, I, untouched.data(), 0), 3);
    for (float v : untouched) ASSERT_EQ(v, 5.0f);
}

// ---- registration ----

struct Scene {
    float Kdinv[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float Kc[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float T[3] = {0, 0, 0};
    int run(const std::vector<float>& src, uint32_t w, uint32_t h, std::vector<float>& dst, uint32_t ss = 0,
            uint32_t ds = 0) const {
        return orvRegisterDepthImagef32(src.data(), w, h, ss, Kdinv, Kc, R, T, dst.data(), ds);
    }
};

// Identity cameras and power-of-two depths: every pixel lands on itself.
TEST(DepthRegistration, IdentityMapsOntoItself) {
    Rng rng(14);
    const uint32_t w = 33, h = 21;
    std::vector<float> src(w * h), dst(w * h, 7.0f);
    for (auto& v : src) v = rng.range(0, 4) == 0 ? -float(rng.range(0, 3)) : std::ldexp(1.0f, int(rng.range(-4, 6)));
    ASSERT_EQ(Scene().run(src, w, h, dst), 0);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(dst[i], src[i] > 0 ? src[i] : kInvalid) << i;
}

// Pixels that share a colour pixel: the first keeps its depth, a later one
// only when nearer than every earlier one (the z-buffer), whatever the
// output buffer held before; pixels behind the colour camera or outside its
// image get the marker.
TEST(DepthRegistration, NearerPixelWins) {
    Scene s;
    s.Kc[0] = 0.25f;  // u = x / 4: columns 0..3 share colour column 0, 4..7 column 1
    const uint32_t w = 8, h = 2;
    // Row 0: depths 4, 2, 3, 1 into cell (0, 0): 4 kept, 2 nearer, 3 not, 1 nearer.
    // Row 0, columns 4..7: 5, 5, 6, 0: 5 kept, 5 not nearer, 6 not, 0 no depth.
    // Row 1: cells (0, 1) and (1, 1), all depths equal: the first of each keeps.
    std::vector<float> src = {4, 2, 3, 1, 5, 5, 6, 0, 8, 8, 8, 8, 8, 8, 8, 8};
    for (const float stale : {-1e30f, 1e30f, kInvalid}) {
        std::vector<float> dst(w * h, stale);
        ASSERT_EQ(s.run(src, w, h, dst), 0);
        const std::vector<float> want = {4, 2, kInvalid, 1, 5, kInvalid, kInvalid, kInvalid,
                                         8, kInvalid, kInvalid, kInvalid, 8, kInvalid, kInvalid, kInvalid};
        EXPECT_EQ(dst, want) << stale;
    }
    // Behind the colour camera (T pushes z below 0) and outside its image.
    Scene back;
    back.T[2] = -4.0f;
    std::vector<float> d2 = {2, 3, 4, 1}, o2(4);
    ASSERT_EQ(back.run(d2, 2, 2, o2), 0);
    EXPECT_EQ(o2, (std::vector<float>{kInvalid, kInvalid, kInvalid, kInvalid}));
    Scene shifted;
    shifted.T[0] = 1.0f;  // u = x + 1/d: column 1 of a 2-wide image moves out at d = 1
    std::vector<float> d3 = {1, 1, 2, 4}, o3(4);
    ASSERT_EQ(shifted.run(d3, 2, 2, o3), 0);
    EXPECT_EQ(o3, (std::vector<float>{1, kInvalid, 2, 4}));
    // Columns truncate toward zero: u = -0.5 is column 0, u = -1 outside.
    shifted.T[0] = -1.0f;
    std::vector<float> d4 = {2, 0.5f}, o4(2);
    ASSERT_EQ(shifted.run(d4, 2, 1, o4), 0);
    EXPECT_EQ(o4, (std::vector<float>{2, kInvalid}));
}

// Random scenes (a colour camera beside the depth camera, turned and
// shifted, so that pixels meet, leave the image and fall behind it; depths
// with holes, NaN and infinities): the entry's row kernels on every target
// equal the reference form bit for bit, at random strides, with guards.
TEST(DepthRegistration, KernelsEqualReferenceOnEveryTarget) {
    Rng rng(15);
    orvt::forEachTarget([&](const char* target) {
        for (int it = 0; it < 40; ++it) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{4, 4}, {4, 4}}, {1, 2, 7, 40, 61}, 2);
            GuardedImage src = orvt::planeOf(g, 0, 4), want = orvt::planeOf(g, 1, 4), got = orvt::planeOf(g, 1, 4);
            fillDisparity(src, rng, g.w, -0.5f, 6.f);
            Scene s;
            const float f = rng.f32(0.5f, 2.0f) * float(g.w);
            const float Kd[9] = {1 / f, 0, -0.5f * float(g.w) / f, 0, 1 / f, -0.5f * float(g.h) / f, 0, 0, 1};
            const float Kc[9] = {f * rng.f32(0.8f, 1.2f), 0, 0.5f * float(g.w), 0, f, 0.5f * float(g.h), 0, 0, 1};
            const float a = rng.f32(-0.3f, 0.3f), c = std::cos(a), sn = std::sin(a);
            const float R[9] = {c, 0, sn, 0, 1, 0, -sn, 0, c};
            const float T[3] = {rng.f32(-0.5f, 0.5f), rng.f32(-0.2f, 0.2f), rng.f32(-1.f, 0.5f)};
            std::memcpy(s.Kdinv, Kd, sizeof Kd), std::memcpy(s.Kc, Kc, sizeof Kc), std::memcpy(s.R, R, sizeof R);
            std::memcpy(s.T, T, sizeof T);
            ASSERT_EQ(orvRegisterDepthImagef32C(src.as<float>(), g.w, g.h, src.stride(), s.Kdinv, s.Kc, s.R, s.T,
                                                want.as<float>(), want.stride()),
                      0);
            ASSERT_EQ(orvRegisterDepthImagef32(src.as<float>(), g.w, g.h, src.stride(), s.Kdinv, s.Kc, s.R, s.T,
                                               got.as<float>(), got.stride()),
                      0);
            ASSERT_TRUE(sameFloatRows(want, got)) << target << " " << g.w << "x" << g.h;
            ASSERT_TRUE(orvt::intact(got)) << target;
        }
    });
}

// A stride below the row is refused after the assertion text; null pointers
// are refused; a refused grid answers 5; nothing is written in each case;
// zero sizes write nothing.
TEST(DepthRegistration, Refusals) {
    const uint32_t w = 6, h = 4;
    std::vector<float> src(w * h + 8, 1.0f), dst(w * h + 8, 3.0f);
    Scene s;
    {
        orvt::LogCapture log;
        EXPECT_EQ(s.run(src, w, h, dst, 0, 4 * w - 4), 3);
        EXPECT_TRUE(log.has("(srcStride>=srcWidth*sizeof(float32_t)) && (dstStride>=srcWidth*sizeof(float32_t))", 2))
            << log.dump();
        EXPECT_EQ(s.run(src, w, h, dst, 4 * w - 4, 0), 3);
        EXPECT_EQ(s.run(src, 0x40000001u, 1, dst, 0xFFFFFFF0u, 0xFFFFFFF0u), 3);
    }
    EXPECT_EQ(orvRegisterDepthImagef32(nullptr, w, h, 0, s.Kdinv, s.Kc, s.R, s.T, dst.data(), 0), 3);
    EXPECT_EQ(orvRegisterDepthImagef32(src.data(), w, h, 0, s.Kdinv, nullptr, s.R, s.T, dst.data(), 0), 3);
    EXPECT_EQ(orvRegisterDepthImagef32(src.data(), w, h, 0, s.Kdinv, s.Kc, s.R, s.T, nullptr, 0), 3);
    EXPECT_EQ(s.run(src, 0, h, dst), 0);
    EXPECT_EQ(s.run(src, w, 0, dst), 0);
    platform_heap_refuse_all(1);
    EXPECT_EQ(s.run(src, w, h, dst), 5);
    platform_heap_refuse_all(0);
    // A grid of more cells than the allocator can describe.
    EXPECT_EQ(orvRegisterDepthImagef32C(src.data(), 0x10000u, 0x10000u, 0x40000u, s.Kdinv, s.Kc, s.R, s.T, dst.data(),
                                        0x40000u),
              5);
    for (float v : dst) ASSERT_EQ(v, 3.0f);
}

}  // namespace
