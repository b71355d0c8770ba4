// Bitwise logic: every path against the reference forms, the mask rules,
// reads bounded to the caller's rows, log texts and bad arguments.
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kernels.h"
#include "path_support.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The planes of one call; Not ignores src2, the OR functions use s1s for
// both sources, And/Xor/Not ignore the mask.
struct Call {
    const uint8_t* s1;
    const uint8_t* s2;
    const uint8_t* m;
    uint8_t* d;
    uint32_t w, h, s1s, s2s, ms, ds;
};

struct Case {
    const char* name;
    uint32_t elem;      // element bytes of sources and destination
    bool twoSources;
    bool sharedStride;  // both sources take s1s
    bool masked;
    std::function<orvStatus(const Call&)> fn;
    std::function<void(const Call&)> ref;
};

const int32_t* s32(const uint8_t* p) { return reinterpret_cast<const int32_t*>(p); }
int32_t* s32(uint8_t* p) { return reinterpret_cast<int32_t*>(p); }

const std::vector<Case>& cases() {
    static const std::vector<Case> v = {
        {"orvBitwiseAndu8", 1, true, false, false,
         [](const Call& c) { return orvBitwiseAndu8(c.s1, c.w, c.h, c.s1s, c.s2, c.s2s, c.d, c.ds); },
         [](const Call& c) { orvBitwiseAndu8C(c.s1, c.w, c.h, c.s1s, c.s2, c.s2s, c.d, c.ds); }},
        {"orvBitwiseXoru8", 1, true, false, false,
         [](const Call& c) { return orvBitwiseXoru8(c.s1, c.w, c.h, c.s1s, c.s2, c.s2s, c.d, c.ds); },
         [](const Call& c) { orvBitwiseXoru8C(c.s1, c.w, c.h, c.s1s, c.s2, c.s2s, c.d, c.ds); }},
        {"orvBitwiseNotu8", 1, false, false, false,
         [](const Call& c) { return orvBitwiseNotu8(c.s1, c.w, c.h, c.s1s, c.d, c.ds); },
         [](const Call& c) { orvBitwiseNotu8C(c.s1, c.w, c.h, c.s1s, c.d, c.ds); }},
        {"orvBitwiseOru8", 1, true, true, false,
         [](const Call& c) {
             orvBitwiseOru8(c.s1, c.s2, c.w, c.h, c.s1s, c.d, c.ds, nullptr, c.ms);
             return orvStatus(0);
         },
         [](const Call& c) { orvBitwiseOru8C(c.s1, c.s2, c.w, c.h, c.s1s, c.d, c.ds, nullptr, 0); }},
        {"orvBitwiseOru8 masked", 1, true, true, true,
         [](const Call& c) {
             orvBitwiseOru8(c.s1, c.s2, c.w, c.h, c.s1s, c.d, c.ds, c.m, c.ms);
             return orvStatus(0);
         },
         [](const Call& c) { orvBitwiseOru8C(c.s1, c.s2, c.w, c.h, c.s1s, c.d, c.ds, c.m, c.ms); }},
        {"orvBitwiseOrs32", 4, true, true, false,
         [](const Call& c) {
             orvBitwiseOrs32(s32(c.s1), s32(c.s2), c.w, c.h, c.s1s, s32(c.d), c.ds, nullptr, c.ms);
             return orvStatus(0);
         },
         [](const Call& c) { orvBitwiseOrs32C(s32(c.s1), s32(c.s2), c.w, c.h, c.s1s, s32(c.d), c.ds, nullptr, 0); }},
        {"orvBitwiseOrs32 masked", 4, true, true, true,
         [](const Call& c) {
             orvBitwiseOrs32(s32(c.s1), s32(c.s2), c.w, c.h, c.s1s, s32(c.d), c.ds, c.m, c.ms);
             return orvStatus(0);
         },
         [](const Call& c) { orvBitwiseOrs32C(s32(c.s1), s32(c.s2), c.w, c.h, c.s1s, s32(c.d), c.ds, c.m, c.ms); }},
    };
    return v;
}

// Masks with zero bytes, the values 1 and 0x80, and random ones.
void fillMask(uint8_t* row, uint32_t n, Rng& rng) {
    static const uint8_t kinds[] = {0, 0, 1, 0x80, 0xFF};
    for (uint32_t x = 0; x < n; ++x) row[x] = rng.range(0, 1) ? kinds[rng.range(0, 4)] : uint8_t(rng.u32());
}

// The planes of a call: src1, src2, mask, dst.
enum Plane { kA, kB, kM, kD };

