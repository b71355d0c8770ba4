// Image difference: every path against the reference forms, exact values,
// reads bounded to the caller's rows, thresholds, log texts and bad
// arguments.
#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using Fn = std::function<void(const uint8_t*, const uint8_t*, uint32_t w, uint32_t h, uint32_t ss, uint8_t*, uint32_t ds)>;

struct Case {
    const char* name;
    uint32_t srcElem, dstElem;
    Fn fn, ref;
};

template <class S, class D>
Fn fn(void (*f)(const S*, const S*, uint32_t, uint32_t, uint32_t, D*, uint32_t)) {
    return [f](const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
        f(reinterpret_cast<const S*>(a), reinterpret_cast<const S*>(b), w, h, ss, reinterpret_cast<D*>(d), ds);
    };
}

const std::vector<Case>& cases() {
    static const std::vector<Case> v = {
        {"orvImageDiffu8_v2", 1, 1, fn(orvImageDiffu8_v2), fn(orvImageDiffu8C)},
        {"orvImageDiffs16", 2, 2, fn(orvImageDiffs16), fn(orvImageDiffs16C)},
        {"orvImageDiffu8s8", 1, 1, fn(orvImageDiffu8s8), fn(orvImageDiffu8s8C)},
        {"orvImageDifff32", 4, 4, fn(orvImageDifff32), fn(orvImageDifff32C)},
        {"orvImageDiffu8f32", 1, 4, fn(orvImageDiffu8f32), fn(orvImageDiffu8f32C)},
        // Packed rows only: its strides are the width.
        {"orvImageDiffu8", 1, 1,
         [](const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t) {
             orvImageDiffu8(a, b, w, h, d);
         },
         [](const uint8_t* a, const uint8_t* b, uint32_t w, uint32_t h, uint32_t, uint8_t* d, uint32_t) {
             orvImageDiffu8C(a, b, w, h, w, d, w);
         }},
    };
    return v;
}

bool packedOnly(const Case& c) { return !std::strcmp(c.name, "orvImageDiffu8"); }

// ---- the kernels in the harness ----
//
// The vector row kernels take rows at any address and a width in bytes;
// the reference is the C form's row. (The scalar-unit block kernels are the
// reference loops behind their alignment gates on this host; the gates and
// the strides in elements are tested below.)

template <class S, class D>
orvt::KernelRow cRow(void (*f)(const S*, const S*, uint32_t, uint32_t, uint32_t, D*, uint32_t)) {
    return [f](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        f(reinterpret_cast<const S*>(s[0]), reinterpret_cast<const S*>(s[1]), w, 1, 0, reinterpret_cast<D*>(d), 0);
    };
}
template <class S, class D>
orvt::KernelRow wmuRow(void (*f)(const S*, const S*, uint32_t, uint32_t, D*, uint32_t)) {
    return [f](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        f(reinterpret_cast<const S*>(s[0]), reinterpret_cast<const S*>(s[1]), w * sizeof(S), 0,
          reinterpret_cast<D*>(d), 128);
    };
}

const orvt::KernelRegistrar kKernels({
    {"ImageDiffu8ZAligned_wmu_asm", {1, 1}, 1, cRow<uint8_t, uint8_t>(orvImageDiffu8C),
     wmuRow<uint8_t, uint8_t>(ImageDiffu8ZAligned_wmu_asm), 1, 1, 1, true},
    {"ImageDiffs16ZAligned_wmu_asm", {2, 2}, 2, cRow<int16_t, int16_t>(orvImageDiffs16C),
     wmuRow<int16_t, int16_t>(ImageDiffs16ZAligned_wmu_asm), 1, 1, 1, true},
    {"ImageDiffu8s8ZAligned_wmu_asm", {1, 1}, 1, cRow<uint8_t, int8_t>(orvImageDiffu8s8C),
     wmuRow<uint8_t, int8_t>(ImageDiffu8s8ZAligned_wmu_asm), 1, 1, 1, true},
});

// The shared random geometry (sources of one stride, the first plane's),
// with a width a multiple of 8 (the scalar-unit kernels' widths) a third of
// the time; strides packed for the packed-only entry.
orvt::Geometry randomGeometry(Rng& rng, const Case& c) {
    orvt::Geometry g =
        orvt::randomGeometry(rng, {{c.srcElem, c.srcElem}, {c.srcElem, c.srcElem}, {c.dstElem, c.dstElem}});
    if (rng.range(0, 2) == 0 && g.w >= 8) g.w -= g.w % 8;
    if (packedOnly(c)) g.stride = {g.w, g.w, g.w};
    return g;
}

uint32_t srcStride(const orvt::Geometry& g) { return g.stride[0]; }
uint32_t dstStride(const orvt::Geometry& g) { return g.stride[2]; }

