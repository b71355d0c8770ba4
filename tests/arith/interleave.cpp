// Two-channel interleave and deinterleave: every path against the C forms,
// the kernels alone, lock failures, overlapping rows, the gates and the
// shared row routines.
#include <string>
#include <utility>
#include <vector>

#include "arith/interleave/interleave.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The shared random geometry (images 0 and 1 the planes, 2 the interleaved
// image) over heights with 0, and the gates' own cases: width 0, widths
// around multiples of 64 (the drivers' 64-pixel gate), widths of multiples
// of 256 at strides of multiples of 256 (the deinterleave's vector gate);
// strides passed as 0 (packed) one time in five.
orvt::Geometry randomGeometry(Rng& rng) {
    static const std::vector<uint32_t> heights = {0, 1, 2, 3, 7, 20, 33, 64, 101};
    static const uint32_t pixelBytes[3] = {1, 1, 2};
    orvt::Geometry g = orvt::randomGeometry(rng, {{1, 1}, {1, 1}, {2, 1}}, heights, 6);
    switch (rng.range(0, 4)) {
    case 0: g.w = 0; break;
    case 1: g.w = 64 * uint32_t(rng.range(1, 6)) + uint32_t(rng.range(-1, 1)); break;
    case 2:
        g.w = 256 * uint32_t(rng.range(1, 3));
        for (size_t i = 0; i < 3; ++i) g.stride[i] = g.w * pixelBytes[i] + 256 * uint32_t(rng.range(0, 1));
        break;
    default: break;
    }
    for (size_t i = 0; i < 3; ++i) {
        if (g.stride[i] < g.w * pixelBytes[i]) g.stride[i] = orvt::randomStride(rng, g.w * pixelBytes[i]);
        if (rng.range(0, 4) == 0) g.stride[i] = 0;
    }
    return g;
}

uint32_t effective(uint32_t stride, uint32_t row) { return stride ? stride : row ? row : 1; }

::testing::Message describe(const orvt::Geometry& g) {
    return ::testing::Message() << "w=" << g.w << " h=" << g.h << " strides " << g.stride[0] << "/" << g.stride[1]
                                << "/" << g.stride[2] << " offsets " << g.offset[0] << "/" << g.offset[1] << "/"
                                << g.offset[2];
}

// ---- the kernel harness ----

// The C forms' rows: two planes of n bytes and the interleaved row of n
// pairs; a deinterleaved row is written as its two planes one after the
// other (plane 0 in the first n bytes).
void interleaveRef(const uint8_t* const* s, uint8_t* d, uint32_t n) { orvInterleaveu8C(s[0], s[1], n, 1, n, n, d, 2 * n); }
void deinterleaveRef(const uint8_t* const* s, uint8_t* d, uint32_t n) {
    orvDeinterleaveu8C(s[0], n, 1, 2 * n, d, n, d + n, n);
}

// The vector kernels on their contracts (the WMU kernels on rows at
// multiples of 128, the deinterleave's in widths of 128 pairs), the
// scalar-unit kernels on theirs (8-byte aligned rows, at least 4 pairs for
// the deinterleave) and the shared row routines at any alignment.
const orvt::KernelRegistrar kKernels({
    {"Interleaveu8_wmu", {1, 1}, 2, interleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { Interleaveu8_wmu(s[0], s[1], n, 1, n, n, d, 2 * n, 128); },
     1, 1, 128},
    {"Interleaveu8C", {1, 1}, 2, interleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { Interleaveu8C(s[0], s[1], n, 1, n, n, d, 2 * n); }, 1, 1,
     8},
    {"interleaveRowu8", {1, 1}, 2, interleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { orv::interleaveRowu8(d, n, s[0], s[1]); }},
    {"interleaveRows16", {2, 2}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) {
         for (uint32_t i = 0; i < n; ++i) {
             std::memcpy(d + 4 * size_t(i), s[0] + 2 * size_t(i), 2);
             std::memcpy(d + 4 * size_t(i) + 2, s[1] + 2 * size_t(i), 2);
         }
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) {
         orv::interleaveRows16(reinterpret_cast<const int16_t*>(s[0]), reinterpret_cast<const int16_t*>(s[1]), n,
                               reinterpret_cast<int16_t*>(d));
     },
     1, 1, 2},
    {"Deinterleaveu8_wmu", {2}, 2, deinterleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { Deinterleaveu8_wmu(s[0], n, d, d + n); }, 128, 128, 128},
    {"Deinterleaveu8", {2}, 2, deinterleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { Deinterleaveu8(s[0], n, d, d + n); }, 4, 1, 8},
    {"deinterleaveRowu8", {2}, 2, deinterleaveRef,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { orv::deinterleaveRowu8(s[0], n, d, d + n); }},
});