// Random geometry (orvt::randomGeometry); one in four takes the scalar-unit
// kernels' rows: width, pointers and strides at multiples of 8. The OR
// functions give both sources one stride.
orvt::Geometry geometry(Rng& rng, const Case& c, const std::vector<uint32_t>& heights = orvt::thresholdHeights()) {
    const orvt::PlaneShape e{c.elem, c.elem};
    orvt::Geometry g = orvt::randomGeometry(rng, {e, e, {1, 1}, e}, heights);
    if (rng.range(0, 3) == 0) {
        if (g.w >= 8) g.w &= ~7u;
        for (uint32_t& s : g.stride) s = (s + 7) & ~7u;
        for (uint32_t& o : g.offset) o &= ~7u;
    }
    if (c.sharedStride) g.stride[kB] = g.stride[kA];
    return g;
}

Call callOn(const orvt::Geometry& g, const uint8_t* a, const uint8_t* b, const uint8_t* m, uint8_t* d) {
    return Call{a, b, m, d, g.w, g.h, g.stride[kA], g.stride[kB], g.stride[kM], g.stride[kD]};
}

// The images of one geometry, sources and mask filled at random.
struct Images {
    GuardedImage a, b, m, d;
    Images(const Case& c, const orvt::Geometry& g, Rng& rng)
        : a(orvt::planeOf(g, kA, c.elem)), b(orvt::planeOf(g, kB, c.elem)), m(orvt::planeOf(g, kM, 1)),
          d(orvt::planeOf(g, kD, c.elem)) {
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < g.h; ++y) fillMask(m.row(y), g.w, rng);
        d.fillRandom(rng);
    }
    Call call(const orvt::Geometry& g, GuardedImage& dst) const {
        return callOn(g, a.data(), b.data(), m.data(), dst.data());
    }
};

::testing::Message describe(const Case& c, const char* path, const orvt::Geometry& g) {
    ::testing::Message m;
    m << c.name << " [" << path << "] w=" << g.w << " h=" << g.h << " strides=" << g.stride[kA] << "/" << g.stride[kB]
      << "/" << g.stride[kM] << "/" << g.stride[kD] << " offsets=" << g.offset[kA] << "/" << g.offset[kB] << "/"
      << g.offset[kM] << "/" << g.offset[kD];
    return m;
}

// Every path (vector rows staged or in place, both vector lengths, scalar-unit
// kernels, reference loops; any worker count, lock failures) equals the
// reference form, and no byte outside the destination rows changes.
HWY_BEFORE_TEST(BitwiseTargets);

// One call on the path applied equals the reference form; nothing outside
// the destination rows changes.
void checkCall(const Case& c, const orvt::Geometry& g, const char* path, Rng& rng) {
    Images im(c, g, rng);
    GuardedImage want = orvt::planeOf(g, kD, c.elem);
    c.ref(im.call(g, want));
    const orvStatus st = c.fn(im.call(g, im.d));
    const auto ctx = describe(c, path, g);
    ASSERT_EQ(st, 0) << ctx;
    ASSERT_TRUE(orvt::sameRows(want, im.d, c.elem)) << ctx;
    ASSERT_TRUE(orvt::intact(im.d)) << ctx;
    ASSERT_TRUE(orvt::intact(im.a) && orvt::intact(im.b) && orvt::intact(im.m)) << ctx;
}

TEST_P(BitwiseTargets, EveryPathEqualsReference) {
    Rng rng(2024);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (const auto& c : cases())
            for (int i = 0; i < 3; ++i) ASSERT_NO_FATAL_FAILURE(checkCall(c, geometry(rng, c), path.name, rng));
    });
}

// Images of several shares of rows, which the caller and the workers take
// side by side (the caller without a context, on the scalar-unit kernel or
// the reference loop).
TEST_P(BitwiseTargets, LargeImagesSharedByCallerAndWorkers) {
    Rng rng(4096);
    orvt::forEachLargeImage(cases(), [&](const Case& c, const orvt::LargeShape& l, const orvt::PathConfig& path) {
        orvt::Geometry g;
        g.w = l.rowBytes / c.elem;
        g.h = l.h;
        for (uint32_t pixel : {c.elem, c.elem, 1u, c.elem}) g.stride.push_back(l.stride(g.w * pixel, pixel));
        if (c.sharedStride) g.stride[kB] = g.stride[kA];
        g.offset = {l.offset, 0, 0, 0};
        ASSERT_NO_FATAL_FAILURE(checkCall(c, g, path.name, rng));
    });
}