void fillSources(const Case& c, uint8_t* a, uint8_t* b, uint32_t bytes, Rng& rng) {
    rng.fill(a, bytes);
    rng.fill(b, bytes);
    if (c.srcElem == 4) {
        orvt::sprinkleFloats(a, bytes / 4, rng);
        orvt::sprinkleFloats(b, bytes / 4, rng);
    } else if (c.srcElem == 2) {
        // Saturating pairs: the extremes of s16 against each other.
        for (uint32_t x = 0; x + 2 <= bytes; x += 2)
            if (rng.range(0, 3) == 0) {
                const int16_t v = rng.range(0, 1) ? 32767 : -32768;
                std::memcpy(a + x, &v, 2);
            }
    }
}

::testing::Message describe(const Case& c, const char* path, const orvt::Geometry& g) {
    ::testing::Message m;
    m << c.name << " [" << path << "] w=" << g.w << " h=" << g.h << " ss=" << srcStride(g) << " ds=" << dstStride(g)
      << " offsets=" << g.offset[0] << "/" << g.offset[1] << "/" << g.offset[2];
    return m;
}

class ImageDiffPaths : public orvt::PlatformTest {};

HWY_BEFORE_TEST(ImageDiffTargets);

// Every path (vector rows staged or in place at both vector lengths,
// scalar-unit kernels, reference loops; any worker count, lock failures)
// equals the reference form bit for bit, and no byte outside the
// destination rows changes.
// One call on the path applied equals the reference form; nothing outside
// the destination rows changes.
void checkCall(const Case& c, const orvt::Geometry& g, const char* path, Rng& rng) {
    const uint32_t ss = srcStride(g), ds = dstStride(g);
    GuardedImage a(g.w * c.srcElem, g.h, ss, g.offset[0]), b(g.w * c.srcElem, g.h, ss, g.offset[1]);
    for (uint32_t y = 0; y < g.h; ++y) fillSources(c, a.row(y), b.row(y), a.rowBytes(), rng);
    GuardedImage want(g.w * c.dstElem, g.h, ds, g.offset[2]), got(g.w * c.dstElem, g.h, ds, g.offset[2]);
    got.fillRandom(rng);
    c.ref(a.data(), b.data(), g.w, g.h, ss, want.data(), ds);
    c.fn(a.data(), b.data(), g.w, g.h, ss, got.data(), ds);
    const auto ctx = describe(c, path, g);
    ASSERT_TRUE(orvt::sameRows(want, got, c.dstElem)) << ctx;
    ASSERT_TRUE(orvt::intact(got)) << ctx;
    ASSERT_TRUE(orvt::intact(a) && orvt::intact(b)) << ctx;
}

TEST_P(ImageDiffTargets, EveryPathEqualsReference) {
    Rng rng(31);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (const auto& c : cases())
            for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(checkCall(c, randomGeometry(rng, c), path.name, rng));
    });
}

// Images of several shares of rows, which the caller and the workers take
// side by side (the caller without a context, on the scalar-unit kernel or
// the reference loop); the packed-only forms take every shape packed, at
// offset 0.
TEST_P(ImageDiffTargets, LargeImagesSharedByCallerAndWorkers) {
    Rng rng(4096);
    orvt::forEachLargeImage(cases(), [&](const Case& c, orvt::LargeShape l, const orvt::PathConfig& path) {
        if (packedOnly(c)) l.packed = true, l.offset = 0;
        orvt::Geometry g;
        g.w = l.rowBytes / c.srcElem;
        g.h = l.h;
        const uint32_t ss = l.stride(g.w * c.srcElem, c.srcElem);
        g.stride = {ss, ss, l.stride(g.w * c.dstElem, c.dstElem)};
        g.offset = {l.offset * c.srcElem, 0, 0};
        ASSERT_NO_FATAL_FAILURE(checkCall(c, g, path.name, rng));
    });
}