// ---- every path, for every target ----

HWY_BEFORE_TEST(InterleaveTargets);

// Every path of both functions (vector kernel, scalar-unit kernel, C form;
// every worker count, unit and lock configuration) writes exactly the C
// form's rows and nothing else.
TEST_P(InterleaveTargets, EveryPathEqualsCForm) {
    Rng rng(2024);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 5; ++i) {
            const orvt::Geometry g = randomGeometry(rng);
            const uint32_t ps0 = effective(g.stride[0], g.w), ps1 = effective(g.stride[1], g.w);
            const uint32_t ms = effective(g.stride[2], 2 * g.w);
            const auto ctx = describe(g) << " " << path.name;

            GuardedImage p0(g.w, g.h, ps0, g.offset[0]), p1(g.w, g.h, ps1, g.offset[1]);
            p0.fillRandom(rng);
            p1.fillRandom(rng);
            GuardedImage want(2 * g.w, g.h, ms, g.offset[2]), got(2 * g.w, g.h, ms, g.offset[2]);
            orvInterleaveu8C(p0.data(), p1.data(), g.w, g.h, ps0, ps1, want.data(), ms);
            orvInterleaveu8(p0.data(), p1.data(), g.w, g.h, g.stride[0], g.stride[1], got.data(), g.stride[2]);
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx << " interleave";
            ASSERT_TRUE(orvt::intact(got)) << ctx << " interleave";

            GuardedImage mix(2 * g.w, g.h, ms, g.offset[2]);
            mix.fillRandom(rng);
            GuardedImage w0(g.w, g.h, ps0, g.offset[0]), w1(g.w, g.h, ps1, g.offset[1]);
            GuardedImage g0(g.w, g.h, ps0, g.offset[0]), g1(g.w, g.h, ps1, g.offset[1]);
            orvDeinterleaveu8C(mix.data(), g.w, g.h, g.stride[2], w0.data(), g.stride[0], w1.data(), g.stride[1]);
            orvDeinterleaveu8(mix.data(), g.w, g.h, g.stride[2], g0.data(), g.stride[0], g1.data(), g.stride[1]);
            ASSERT_TRUE(orvt::sameRows(w0, g0)) << ctx << " deinterleave plane 0";
            ASSERT_TRUE(orvt::sameRows(w1, g1)) << ctx << " deinterleave plane 1";
            ASSERT_TRUE(orvt::intact(g0) && orvt::intact(g1)) << ctx << " deinterleave";
            ASSERT_TRUE(orvt::intact(mix) && orvt::intact(p0) && orvt::intact(p1)) << ctx << " sources";
        }
    });
}

// The vector kernels alone, every width up to 600: the interleaved bytes,
// and nothing past the row.
TEST_P(InterleaveTargets, VectorKernelsEveryWidth) {
    Rng rng(6);
    for (uint32_t w = 0; w <= 600; ++w) {
        const uint32_t h = 2;
        GuardedImage a(w, h, 0, 0), b(w, h, 0, 0), mix(2 * w, h, 0, 0), got(2 * w, h, 0, 0);
        a.fillRandom(rng);
        b.fillRandom(rng);
        Interleaveu8_wmu(a.data(), b.data(), w, h, w, w, got.data(), 2 * w, 128);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_TRUE(got.row(y)[2 * x] == a.row(y)[x] && got.row(y)[2 * x + 1] == b.row(y)[x])
                    << "w=" << w << " x=" << x;
        ASSERT_TRUE(orvt::intact(got)) << "w=" << w;

        mix.fillRandom(rng);
        GuardedImage d0(w, 1, 0, 0), d1(w, 1, 0, 0);
        Deinterleaveu8_wmu(mix.data(), w, d0.data(), d1.data());
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_TRUE(d0.data()[x] == mix.data()[2 * x] && d1.data()[x] == mix.data()[2 * x + 1])
                << "w=" << w << " x=" << x;
        ASSERT_TRUE(orvt::intact(d0) && orvt::intact(d1)) << "w=" << w;
    }
}