// Sources and mask whose last row ends at an inaccessible page (and, in a
// second run, whose first row starts right after one): no path reads outside
// the rows the caller described. The mask of the s32 OR has one byte per
// element, a quarter of the sources' row length.
TEST_P(BitwiseTargets, NoPathReadsOutsideTheRows) {
    Rng rng(77);
    orvt::forEachPath(
        [&](const orvt::PathConfig& path) {
            for (const auto& c : cases()) {
                for (auto side : {orvt::EdgePlane::kEndAtPage, orvt::EdgePlane::kStartAtPage}) {
                    orvt::Geometry g = geometry(rng, c, {1, 21});
                    // Packed rows: then the last row's end lies at the page.
                    if (rng.range(0, 1)) g.stride = {g.w * c.elem, g.w * c.elem, g.w, g.w * c.elem};
                    const uint32_t row = g.w * c.elem;
                    orvt::EdgePlane a(row, g.h, g.stride[kA], side), b(row, g.h, g.stride[kB], side),
                        m(g.w, g.h, g.stride[kM], side), d(row, g.h, g.stride[kD], side);
                    for (uint32_t y = 0; y < g.h; ++y) {
                        rng.fill(a.row(y), a.rowBytes());
                        rng.fill(b.row(y), b.rowBytes());
                        fillMask(m.row(y), g.w, rng);
                    }
                    GuardedImage want(row, g.h, g.stride[kD]);
                    c.ref(callOn(g, a.data(), b.data(), m.data(), want.data()));
                    c.fn(callOn(g, a.data(), b.data(), m.data(), d.data()));
                    for (uint32_t y = 0; y < g.h; ++y)
                        ASSERT_EQ(std::memcmp(want.row(y), d.row(y), d.rowBytes()), 0)
                            << describe(c, path.name, g) << " row " << y;
                }
            }
        },
        {orvt::k4Workers, orvt::kNoUnits, orvt::kAllLocksFail, orvt::k64ByteGrant, orvt::k1Worker});
}

class BitwisePaths : public orvt::PlatformTest {};

// A destination that is the first source (same stride) on every path.
TEST_F(BitwisePaths, InPlace) {
    Rng rng(5);
    for (const auto& path : orvt::standardPaths()) {
        for (const auto& c : cases()) {
            orvt::Geometry g = geometry(rng, c);
            g.stride[kD] = g.stride[kA];
            g.offset[kD] = g.offset[kA];
            Images im(c, g, rng);
            GuardedImage want = orvt::planeOf(g, kD, c.elem);
            c.ref(im.call(g, want));
            path.apply();
            c.fn(im.call(g, im.a));
            platform_reset();
            ASSERT_TRUE(orvt::sameRows(want, im.a, c.elem)) << describe(c, path.name, g);
        }
    }
}

// The vector kernels take rows at any address: an unaligned call asks for no
// scratch, so with the heap refusing every request the job reports no
// scratch failure and the result is complete.
TEST_F(BitwisePaths, ScratchRefusedStillComplete) {
    Rng rng(8);
    for (const auto& c : cases()) {
        orvt::Geometry g = geometry(rng, c, {45});
        g.offset[kA] = 1;  // unaligned: nothing to stage all the same
        Images im(c, g, rng);
        GuardedImage want = orvt::planeOf(g, kD, c.elem);
        c.ref(im.call(g, want));
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        EXPECT_EQ(c.fn(im.call(g, im.d)), 0) << c.name;
        platform_heap_refuse_all(0);
        std::string name(c.name);
        name = name.substr(0, name.find(' '));
        EXPECT_FALSE(log.has("Failed to allocate memory for scratch buffer for " + name)) << log.dump();
        EXPECT_TRUE(orvt::sameRows(want, im.d, c.elem)) << c.name;
        EXPECT_TRUE(orvt::intact(im.d));
    }
}

// ---- values ----