// Sources whose last row ends at an inaccessible page (and, in a second run,
// whose first row starts right after one): no path reads outside the rows.
TEST_P(ImageDiffTargets, NoPathReadsOutsideTheRows) {
    Rng rng(32);
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (const auto& c : cases()) {
                for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                    orvt::Geometry g = randomGeometry(rng, c);
                    uint32_t ss = srcStride(g), ds = dstStride(g);
                    g.h = uint32_t(rng.range(0, 1) ? 1 : 21);
                    if (rng.range(0, 1)) ss = g.w * c.srcElem, ds = g.w * c.dstElem;
                    // A multiple of 8 plus one: the scalar-unit kernels take the rows.
                    if (rng.range(0, 1)) g.w = (g.w + 7) / 8 * 8 + 1;
                    ss = std::max(ss, g.w * c.srcElem);
                    ds = std::max(ds, g.w * c.dstElem);
                    if (packedOnly(c)) ss = ds = g.w;
                    g.stride = {ss, ss, ds};
                    orvt::EdgePlane a(g.w * c.srcElem, g.h, ss, side), b(g.w * c.srcElem, g.h, ss, side),
                        d(g.w * c.dstElem, g.h, ds, side);
                    for (uint32_t y = 0; y < g.h; ++y) fillSources(c, a.row(y), b.row(y), a.rowBytes(), rng);
                    GuardedImage want(g.w * c.dstElem, g.h, ds);
                    c.ref(a.data(), b.data(), g.w, g.h, ss, want.data(), ds);
                    c.fn(a.data(), b.data(), g.w, g.h, ss, d.data(), ds);
                    for (uint32_t y = 0; y < g.h; ++y)
                        ASSERT_EQ(std::memcmp(want.row(y), d.row(y), d.rowBytes()), 0)
                            << describe(c, path.name, g) << " row " << y;
                }
            }
        },
        {orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail, orvt::k64ByteGrant, orvt::k1Worker});
}

// Without scratch (the heap refuses it) every worker takes the scalar path;
// the result is complete.
TEST_F(ImageDiffPaths, ScratchRefusedStillComplete) {
    Rng rng(33);
    for (const auto& c : cases()) {
        orvt::Geometry g = randomGeometry(rng, c);
        const uint32_t ss = srcStride(g), ds = dstStride(g);
        g.h = 45;
        GuardedImage a(g.w * c.srcElem, g.h, ss, 1), b(g.w * c.srcElem, g.h, ss);
        for (uint32_t y = 0; y < g.h; ++y) fillSources(c, a.row(y), b.row(y), a.rowBytes(), rng);
        GuardedImage want(g.w * c.dstElem, g.h, ds), got(g.w * c.dstElem, g.h, ds);
        c.ref(a.data(), b.data(), g.w, g.h, ss, want.data(), ds);
        platform_heap_refuse_all(1);
        c.fn(a.data(), b.data(), g.w, g.h, ss, got.data(), ds);
        platform_heap_refuse_all(0);
        EXPECT_TRUE(orvt::sameRows(want, got, c.dstElem)) << c.name;
        EXPECT_TRUE(orvt::intact(got)) << c.name;
    }
}

// ---- exact values ----

struct Pair {
    int a, b;
    double u8, s16, u8s8;  // expected results; NAN where the pair does not apply
};

// The element results, on every path. The data are 8-aligned and the width a
// multiple of 8, so the scalar-unit kernels take them where no context is
// held: u8s8 halves both operands there too.
TEST_F(ImageDiffPaths, ExactValues) {
    const Pair pairs[] = {
        {10, 20, 0, -10, -5},     {200, 50, 150, 150, 75}, {2, 1, 1, 1, 1},  {0, 255, 0, -255, -127},
        {255, 0, 255, 255, 127},  {1, 2, 0, -1, -1},       {0, 0, 0, 0, 0},  {3, 3, 0, 0, 0},
        {32767, -1, NAN, 32767, NAN}, {-32768, 1, NAN, -32768, NAN}, {-32768, 32767, NAN, -32768, NAN},
        {32767, -32768, NAN, 32767, NAN}, {-5, -7, NAN, 2, NAN},
    };
    constexpr uint32_t kW = 32, kH = 21;
    alignas(128) static uint8_t a8[kH][kW], b8[kH][kW], d8[kH][kW];
    alignas(128) static int16_t a16[kH][kW], b16[kH][kW], d16[kH][kW];
    alignas(128) static float af[kH][kW], bf[kH][kW], df[kH][kW];
    const uint32_t n = sizeof pairs / sizeof pairs[0];
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            const Pair& p = pairs[(x + y) % n];
            const bool bytes = !std::isnan(p.u8);
            a8[y][x] = uint8_t(bytes ? p.a : 7);
            b8[y][x] = uint8_t(bytes ? p.b : 9);
            a16[y][x] = int16_t(p.a);
            b16[y][x] = int16_t(p.b);
            af[y][x] = float(p.a) * 0.5f;
            bf[y][x] = float(p.b) * 0.25f;
        }
    for (const auto& path : orvt::standardPaths()) {
        for (uint32_t h : {1u, kH}) {
            path.apply();
            orvImageDiffu8_v2(&a8[0][0], &b8[0][0], kW, h, kW, &d8[0][0], kW);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const Pair& p = pairs[(x + y) % n];
                    if (std::isnan(p.u8)) continue;
                    ASSERT_EQ(d8[y][x], uint8_t(p.u8)) << path.name << " u8 " << p.a << "-" << p.b;
                }
            orvImageDiffu8s8(&a8[0][0], &b8[0][0], kW, h, kW, reinterpret_cast<int8_t*>(&d8[0][0]), kW);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const Pair& p = pairs[(x + y) % n];
                    if (std::isnan(p.u8s8)) continue;
                    ASSERT_EQ(int8_t(d8[y][x]), int8_t(p.u8s8)) << path.name << " u8s8 " << p.a << "-" << p.b;
                }
            orvImageDiffs16(&a16[0][0], &b16[0][0], kW, h, 2 * kW, &d16[0][0], 2 * kW);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < kW; ++x) {
                    const Pair& p = pairs[(x + y) % n];
                    ASSERT_EQ(d16[y][x], int16_t(p.s16)) << path.name << " s16 " << p.a << "-" << p.b;
                }
            orvImageDifff32(&af[0][0], &bf[0][0], kW, h, 4 * kW, &df[0][0], 4 * kW);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < kW; ++x) ASSERT_EQ(df[y][x], af[y][x] - bf[y][x]) << path.name;
            orvImageDiffu8f32(&a8[0][0], &b8[0][0], kW, h, kW, &df[0][0], 4 * kW);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < kW; ++x)
                    ASSERT_EQ(df[y][x], float(int(a8[y][x]) - int(b8[y][x]))) << path.name;
            platform_reset();
        }
    }
    // The extremes of u8 -> f32.
    const uint8_t lo = 0, hi = 255;
    float r[2];
    orvImageDiffu8f32(&lo, &hi, 1, 1, 0, &r[0], 0);
    orvImageDiffu8f32(&hi, &lo, 1, 1, 0, &r[1], 0);
    EXPECT_EQ(r[0], -255.0f);
    EXPECT_EQ(r[1], 255.0f);
}