// The shared row routines at any alignment and length, 0 included.
TEST_P(InterleaveTargets, RowRoutines) {
    Rng rng(4);
    for (uint32_t n : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 32u, 63u, 64u, 65u, 127u, 333u}) {
        for (uint32_t off : {0u, 1u, 3u}) {
            std::vector<uint8_t> a(n + 4), b(n + 4), mix(2 * n + 8, 0xEE), back0(n + 4, 0xEE), back1(n + 4, 0xEE);
            rng.fill(a.data(), a.size());
            rng.fill(b.data(), b.size());
            orv::interleaveRowu8(mix.data() + off, n, a.data() + off, b.data() + 1);
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(mix[off + 2 * i], a[off + i]);
                ASSERT_EQ(mix[off + 2 * i + 1], b[1 + i]);
            }
            for (uint32_t i = 0; i < off; ++i) ASSERT_EQ(mix[i], 0xEE);
            for (size_t i = off + 2 * n; i < mix.size(); ++i) ASSERT_EQ(mix[i], 0xEE);
            orv::deinterleaveRowu8(mix.data() + off, n, back0.data() + 1, back1.data() + off);
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(back0[1 + i], a[off + i]);
                ASSERT_EQ(back1[off + i], b[1 + i]);
            }
            ASSERT_EQ(back0[0], 0xEE);
            ASSERT_EQ(back0[1 + n], 0xEE);

            std::vector<int16_t> even(n), odd(n), out(2 * n + 1, 0x5555);
            for (uint32_t i = 0; i < n; ++i) even[i] = int16_t(rng.u32()), odd[i] = int16_t(rng.u32());
            orv::interleaveRows16(even.data(), odd.data(), n, out.data());
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_EQ(out[2 * i], even[i]);
                ASSERT_EQ(out[2 * i + 1], odd[i]);
            }
            ASSERT_EQ(out[2 * n], 0x5555);
        }
    }
}

class InterleavePaths : public orvt::PlatformTest {};

// A single row at strides near 2^32 (the pixels still on the driver paths):
// only that row is touched, and both functions give the C forms' rows on
// every path.
TEST_F(InterleavePaths, SingleRowAtHugeStrides) {
    Rng rng(8);
    const uint32_t stride = 0xFFFFFF80u, w = 256;
    GuardedImage p0(w, 1, stride), p1(w, 1, stride), want(2 * w, 1, stride), got(2 * w, 1, stride);
    p0.fillRandom(rng);
    p1.fillRandom(rng);
    orvInterleaveu8C(p0.data(), p1.data(), w, 1, stride, stride, want.data(), stride);
    GuardedImage w0(w, 1, stride), w1(w, 1, stride), g0(w, 1, stride), g1(w, 1, stride);
    orvDeinterleaveu8C(want.data(), w, 1, stride, w0.data(), stride, w1.data(), stride);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        orvInterleaveu8(p0.data(), p1.data(), w, 1, stride, stride, got.data(), stride);
        EXPECT_TRUE(orvt::sameRows(want, got) && orvt::intact(got)) << path.name;
        orvDeinterleaveu8(want.data(), w, 1, stride, g0.data(), stride, g1.data(), stride);
        EXPECT_TRUE(orvt::sameRows(w0, g0) && orvt::sameRows(w1, g1)) << path.name;
        EXPECT_TRUE(orvt::intact(g0) && orvt::intact(g1)) << path.name;
    });
}