// A few exact values on every path, the data 8-aligned so that the
// scalar-unit kernels take them where no context is held.
TEST_F(BitwisePaths, ExactValues) {
    alignas(128) uint8_t a[2][64], b[2][64], m[2][64], d[2][64];
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 64; ++x) {
            a[y][x] = uint8_t(0x0F + x * 37 + y);
            b[y][x] = uint8_t(0x30 ^ (x * 11));
            m[y][x] = x % 3 == 0 ? 0 : x % 3 == 1 ? 1 : 0x80;
        }
    for (const auto& path : orvt::standardPaths()) {
        path.apply();
        // Xor of an image with itself.
        std::memset(d, 0x77, sizeof d);
        ASSERT_EQ(orvBitwiseXoru8(&a[0][0], 64, 2, 64, &a[0][0], 64, &d[0][0], 64), 0);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(d[1][x], 0) << path.name;
        // Not.
        ASSERT_EQ(orvBitwiseNotu8(&a[0][0], 64, 2, 64, &d[0][0], 64), 0);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(d[0][x], uint8_t(~a[0][x])) << path.name;
        EXPECT_EQ(d[0][0], 0xF0);  // ~0x0F
        // And.
        ASSERT_EQ(orvBitwiseAndu8(&a[0][0], 64, 2, 64, &b[0][0], 64, &d[0][0], 64), 0);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(d[1][x], a[1][x] & b[1][x]) << path.name;
        // Or with a mask: 0 where the mask byte is 0, a | b where it is 1 or 0x80.
        orvBitwiseOru8(&a[0][0], &b[0][0], 64, 2, 64, &d[0][0], 64, &m[0][0], 64);
        for (int x = 0; x < 64; ++x) ASSERT_EQ(d[1][x], m[1][x] ? a[1][x] | b[1][x] : 0) << path.name << " " << x;
        // The same on s32 elements, the mask one byte per element.
        orvBitwiseOrs32(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(b), 16, 2, 64,
                        reinterpret_cast<int32_t*>(d), 64, &m[0][0], 16);
        for (int x = 0; x < 16; ++x) {
            int32_t va, vb, vd;
            std::memcpy(&va, &a[1][4 * x], 4);
            std::memcpy(&vb, &b[1][4 * x], 4);
            std::memcpy(&vd, &d[1][4 * x], 4);
            ASSERT_EQ(vd, m[0][16 + x] ? (va | vb) : 0) << path.name << " " << x;
        }
        platform_reset();
    }
}

// Strides of 0 mean packed rows; a null mask passes with mask stride 0 and
// selects every element.
TEST_F(BitwisePaths, StrideDefaults) {
    Rng rng(3);
    const uint32_t w = 40, h = 23;
    GuardedImage a(4 * w, h), b(4 * w, h), d(4 * w, h), want(4 * w, h), m(w, h);
    a.fillRandom(rng);
    b.fillRandom(rng);
    for (uint32_t y = 0; y < h; ++y) fillMask(m.row(y), w, rng);
    auto A = [&](const GuardedImage& g) { return g.as<const int32_t>(); };
    orvBitwiseOrs32C(A(a), A(b), w, h, 4 * w, want.as<int32_t>(), 4 * w, m.data(), w);
    orvBitwiseOrs32(A(a), A(b), w, h, 0, d.as<int32_t>(), 0, m.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, d, 4));
    orvBitwiseOrs32C(A(a), A(b), w, h, 4 * w, want.as<int32_t>(), 4 * w, nullptr, 0);
    orvBitwiseOrs32(A(a), A(b), w, h, 0, d.as<int32_t>(), 0, nullptr, 0);
    EXPECT_TRUE(orvt::sameRows(want, d, 4));
    GuardedImage a8(w, h), b8(w, h), d8(w, h), want8(w, h);
    a8.fillRandom(rng);
    b8.fillRandom(rng);
    orvBitwiseOru8C(a8.data(), b8.data(), w, h, w, want8.data(), w, nullptr, 0);
    orvBitwiseOru8(a8.data(), b8.data(), w, h, 0, d8.data(), 0, nullptr, 0);
    EXPECT_TRUE(orvt::sameRows(want8, d8));
    EXPECT_EQ(orvBitwiseNotu8(a8.data(), w, h, 0, d8.data(), 0), 0);
    orvBitwiseNotu8C(a8.data(), w, h, w, want8.data(), w);
    EXPECT_TRUE(orvt::sameRows(want8, d8));
}

// Byte strides of the s32 OR that are not multiples of 4 are used rounded
// down to whole elements, on every path.
TEST_F(BitwisePaths, S32StridesInWholeElements) {
    Rng rng(4);
    const uint32_t w = 37, h = 25, ss = 4 * w + 8, ds = 4 * w + 12;
    for (const auto& path : orvt::standardPaths()) {
        GuardedImage a(4 * w, h, ss), b(4 * w, h, ss), d(4 * w, h, ds, 4), want(4 * w, h, ds, 4), m(w, h);
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < h; ++y) fillMask(m.row(y), w, rng);
        orvBitwiseOrs32C(a.as<int32_t>(), b.as<int32_t>(), w, h, ss, want.as<int32_t>(), ds, m.data(), w);
        path.apply();
        orvBitwiseOrs32(a.as<int32_t>(), b.as<int32_t>(), w, h, ss + 3, d.as<int32_t>(), ds + 2, m.data(), w);
        platform_reset();
        EXPECT_TRUE(orvt::sameRows(want, d, 4)) << path.name;
        EXPECT_TRUE(orvt::intact(d)) << path.name;
    }
}

// ---- kernels ----

// Every kernel against its C form in the kernel harness. The vector kernels
// take rows at any address; the scalar-unit
// block kernels take pointers at multiples of 8 and are run on one row (its
// strides, never stepped, are 0).
const int32_t* s32(const uint8_t* const* s, int i) { return reinterpret_cast<const int32_t*>(s[i]); }

const orvt::KernelRegistrar kKernels({
    {"BitwiseAndu8ZAligned_wmu_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseAndu8C(s[0], w, 1, w, s[1], w, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitwiseAndu8ZAligned_wmu_asm(s[0], s[1], w, w, d, 128); },
     1, 1, 1, true},
    {"BitwiseXoru8ZAligned_wmu_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseXoru8C(s[0], w, 1, w, s[1], w, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitwiseXoru8ZAligned_wmu_asm(s[0], s[1], w, w, d, 128); },
     1, 1, 1, true},
    {"BitwiseNotu8ZAligned_wmu_asm", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseNotu8C(s[0], w, 1, w, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitwiseNotu8ZAligned_wmu_asm(s[0], s[0], w, w, d, 64); },
     1, 1, 1, true},
    {"BitwiseOru8ZAligned_wmu_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseOru8C(s[0], s[1], w, 1, w, d, w, nullptr, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitwiseOru8ZAligned_wmu_asm(s[0], s[1], w, w, d, 128); },
     1, 1, 1, true},
    {"BitwiseOru8withMaskZAligned_wmu_asm", {1, 1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseOru8C(s[0], s[1], w, 1, w, d, w, s[2], w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         BitwiseOru8withMaskZAligned_wmu_asm(s[0], s[1], w, s[2], d, 64);
     },
     1, 1, 1, true},
    {"BitwiseOrs32withMaskZAligned_wmu_asm", {4, 4, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         orvBitwiseOrs32C(s32(s, 0), s32(s, 1), w, 1, 4 * w, reinterpret_cast<int32_t*>(d), 4 * w, s[2], w);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         BitwiseOrs32withMaskZAligned_wmu_asm(s32(s, 0), s32(s, 1), 4 * w, s[2], reinterpret_cast<int32_t*>(d), 128);
     },
     1, 1, 1, true},
    {"BitWiseAnd", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseAndu8C(s[0], w, 1, 0, s[1], 0, d, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitWiseAnd(s[0], w, 1, 0, s[1], 0, d, 0); }, 8, 8, 8,
     true},
    {"BitWiseXor", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseXoru8C(s[0], w, 1, 0, s[1], 0, d, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitWiseXor(s[0], w, 1, 0, s[1], 0, d, 0); }, 8, 8, 8,
     true},
    {"BitWiseNot", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseNotu8C(s[0], w, 1, 0, d, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitWiseNot(s[0], w, 1, 0, d, 0); }, 8, 8, 8, true},
    {"BitwiseOru8ZNoMaskAligned", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseOru8C(s[0], s[1], w, 1, 0, d, 0, nullptr, 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { BitwiseOru8ZNoMaskAligned(s[0], s[1], w, 1, 0, d, 0); },
     16, 1, 8, true},
    {"BitwiseOrs32ZNoMaskAligned", {4, 4}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         orvBitwiseOrs32C(s32(s, 0), s32(s, 1), w, 1, 0, reinterpret_cast<int32_t*>(d), 0, nullptr, 0);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         BitwiseOrs32ZNoMaskAligned(s32(s, 0), s32(s, 1), w, 1, 0, reinterpret_cast<int32_t*>(d), 0);
     },
     4, 1, 8, true},
    {"BitwiseOru8ZMaskAligned", {1, 1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvBitwiseOru8C(s[0], s[1], w, 1, 0, d, 0, s[2], 0); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         BitwiseOru8ZMaskAligned(s[0], s[1], w, 1, 0, d, 0, s[2], 0);
     },
     32, 1, 8, true},
    {"BitwiseOrs32ZMaskAligned", {4, 4, 1}, 4,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         orvBitwiseOrs32C(s32(s, 0), s32(s, 1), w, 1, 0, reinterpret_cast<int32_t*>(d), 0, s[2], 0);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         BitwiseOrs32ZMaskAligned(s32(s, 0), s32(s, 1), w, 1, 0, reinterpret_cast<int32_t*>(d), 0, s[2], 0);
     },
     8, 1, 8, true},
});

// The OR kernels without a mask write nothing unless src1, src2, dst and both
// strides are multiples of 8.
TEST(BitwiseKernels, NoMaskKernelsRequireEightByteAlignment) {
    alignas(64) uint8_t a[4][64] = {}, b[4][64] = {}, d[4][64];
    struct Misfit {
        uint32_t da, db, dd, ss, ds;
    };
    const Misfit misfits[] = {{1, 0, 0, 64, 64}, {0, 4, 0, 64, 64}, {0, 0, 2, 64, 64}, {0, 0, 0, 60, 64},
                              {0, 0, 0, 64, 36}};
    for (const Misfit& f : misfits) {
        std::memset(d, 0xEE, sizeof d);
        BitwiseOru8ZNoMaskAligned(&a[0][0] + f.da, &b[0][0] + f.db, 24, 2, f.ss, &d[0][0] + f.dd, f.ds);
        BitwiseOrs32ZNoMaskAligned(reinterpret_cast<const int32_t*>(&a[0][0] + f.da),
                                   reinterpret_cast<const int32_t*>(&b[0][0] + f.db), 6, 2, f.ss,
                                   reinterpret_cast<int32_t*>(&d[0][0] + f.dd), f.ds);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(d[0][i], 0xEE) << i;
    }
    BitwiseOru8ZNoMaskAligned(&a[0][0], &b[0][0], 24, 2, 64, &d[0][0], 64);
    EXPECT_EQ(d[1][23], 0);
    EXPECT_EQ(d[1][24], 0xEE);
}

// The scalar-unit block kernels equal the reference forms over blocks of
// rows at their strides, where their alignment rules hold.
TEST(BitwiseKernels, ScalarUnitKernelsEqualReference) {
    Rng rng(12);
    for (int i = 0; i < 200; ++i) {
        const uint32_t w = 8 * uint32_t(rng.range(4, 40)), h = uint32_t(rng.range(1, 5));
        const uint32_t ss = w + 8 * uint32_t(rng.range(0, 3)), ms = w + 8 * uint32_t(rng.range(0, 3)),
                       ds = w + 8 * uint32_t(rng.range(0, 3));
        GuardedImage a(w, h, ss, 8), b(w, h, ss, 16), m(w, h, ms, 24), d(w, h, ds, 32), want(w, h, ds, 32);
        a.fillRandom(rng);
        b.fillRandom(rng);
        for (uint32_t y = 0; y < h; ++y) fillMask(m.row(y), w, rng);
        auto check = [&](const char* name) {
            ASSERT_TRUE(orvt::sameRows(want, d)) << name << " w=" << w;
            ASSERT_TRUE(orvt::intact(d)) << name;
        };
        orvBitwiseAndu8C(a.data(), w, h, ss, b.data(), ss, want.data(), ds);
        BitWiseAnd(a.data(), w, h, ss, b.data(), ss, d.data(), ds);
        check("BitWiseAnd");
        orvBitwiseXoru8C(a.data(), w, h, ss, b.data(), ss, want.data(), ds);
        BitWiseXor(a.data(), w, h, ss, b.data(), ss, d.data(), ds);
        check("BitWiseXor");
        orvBitwiseNotu8C(a.data(), w, h, ss, want.data(), ds);
        BitWiseNot(a.data(), w, h, ss, d.data(), ds);
        check("BitWiseNot");
        orvBitwiseOru8C(a.data(), b.data(), w, h, ss, want.data(), ds, nullptr, 0);
        BitwiseOru8ZNoMaskAligned(a.data(), b.data(), w, h, ss, d.data(), ds);
        check("BitwiseOru8ZNoMaskAligned");
        orvBitwiseOru8C(a.data(), b.data(), w, h, ss, want.data(), ds, m.data(), ms);
        BitwiseOru8ZMaskAligned(a.data(), b.data(), w, h, ss, d.data(), ds, m.data(), ms);
        check("BitwiseOru8ZMaskAligned");
        const uint32_t w4 = w / 4;
        orvBitwiseOrs32C(a.as<int32_t>(), b.as<int32_t>(), w4, h, ss, want.as<int32_t>(), ds, nullptr, 0);
        BitwiseOrs32ZNoMaskAligned(a.as<int32_t>(), b.as<int32_t>(), w4, h, ss, d.as<int32_t>(), ds);
        check("BitwiseOrs32ZNoMaskAligned");
        orvBitwiseOrs32C(a.as<int32_t>(), b.as<int32_t>(), w4, h, ss, want.as<int32_t>(), ds, m.data() + 1, ms);
        BitwiseOrs32ZMaskAligned(a.as<int32_t>(), b.as<int32_t>(), w4, h, ss, d.as<int32_t>(), ds, m.data() + 1,
                                 ms);
        check("BitwiseOrs32ZMaskAligned");
    }
}

// ---- arguments and log ----

class BitwiseArguments : public orvt::PlatformTest {};

// Bad arguments: the assertion report names the function, nothing is
// written, And/Xor/Not return 3, no job is prepared.
TEST_F(BitwiseArguments, Rejected) {
    alignas(8) uint8_t a[256], b[256], m[256], d[256];
    std::memset(a, 1, sizeof a);
    std::memset(b, 2, sizeof b);
    std::memset(m, 1, sizeof m);
    enum Applies { kAll, kTwoSources, kOwnSrc2Stride, kMaskStride };
    struct Bad {
        const char* what;
        Applies applies;
        void (*edit)(Call&, uint32_t elem);
    };
    const Bad bad[] = {
        {"null src1", kAll, [](Call& c, uint32_t) { c.s1 = nullptr; }},
        {"null src2", kTwoSources, [](Call& c, uint32_t) { c.s2 = nullptr; }},
        {"null dst", kAll, [](Call& c, uint32_t) { c.d = nullptr; }},
        {"width 0", kAll, [](Call& c, uint32_t) { c.w = 0; }},
        {"height 0", kAll, [](Call& c, uint32_t) { c.h = 0; }},
        {"src1 stride short", kAll, [](Call& c, uint32_t e) { c.s1s = 8 * e - 1; }},
        {"src2 stride short", kOwnSrc2Stride, [](Call& c, uint32_t e) { c.s2s = 8 * e - 1; }},
        {"dst stride short", kAll, [](Call& c, uint32_t e) { c.ds = 8 * e - 1; }},
        {"mask stride short", kMaskStride, [](Call& c, uint32_t) { c.ms = 3; }},
    };
    for (const auto& c : cases()) {
        for (const Bad& x : bad) {
            // Arguments a function does not take cannot be wrong.
            if ((x.applies == kTwoSources && !c.twoSources) ||
                (x.applies == kOwnSrc2Stride && (!c.twoSources || c.sharedStride)) ||
                (x.applies == kMaskStride && !c.sharedStride))
                continue;
            const uint32_t e = c.elem;
            Call call{a, b, c.masked ? m : nullptr, d, 8, 4, 8 * e, 8 * e, 8, 8 * e};
            x.edit(call, e);
            std::memset(d, 0xCC, sizeof d);
            orvt::LogCapture log;
            const orvStatus st = c.fn(call);
            std::string name(c.name);
            name = name.substr(0, name.find(' '));
            if (!c.sharedStride) {
                EXPECT_EQ(st, 3) << c.name << ": " << x.what;
            }
            EXPECT_EQ(log.count("Assert failure encountered at line no.", 2), 1u) << c.name << ": " << x.what;
            EXPECT_TRUE(log.has(name)) << c.name << ": " << x.what;
            EXPECT_EQ(orvt::counts().prepares, 0u) << c.name << ": " << x.what;
            for (uint8_t v : d) ASSERT_EQ(v, 0xCC) << c.name << ": " << x.what;
        }
    }
}

// A single row with a stride near 4 GiB (never stepped over) is computed;
// a row of s32 elements longer than 4 GiB is rejected.
TEST_F(BitwiseArguments, ExtremeStrides) {
    alignas(8) uint8_t a[64], b[64], d[64];
    for (int i = 0; i < 64; ++i) a[i] = uint8_t(i * 7), b[i] = uint8_t(i * 13);
    for (const auto& path : orvt::standardPaths()) {
        path.apply();
        std::memset(d, 0, sizeof d);
        EXPECT_EQ(orvBitwiseXoru8(a, 40, 1, 0xFFFFFF80u, b, 0xFFFFFFF0u, d, 0xFFFFFFFFu), 0);
        for (int i = 0; i < 40; ++i) ASSERT_EQ(d[i], a[i] ^ b[i]) << path.name;
        EXPECT_EQ(d[40], 0);
        platform_reset();
    }
    orvt::LogCapture log;
    orvBitwiseOrs32(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(b), 0x40000000u, 1, 0,
                    reinterpret_cast<int32_t*>(d), 0, nullptr, 0);
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    EXPECT_EQ(orvt::counts().prepares, 0u);
}