// Byte strides that are not whole elements are used rounded down to whole
// elements (s16, f32; the f32 destination of u8f32), on every path.
TEST_F(ImageDiffPaths, StridesInWholeElements) {
    Rng rng(34);
    for (const auto& path : orvt::standardPaths()) {
        for (const auto& c : cases()) {
            if (c.srcElem == 1 && c.dstElem == 1) continue;
            const uint32_t w = 29, h = 22;
            const uint32_t ss = w * c.srcElem + 8 * c.srcElem, ds = w * c.dstElem + 3 * c.dstElem;
            GuardedImage a(w * c.srcElem, h, ss), b(w * c.srcElem, h, ss, c.srcElem);
            for (uint32_t y = 0; y < h; ++y) fillSources(c, a.row(y), b.row(y), a.rowBytes(), rng);
            GuardedImage want(w * c.dstElem, h, ds), got(w * c.dstElem, h, ds);
            c.ref(a.data(), b.data(), w, h, ss, want.data(), ds);
            path.apply();
            c.fn(a.data(), b.data(), w, h, ss + (c.srcElem - 1), got.data(), ds + (c.dstElem - 1));
            platform_reset();
            EXPECT_TRUE(orvt::sameRows(want, got, c.dstElem)) << c.name << " [" << path.name << "]";
            EXPECT_TRUE(orvt::intact(got)) << c.name << " [" << path.name << "]";
        }
    }
}

// ---- kernels ----

// The vector kernels alone, every width 1..520 at unaligned rows, on every
// target: equal to the reference, exactly the row written.
TEST_P(ImageDiffTargets, VectorKernelsEveryWidth) {
    Rng rng(35);
    const char* target = hwy::TargetName(GetParam());
    for (uint32_t w = 1; w <= 520; w += (w < 140 ? 1 : 7)) {
        GuardedImage a(2 * w, 1, 0, 2), b(2 * w, 1, 0, 6), d(2 * w, 1, 0, 4), want(2 * w, 1, 0, 4);
        const Case s16 = cases()[1];
        fillSources(s16, a.data(), b.data(), 2 * w, rng);
        d.fillRandom(rng);
        orvImageDiffs16C(a.as<int16_t>(), b.as<int16_t>(), w, 1, 2 * w, want.as<int16_t>(), 2 * w);
        ImageDiffs16ZAligned_wmu_asm(a.as<int16_t>(), b.as<int16_t>(), 2 * w, 2 * w, d.as<int16_t>(), 128);
        ASSERT_TRUE(orvt::sameRows(want, d, 2)) << "s16 " << target << " w=" << w;
        ASSERT_TRUE(orvt::intact(d));
        // The u8 kernels on the first 2w bytes.
        orvImageDiffu8C(a.data() + 1, b.data(), 2 * w - 1, 1, 2 * w, want.data(), 2 * w);
        ImageDiffu8ZAligned_wmu_asm(a.data() + 1, b.data(), 2 * w - 1, 2 * w, d.data(), 64);
        ASSERT_EQ(std::memcmp(want.data(), d.data(), 2 * w - 1), 0) << "u8 " << target << " w=" << w;
        orvImageDiffu8s8C(a.data() + 1, b.data(), 2 * w - 1, 1, 2 * w, want.as<int8_t>(), 2 * w);
        ImageDiffu8s8ZAligned_wmu_asm(a.data() + 1, b.data(), 2 * w - 1, 2 * w, d.as<int8_t>(), 128);
        ASSERT_EQ(std::memcmp(want.data(), d.data(), 2 * w - 1), 0) << "u8s8 " << target << " w=" << w;
        ASSERT_TRUE(orvt::intact(d));
    }
}

// The scalar-unit block kernels write nothing unless src1, src2, dst and both
// strides are multiples of 8; where they are, they equal the reference.
TEST(ImageDiffKernels, ScalarUnitKernelsAlignmentRule) {
    alignas(64) uint8_t a[4][64], b[4][64], d[4][64], want[4][64];
    Rng rng(36);
    rng.fill(a, sizeof a);
    rng.fill(b, sizeof b);
    struct Misfit {
        uint32_t da, db, dd, ss, ds;
    };
    const Misfit misfits[] = {{1, 0, 0, 64, 64}, {0, 2, 0, 64, 64}, {0, 0, 4, 64, 64}, {0, 0, 0, 62, 64},
                              {0, 0, 0, 64, 60}, {0, 0, 0, 64, 64}};
    for (const Misfit& f : misfits) {
        const bool fits = !f.da && !f.db && !f.dd && f.ss == 64 && f.ds == 64;
        const uint8_t* pa = &a[0][0] + f.da;
        const uint8_t* pb = &b[0][0] + f.db;
        uint8_t* pd = &d[0][0] + f.dd;
        auto check = [&](const char* name, auto kernel, auto ref, auto cast, uint32_t w) {
            std::memset(d, 0xEE, sizeof d);
            std::memset(want, 0xEE, sizeof want);
            kernel(cast(pa), cast(pb), w, 3, f.ss, cast(pd), f.ds);
            if (fits) ref(cast(pa), cast(pb), w, 3, f.ss, cast(&want[0][0]), f.ds);
            ASSERT_EQ(std::memcmp(d, want, sizeof d), 0) << name << " misfit " << f.da << f.db << f.dd << " " << f.ss
                                                         << "/" << f.ds;
        };
        auto u8 = [](auto p) { return p; };
        // Sources stay u8 for u8s8; the destination is s8.
        auto s8 = [](auto p) {
            if constexpr (std::is_const_v<std::remove_pointer_t<decltype(p)>>) {
                return p;
            } else {
                return reinterpret_cast<int8_t*>(p);
            }
        };
        auto s16 = [](auto p) {
            if constexpr (std::is_const_v<std::remove_pointer_t<decltype(p)>>) {
                return reinterpret_cast<const int16_t*>(p);
            } else {
                return reinterpret_cast<int16_t*>(p);
            }
        };
        check("imageDiffu8Z", imageDiffu8Z, orvImageDiffu8C, u8, 17);
        check("imageDiffu8s8Z", imageDiffu8s8Z, orvImageDiffu8s8C, s8, 24);
        check("imageDiffs16Z", imageDiffs16Z, orvImageDiffs16C, s16, 13);
    }
}

// The float block kernels take strides in elements (the u8f32 source stride
// in bytes).
TEST(ImageDiffKernels, FloatKernels) {
    Rng rng(37);
    const uint32_t w = 23, h = 5, ss = 27, ds = 25;
    std::vector<float> a(ss * h), b(ss * h), d(ds * h, 7.0f), want(ds * h, 7.0f);
    orvt::sprinkleFloats(reinterpret_cast<uint8_t*>(a.data()), ss * h, rng);
    orvt::sprinkleFloats(reinterpret_cast<uint8_t*>(b.data()), ss * h, rng);
    ImageDifff32Z_asm(a.data(), b.data(), w, h, ss, d.data(), ds);
    orvImageDifff32C(a.data(), b.data(), w, h, 4 * ss, want.data(), 4 * ds);
    EXPECT_EQ(std::memcmp(d.data(), want.data(), 4 * d.size()), 0);
    std::vector<uint8_t> a8(ss * h), b8(ss * h);
    rng.fill(a8.data(), a8.size());
    rng.fill(b8.data(), b8.size());
    ImageDiffu8f32Z_asm(a8.data(), b8.data(), w, h, ss, d.data(), ds);
    orvImageDiffu8f32C(a8.data(), b8.data(), w, h, ss, want.data(), 4 * ds);
    EXPECT_EQ(std::memcmp(d.data(), want.data(), 4 * d.size()), 0);
}

// Element strides whose byte strides pass 32 bits (rows 4 GiB apart, in an
// address range nothing is reserved for): the rows land where they are.
TEST(ImageDiffKernels, FloatKernelsPlaceRowsIn64Bits) {
    const uint32_t w = 9, h = 3, stride = 0x40000000u;  // elements
    const size_t bytes = size_t(h - 1) * stride * 4 + 4 * w;
    void* m = mmap(nullptr, 3 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) GTEST_SKIP() << "no address range of " << 3 * bytes << " bytes";
    float* a = static_cast<float*>(m);
    float* b = a + bytes / 4;
    float* d = b + bytes / 4;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) a[size_t(y) * stride + x] = float(y * 16 + x), b[size_t(y) * stride + x] = 0.5f;
    ImageDifff32Z_asm(a, b, w, h, stride, d, stride);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(d[size_t(y) * stride + x], float(y * 16 + x) - 0.5f) << x << "," << y;
    const auto* a8 = reinterpret_cast<const uint8_t*>(a);
    ImageDiffu8f32Z_asm(a8, a8 + 1, w, h, stride, d, stride);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(d[size_t(y) * stride + x], float(a8[size_t(y) * stride + x]) - float(a8[size_t(y) * stride + x + 1]))
                << x << "," << y;
    munmap(m, 3 * bytes);
}

// f32 minus a circular buffer of dspfloat numbers. Where the difference is
// exact in f32 (Sterbenz pairs, small integers, equal values) the dspfloat
// result is the IEEE one; the buffer wraps and continues across rows; the
// stored bits are ANDed with the mask.
TEST(ImageDiffKernels, DspfloatCircularDifference) {
    Rng rng(38);
    const uint32_t w = 7, h = 3, ss = 9, ds = 8, count = 5;  // 5 numbers for 21 elements: wraps mid-row
    std::vector<float> a(ss * h), b(count);
    for (uint32_t i = 0; i < count; ++i) b[i] = float(rng.range(-1000, 1000)) * 0.125f;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float bv = b[(y * w + x) % count];
            switch (rng.range(0, 3)) {
            case 0: a[y * ss + x] = bv; break;                                      // equal: +0
            case 1: a[y * ss + x] = bv * rng.f32(0.5f, 2.0f); break;                // Sterbenz
            case 2: a[y * ss + x] = float(rng.range(-4000, 4000)) * 0.125f; break;  // exact sums
            default: a[y * ss + x] = 0.0f; break;                                   // 0 - b = -b
            }
        }
    std::vector<dspfloat> nums(count);
    for (uint32_t i = 0; i < count; ++i) nums[i] = float_to_dspfloat_asm(b[i]);
    for (uint32_t mask : {0xFFFFFFFFu, 0x7FFFFFFFu, 0xFFFF0000u}) {
        std::vector<uint32_t> d(ds * h, 0xDEADBEEF);
        ImageDifffV32Z_asm(a.data(), nums.data(), w, h, ss, d.data(), ds, 8 * count, mask);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < ds; ++x) {
                if (x >= w) {
                    ASSERT_EQ(d[y * ds + x], 0xDEADBEEFu);
                    continue;
                }
                const float want = a[y * ss + x] - b[(y * w + x) % count];
                uint32_t bits;
                std::memcpy(&bits, &want, 4);
                ASSERT_EQ(d[y * ds + x], bits & mask) << a[y * ss + x] << " - " << b[(y * w + x) % count];
            }
        }
    }
    // A buffer without a whole number writes nothing.
    std::vector<uint32_t> d(ds * h, 1);
    ImageDifffV32Z_asm(a.data(), nums.data(), w, h, ss, d.data(), ds, 7, ~0u);
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [](uint32_t v) { return v == 1; }));
}

// ---- thresholds, log and arguments ----

class ImageDiffPlatform : public orvt::PlatformTest {};

// The framework functions run on the pool from 20 rows (one job each 20
// rows), u8f32 from 16 rows, f32 always.
TEST_F(ImageDiffPlatform, Thresholds) {
    GuardedImage a(4 * 64, 41), b(4 * 64, 41), d(4 * 64, 41);
    struct T {
        const char* name;
        uint32_t h;
        bool pool;
    };
    const T table[] = {{"orvImageDiffu8_v2", 19, false}, {"orvImageDiffu8_v2", 20, true}, {"orvImageDiffs16", 19, false},
                       {"orvImageDiffs16", 41, true},    {"orvImageDiffu8s8", 19, false}, {"orvImageDiffu8s8", 20, true},
                       {"orvImageDifff32", 1, true},     {"orvImageDifff32", 41, true},   {"orvImageDiffu8f32", 15, false},
                       {"orvImageDiffu8f32", 16, true}};
    for (const T& t : table) {
        for (const auto& c : cases()) {
            if (std::strcmp(c.name, t.name)) continue;
            platform_reset();
            platform_set_workers(3);
            orvt::LogCapture log;
            c.fn(a.data(), b.data(), 64, t.h, 0, d.data(), 0);
            EXPECT_EQ(orvt::counts().submits, t.pool ? 3u : 0u) << t.name << " h=" << t.h;
            if (!std::strcmp(t.name, "orvImageDiffu8f32")) {
                EXPECT_EQ(log.count(t.pool ? "orvImageDiffu8f32 Multi threaded implemenation "
                                           : "orvImageDiffu8f32 Single threaded implemenation ",
                                    2),
                          1u)
                    << log.dump();
            }
        }
    }
}