// A repetition or job that cannot lock the WMU still writes its rows (with
// the scalar-unit kernel) and logs the level-2 warning.
TEST_F(InterleavePaths, LockFailureStillWritesEveryRow) {
    Rng rng(9);
    const char* warning = "Warning - WMU could not be locked. Worker bailing!";
    for (uint32_t failModes : {0u, (1u << 1) | (1u << 2)}) {
        const uint32_t w = 512, h = 40;
        GuardedImage p0(w, h), p1(w, h), mix(2 * w, h), want(2 * w, h), got(2 * w, h);
        p0.fillRandom(rng);
        p1.fillRandom(rng);
        orvInterleaveu8C(p0.data(), p1.data(), w, h, w, w, want.data(), 2 * w);
        platform_reset();
        orvt::LogCapture log;
        platform_fail_lock_modes(failModes);
        orvInterleaveu8(p0.data(), p1.data(), w, h, 0, 0, got.data(), 0);
        EXPECT_TRUE(orvt::sameRows(want, got)) << "interleave, failModes " << failModes;
        EXPECT_EQ(log.count(warning, 2), failModes ? 1u : 0u) << log.dump();
        for (const auto& r : log.records())
            if (std::strstr(r.text, warning)) {
                EXPECT_STREQ(r.file, "orvikArithmZ.cpp");
            }
        EXPECT_EQ(orvt::counts().flaggedLocks, 1u) << "one request, with flag 1";

        mix.copyRowsFrom(want);
        GuardedImage w0(w, h), w1(w, h), g0(w, h), g1(w, h);
        orvDeinterleaveu8C(mix.data(), w, h, 0, w0.data(), 0, w1.data(), 0);
        platform_reset();
        orvt::LogCapture log2;
        platform_fail_lock_modes(failModes);
        orvDeinterleaveu8(mix.data(), w, h, 0, g0.data(), 0, g1.data(), 0);
        EXPECT_TRUE(orvt::sameRows(w0, g0) && orvt::sameRows(w1, g1)) << "deinterleave, failModes " << failModes;
        EXPECT_EQ(log2.count(warning, 2), failModes ? 4u : 0u) << log2.dump();
    }
}