// A null mask with mask stride 0 passes; with width 8 and mask stride 3 it is
// rejected.
TEST_F(BitwiseArguments, MaskStrideCheckedWithoutMask) {
    alignas(8) uint8_t a[64], b[64], d[64];
    std::memset(a, 0x11, sizeof a);
    std::memset(b, 0x22, sizeof b);
    std::memset(d, 0, sizeof d);
    orvBitwiseOru8(a, b, 8, 2, 8, d, 8, nullptr, 0);
    EXPECT_EQ(d[15], 0x33);
    std::memset(d, 0, sizeof d);
    orvt::LogCapture log;
    orvBitwiseOru8(a, b, 8, 2, 8, d, 8, nullptr, 3);
    EXPECT_TRUE(log.has("Assert failure encountered at line no."));
    EXPECT_EQ(d[0], 0);
    orvBitwiseOrs32(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(b), 8, 1, 0,
                    reinterpret_cast<int32_t*>(d), 0, nullptr, 7);
    EXPECT_EQ(log.count("Assert failure encountered at line no."), 2u);
    EXPECT_EQ(d[0], 0);
}

// The entry traces as the caller passed the arguments, and the job's report.
TEST_F(BitwiseArguments, TracesAndJobReport) {
    alignas(128) static uint8_t a[128 * 20], b[128 * 20], m[128 * 20], d[128 * 20];
    auto text = [](const char* fmt, auto... args) {
        char buf[512];
        std::snprintf(buf, sizeof buf, fmt, args...);
        return std::string(buf);
    };
    const void *pa = a, *pb = b, *pm = m, *pd = d;
    struct Expect {
        const char* name;
        std::string trace;
    };
    const Expect expect[] = {
        {"orvBitwiseAndu8", text("orvBitwiseAndu8:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d,src2Stride=%d, dst=%p, dstStride=%d", pa, pb, 100, 20, 0, 128, pd, 0)},
        {"orvBitwiseXoru8", text("orvBitwiseXoru8:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, src1Stride=%d,src2Stride=%d, dst=%p, dstStride=%d", pa, pb, 100, 20, 0, 128, pd, 0)},
        {"orvBitwiseNotu8", text("orvBitwiseNotu8:src=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d", pa, 100, 20, 0, pd, 0)},
        {"orvBitwiseOru8", text("orvBitwiseOru8:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, mask=%p, maskStride=%d", pa, pb, 100, 20, 0, pd, 0, pm, 128)},
        {"orvBitwiseOrs32", text("orvBitwiseOrs32:src1=%p, src2=%p, srcWidth=%d, srcHeight=%d, srcStride=%d, dst=%p, dstStride=%d, mask=%p, maskStride=%d", pa, pb, 25, 20, 0, pd, 0, pm, 128)},
    };
    orvt::LogCapture log;
    orvBitwiseAndu8(a, 100, 20, 0, b, 128, d, 0);
    orvBitwiseXoru8(a, 100, 20, 0, b, 128, d, 0);
    orvBitwiseNotu8(a, 100, 20, 0, d, 0);
    orvBitwiseOru8(a, b, 100, 20, 0, d, 0, m, 128);
    orvBitwiseOrs32(reinterpret_cast<const int32_t*>(a), reinterpret_cast<const int32_t*>(b), 25, 20, 0,
                    reinterpret_cast<int32_t*>(d), 0, m, 128);
    for (const Expect& e : expect) {
        EXPECT_EQ(log.count(e.trace, 1), 1u) << e.trace << "\n" << log.dump();
        EXPECT_EQ(log.count(std::string(e.name) + " fully executed on WMU using 4 workers"), 1u) << log.dump();
    }
}

// Widths whose s32 rows need more than 32 bits of bytes, with and without a
// mask, with zero strides and with the strides a caller computing 4 * width
// in 32 bits passes: one report, nothing read or written. (Byte rows always
// fit.)
TEST_F(BitwiseArguments, HostileWidthsAreRefused) {
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        m(64, 1, 0, orvt::EdgePlane::kEndAtPage), d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* pa = reinterpret_cast<const int32_t*>(a.data());
    const auto* pb = reinterpret_cast<const int32_t*>(b.data());
    auto* pd = reinterpret_cast<int32_t*>(d.data());
    for (const uint8_t* mask : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(m.data())})
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu})
            for (const uint32_t h : {1u, 20u})
                for (const bool given : {false, true}) {
                    orvt::LogCapture log;
                    orvBitwiseOrs32(pa, pb, w, h, given ? 4 * w : 0, pd, given ? 4 * w : 0, mask, given ? w : 0);
                    EXPECT_EQ(log.count("in: orvBitwiseOrs32", 2), 1u)
                        << "mask=" << (mask != nullptr) << " w=" << w << " h=" << h << " given=" << given << log.dump();
                }
    for (const orvt::EdgePlane* p : {&a, &b, &m, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares, 0u);
}

}  // namespace