// The entry traces show the strides as the caller passed them; the
// framework's report names the function.
TEST_F(ImageDiffPlatform, Traces) {
    alignas(128) static uint8_t a[4 * 128 * 20], b[4 * 128 * 20], d[4 * 128 * 20];
    const void *pa = a, *pb = b, *pd = d;
    char want[512];
    orvt::LogCapture log;
    for (const auto& c : cases()) {
        log.clear();
        c.fn(a, b, 100, 20, 0, d, 0);
        if (packedOnly(c)) {
            std::snprintf(want, sizeof want, "orvImageDiffu8:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, dst=%p", pa,
                          pb, 100, 20, pd);
            EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
            std::snprintf(want, sizeof want,
                          "orvImageDiffu8_v2:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, "
                          "dstStride=%d",
                          pa, pb, 100, 20, 100, pd, 100);
        } else {
            std::snprintf(want, sizeof want,
                          "%s:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", c.name,
                          pa, pb, 100, 20, 0, pd, 0);
        }
        EXPECT_EQ(log.count(want, 1), 1u) << want << "\n" << log.dump();
        if (c.srcElem == c.dstElem && c.srcElem < 4) {
            const std::string name = packedOnly(c) ? "orvImageDiffu8_v2" : c.name;
            EXPECT_EQ(log.count(name + " fully executed on WMU using 4 workers", 1), 1u) << log.dump();
        }
    }
}

// A single row with a stride near 4 GiB (never stepped over) is computed;
// a row of s16 elements longer than 4 GiB is rejected.
TEST_F(ImageDiffPlatform, ExtremeStrides) {
    alignas(8) uint8_t a[64], b[64], d[64];
    for (int i = 0; i < 64; ++i) a[i] = uint8_t(i * 7), b[i] = uint8_t(i * 13);
    for (const auto& path : orvt::standardPaths()) {
        path.apply();
        std::memset(d, 0, sizeof d);
        orvImageDiffu8_v2(a, b, 40, 1, 0xFFFFFF80u, d, 0xFFFFFFFFu);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(d[i], a[i] > b[i] ? a[i] - b[i] : 0) << path.name;
        EXPECT_EQ(d[40], 0);
        platform_reset();
    }
    orvt::LogCapture log;
    orvImageDiffs16(reinterpret_cast<const int16_t*>(a), reinterpret_cast<const int16_t*>(b), 0x80000000u, 1, 0,
                    reinterpret_cast<int16_t*>(d), 0);
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    EXPECT_EQ(orvt::counts().prepares, 0u);
}

// Every entry on one row of 40 elements with both strides 0xFFFFFF80, in
// buffers of the row alone: the scratch such strides would need cannot be
// had, so the vector path is not taken; the row equals the reference.
TEST_F(ImageDiffPlatform, SingleRowWithStridesNear4GiB) {
    Rng rng(39);
    for (const auto& path : orvt::standardPaths()) {
        for (const auto& c : cases()) {
            if (packedOnly(c)) continue;
            std::vector<uint8_t> a(40 * c.srcElem), b(40 * c.srcElem), want(40 * c.dstElem), got(40 * c.dstElem);
            fillSources(c, a.data(), b.data(), uint32_t(a.size()), rng);
            c.ref(a.data(), b.data(), 40, 1, 0xFFFFFF80u, want.data(), 0xFFFFFF80u);
            path.apply();
            c.fn(a.data(), b.data(), 40, 1, 0xFFFFFF80u, got.data(), 0xFFFFFF80u);
            platform_reset();
            ASSERT_EQ(std::memcmp(want.data(), got.data(), got.size()), 0) << c.name << " [" << path.name << "]";
        }
    }
}

// Bad arguments: the assertion report names the function and nothing is
// written; no job is prepared and nothing is submitted.
TEST_F(ImageDiffPlatform, Rejected) {
    alignas(8) static uint8_t a[1024], b[1024], d[1024];
    struct Bad {
        const char* what;
        void (*edit)(const uint8_t*& a, const uint8_t*& b, uint8_t*& d, uint32_t& w, uint32_t& h, uint32_t& ss,
                     uint32_t& ds, uint32_t se, uint32_t de);
    };
    const Bad bad[] = {
        {"null src1", [](auto& a, auto&, auto&, auto&, auto&, auto&, auto&, auto, auto) { a = nullptr; }},
        {"null src2", [](auto&, auto& b, auto&, auto&, auto&, auto&, auto&, auto, auto) { b = nullptr; }},
        {"null dst", [](auto&, auto&, auto& d, auto&, auto&, auto&, auto&, auto, auto) { d = nullptr; }},
        {"width 0", [](auto&, auto&, auto&, auto& w, auto&, auto&, auto&, auto, auto) { w = 0; }},
        {"height 0", [](auto&, auto&, auto&, auto&, auto& h, auto&, auto&, auto, auto) { h = 0; }},
        {"src stride short", [](auto&, auto&, auto&, auto& w, auto&, auto& ss, auto&, auto se, auto) { ss = se * w - 1; }},
        {"dst stride short", [](auto&, auto&, auto&, auto& w, auto&, auto&, auto& ds, auto, auto de) { ds = de * w - 1; }},
    };
    for (const auto& c : cases()) {
        for (const Bad& x : bad) {
            if (packedOnly(c) && std::strstr(x.what, "stride")) continue;
            const uint8_t *pa = a, *pb = b;
            uint8_t* pd = d;
            uint32_t w = 8, h = 20, ss = 8 * c.srcElem, ds = 8 * c.dstElem;
            x.edit(pa, pb, pd, w, h, ss, ds, c.srcElem, c.dstElem);
            std::memset(d, 0xCC, sizeof d);
            platform_reset();
            orvt::LogCapture log;
            c.fn(pa, pb, w, h, ss, pd, ds);
            const std::string name = packedOnly(c) ? "orvImageDiffu8_v2" : c.name;
            EXPECT_EQ(log.count("Assert failure encountered at line no.", 2), 1u) << c.name << ": " << x.what;
            EXPECT_TRUE(log.has(name)) << c.name << ": " << x.what;
            EXPECT_EQ(orvt::counts().prepares, 0u) << c.name << ": " << x.what;
            EXPECT_EQ(orvt::counts().submits, 0u) << c.name << ": " << x.what;
            for (uint8_t v : d) ASSERT_EQ(v, 0xCC) << c.name << ": " << x.what;
        }
    }
    // Strides of 0 are accepted and mean packed rows.
    std::memset(d, 0xCC, sizeof d);
    orvImageDiffu8_v2(a, b, 8, 2, 0, d, 0);
    uint8_t want[16];
    orvImageDiffu8C(a, b, 8, 2, 8, want, 8);
    EXPECT_EQ(std::memcmp(d, want, 16), 0);
    EXPECT_EQ(d[16], 0xCC);
}

// Widths whose rows need more than 32 bits of bytes (s16 and f32 images, the
// f32 destination of u8 sources), with zero strides and with the strides a
// caller computing each row size in 32 bits passes: one report, nothing read
// or written. (Byte rows always fit.)
TEST_F(ImageDiffPlatform, HostileWidthsAreRefused) {
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    using Stride = std::function<uint32_t(uint32_t)>;
    const std::pair<uint32_t, std::function<void(uint32_t, uint32_t, const Stride&)>> diffs[] = {
        {2,
         [&](uint32_t w, uint32_t h, const Stride& s) {
             orvImageDiffs16(reinterpret_cast<const int16_t*>(a.data()), reinterpret_cast<const int16_t*>(b.data()), w,
                             h, s(2), reinterpret_cast<int16_t*>(d.data()), s(2));
         }},
        {4,
         [&](uint32_t w, uint32_t h, const Stride& s) {
             orvImageDifff32(reinterpret_cast<const float*>(a.data()), reinterpret_cast<const float*>(b.data()), w, h,
                             s(4), reinterpret_cast<float*>(d.data()), s(4));
         }},
        {4,
         [&](uint32_t w, uint32_t h, const Stride& s) {
             orvImageDiffu8f32(a.data(), b.data(), w, h, s(1), reinterpret_cast<float*>(d.data()), s(4));
         }},
    };
    for (const auto& [widest, diff] : diffs)
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            if (uint64_t(widest) * w <= UINT32_MAX) continue;  // rows that fit: a call with real rows
            for (const uint32_t h : {1u, 20u})
                for (const bool given : {false, true}) {
                    orvt::LogCapture log;
                    diff(w, h, [&](uint32_t bytes) { return given ? bytes * w : 0; });
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u)
                        << widest << " bytes, w=" << w << " h=" << h << " given=" << given << log.dump();
                }
        }
    for (const orvt::EdgePlane* p : {&a, &b, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().submits, 0u);
}

}  // namespace