// The WMU is asked for only where its kernel would run, with the mode the
// preparation left.
TEST_F(InterleavePaths, LockOnlyForTheVectorKernel) {
    struct Case {
        const char* what;
        uint32_t w, off1, grantedMode;
        uint64_t requests[3];
    } cases[] = {
        {"all at 128", 256, 0, 2, {0, 0, 1}},
        {"64-byte grant", 256, 0, 1, {0, 1, 0}},
        {"src1 at 8 only", 256, 8, 2, {0, 0, 0}},
        {"below 64 pixels", 63, 0, 2, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        GuardedImage p0(c.w, 4, 256), p1(c.w, 4, 256, c.off1), out(2 * c.w, 4, 512);
        platform_reset();
        platform_set_granted_mode(c.grantedMode);
        orvInterleaveu8(p0.data(), p1.data(), c.w, 4, 256, 256, out.data(), 512);
        const platform_counts k = orvt::counts();
        for (int m = 0; m < 3; ++m) EXPECT_EQ(k.lockRequests[m], c.requests[m]) << c.what << " mode " << m;
        EXPECT_EQ(k.submits, 0u) << c.what << ": interleave stays on the caller's thread";
        EXPECT_EQ(k.prepares, c.w >= 64 ? 1u : 0u) << c.what;
    }
    // Deinterleave locks only for rows of multiples of 256 at strides of multiples of 256.
    for (auto [w, locks] : {std::pair{512u, 4u}, std::pair{448u, 0u}}) {
        GuardedImage mix(2 * w, 30, 1024), d0(w, 30, 512), d1(w, 30, 512);
        platform_reset();
        orvDeinterleaveu8(mix.data(), w, 30, 1024, d0.data(), 512, d1.data(), 512);
        EXPECT_EQ(orvt::counts().lockRequests[2], locks) << "w=" << w;
        EXPECT_EQ(orvt::counts().submits, 4u) << "w=" << w;
    }
}

// Plane or source strides shorter than their rows make neighbouring rows
// overlap; the rows are then written in order, as by the C form, never by
// concurrent jobs.
TEST_F(InterleavePaths, OverlappingRowsWrittenInOrder) {
    Rng rng(17);
    struct Case {
        uint32_t w, h, srcStride, dst0Stride, dst1Stride;
    } cases[] = {
        {256, 64, 512, 136, 256},  // plane 0 rows overlap
        {256, 64, 512, 256, 128},  // plane 1 rows overlap (down to half the width)
        {128, 64, 128, 128, 128},  // source rows overlap
        {512, 100, 1024, 264, 512},
    };
    for (const Case& c : cases) {
        for (uint32_t workers : {4u, 16u}) {
            const uint32_t mixBytes = (c.h - 1) * c.srcStride + 2 * c.w;
            auto bytes = [&](uint32_t s) { return size_t(c.h - 1) * s + c.w; };
            std::vector<uint8_t> mix(mixBytes), w0(bytes(c.dst0Stride)), w1(bytes(c.dst1Stride));
            rng.fill(mix.data(), mix.size());
            auto g0 = w0, g1 = w1;
            orvDeinterleaveu8C(mix.data(), c.w, c.h, c.srcStride, w0.data(), c.dst0Stride, w1.data(), c.dst1Stride);
            platform_reset();
            platform_set_workers(workers);
            orvDeinterleaveu8(mix.data(), c.w, c.h, c.srcStride, g0.data(), c.dst0Stride, g1.data(), c.dst1Stride);
            EXPECT_EQ(w0, g0) << "w=" << c.w << " strides " << c.srcStride << "/" << c.dst0Stride << "/" << c.dst1Stride
                              << " workers " << workers;
            EXPECT_EQ(w1, g1);
        }
    }
}

// The documented cases of the gates and the packed defaults.
TEST_F(InterleavePaths, DocumentedCases) {
    Rng rng(1);
    {  // Width 0 or height 0 writes nothing, on every path.
        for (auto [w, h] : {std::pair{0u, 5u}, std::pair{128u, 0u}}) {
            GuardedImage p(256, 2, 256), mix(512, 2, 512);
            orvInterleaveu8(p.data(), p.data(), w, h, 256, 256, mix.data(), 512);
            orvDeinterleaveu8(mix.data(), w, h, 512, p.data(), 256, p.data(), 256);
            GuardedImage freshP(256, 2, 256), freshMix(512, 2, 512);
            EXPECT_TRUE(orvt::sameRows(freshP, p) && orvt::sameRows(freshMix, mix)) << "w=" << w << " h=" << h;
        }
    }
    {  // Width 63 runs the C form; 64 with pointers and strides at multiples of 8 runs a driver.
        for (auto [w, prepares] : {std::pair{63u, 0u}, std::pair{64u, 1u}}) {
            GuardedImage p0(w, 3, 128), p1(w, 3, 128), mix(2 * w, 3, 256);
            platform_reset();
            orvInterleaveu8(p0.data(), p1.data(), w, 3, 128, 128, mix.data(), 256);
            EXPECT_EQ(orvt::counts().prepares, prepares) << "interleave w=" << w;
            platform_reset();
            orvDeinterleaveu8(mix.data(), w, 3, 256, p0.data(), 128, p1.data(), 128);
            EXPECT_EQ(orvt::counts().prepares, prepares) << "deinterleave w=" << w;
        }
    }
    {  // Interleave of width 200 on the WMU path: exactly 400 bytes per row.
        GuardedImage p0(200, 3, 256), p1(200, 3, 256), want(400, 3, 512), got(400, 3, 512);
        p0.fillRandom(rng);
        p1.fillRandom(rng);
        orvInterleaveu8C(p0.data(), p1.data(), 200, 3, 256, 256, want.data(), 512);
        platform_reset();
        orvInterleaveu8(p0.data(), p1.data(), 200, 3, 256, 256, got.data(), 512);
        EXPECT_EQ(orvt::counts().locks, 1u);
        EXPECT_TRUE(orvt::sameRows(want, got) && orvt::intact(got));
    }
    {  // Deinterleave of width 66, source stride 136, plane strides 72: byte 66 of a plane row is untouched.
        GuardedImage mix(132, 9, 136), d0(66, 9, 72), d1(66, 9, 72);
        mix.fillRandom(rng);
        orvDeinterleaveu8(mix.data(), 66, 9, 136, d0.data(), 72, d1.data(), 72);
        for (uint32_t y = 0; y < 9; ++y)
            for (uint32_t x = 0; x < 66; ++x)
                ASSERT_TRUE(d0.row(y)[x] == mix.row(y)[2 * x] && d1.row(y)[x] == mix.row(y)[2 * x + 1]);
        EXPECT_TRUE(orvt::intact(d0) && orvt::intact(d1));
    }
    {  // Packed defaults: a 64 x 2 image reads rows 128 bytes apart and writes planes 64 apart.
        std::vector<uint8_t> mix(256), d0(128, 0xEE), d1(128, 0xEE);
        for (size_t i = 0; i < mix.size(); ++i) mix[i] = uint8_t(i);
        orvDeinterleaveu8(mix.data(), 64, 2, 0, d0.data(), 0, d1.data(), 0);
        for (uint32_t i = 0; i < 128; ++i) {
            EXPECT_EQ(d0[i], uint8_t(2 * i));
            EXPECT_EQ(d1[i], uint8_t(2 * i + 1));
        }
    }
}

// Widths whose interleaved row of 2 * width bytes does not fit 32 bits, at
// zero strides, at the strides a caller computing the row in 32 bits passes
// and at the largest strides: one report naming the function, nothing read
// or written, no job.
TEST_F(InterleavePaths, HostileWidthsAreRefused) {
    const orvt::EdgePlane p0(64, 1, 0, orvt::EdgePlane::kEndAtPage), p1(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        il(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    using Call = void (*)(const orvt::EdgePlane&, const orvt::EdgePlane&, const orvt::EdgePlane&, uint32_t, uint32_t,
                          uint32_t, uint32_t);
    const std::pair<const char*, Call> calls[] = {
        {"orvInterleaveu8",
         [](const orvt::EdgePlane& a, const orvt::EdgePlane& b, const orvt::EdgePlane& d, uint32_t w, uint32_t h,
            uint32_t ps, uint32_t is) { orvInterleaveu8(a.data(), b.data(), w, h, ps, ps, d.data(), is); }},
        {"orvInterleaveu8C",
         [](const orvt::EdgePlane& a, const orvt::EdgePlane& b, const orvt::EdgePlane& d, uint32_t w, uint32_t h,
            uint32_t ps, uint32_t is) { orvInterleaveu8C(a.data(), b.data(), w, h, ps, ps, d.data(), is); }},
        {"orvDeinterleaveu8",
         [](const orvt::EdgePlane& a, const orvt::EdgePlane& b, const orvt::EdgePlane& s, uint32_t w, uint32_t h,
            uint32_t ps, uint32_t is) { orvDeinterleaveu8(s.data(), w, h, is, a.data(), ps, b.data(), ps); }},
        {"orvDeinterleaveu8C",
         [](const orvt::EdgePlane& a, const orvt::EdgePlane& b, const orvt::EdgePlane& s, uint32_t w, uint32_t h,
            uint32_t ps, uint32_t is) { orvDeinterleaveu8C(s.data(), w, h, is, a.data(), ps, b.data(), ps); }},
    };
    for (const auto& [name, call] : calls)
        for (const uint32_t w : {0x80000000u, 0x80000001u, 0xAAAAAAABu, 0xFFFFFFFFu})
            for (const uint32_t h : {1u, 2u, 0x7FFFFFFFu})
                for (const uint32_t is : {0u, 2 * w, 0xFFFFFFF0u}) {
                    orvt::LogCapture log;
                    call(p0, p1, il, w, h, is ? w : 0, is);
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << name << " w=" << w << log.dump();
                    size_t named = 0;
                    for (const auto& r : log.records())
                        named += r.level == 2 && std::string(r.text).ends_with(std::string("in: ") + name);
                    EXPECT_EQ(named, 1u) << name << log.dump();
                }
    for (const orvt::EdgePlane* p : {&p0, &p1, &il})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace
