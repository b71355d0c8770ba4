// Flip: every path, in place and not, against the index formula; the WMU
// routines and row kernels; the in-place chunks of mirror pairs; the
// platform; log texts and bad arguments.
#include <functional>
#include <vector>

#include "arith/flip/flip.h"
#include "kernels.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using FlipFn = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, int)>;

struct Form {
    const char* name;
    uint32_t elemBytes;
    FlipFn fn;
};

bool isReference(const Form& c) { return c.name[std::strlen(c.name) - 1] == 'C'; }

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvFlipu8", 1,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int dir) {
             orvFlipu8(s, w, h, ss, d, ds, dir);
             return 0;
         }},
        {"orvFlipu16", 2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int dir) {
             orvFlipu16(reinterpret_cast<const uint16_t*>(s), w, h, ss, reinterpret_cast<uint16_t*>(d), ds, dir);
             return 0;
         }},
        {"orvFlipRGB888u8", 3,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int dir) {
             return int(orvFlipRGB888u8(s, w, h, ss, d, ds, dir));
         }},
        {"orvFlipRGB888u8C", 3,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds, int dir) {
             return int(orvFlipRGB888u8C(s, w, h, ss, d, ds, dir));
         }},
    };
    return f;
}

// The definition: dst(x, y) = src(x', y') with x' = w-1-x for directions 1
// and 3, y' = h-1-y for directions 2 and 3.
void flipByIndex(const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t e, int dir) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t sx = dir != 2 ? w - 1 - x : x, sy = dir != 1 ? h - 1 - y : y;
            std::memcpy(dst.row(y) + size_t(x) * e, src.row(sy) + size_t(sx) * e, e);
        }
}

uint32_t strideFor(Rng& rng, uint32_t row, uint32_t e) {
    return orvt::randomStride(rng, row, rng.range(0, 1) ? e : 1);
}

// Odd and even heights around the chunk sizes and the RGB888 threshold.
const std::vector<uint32_t>& flipHeights() {
    static const std::vector<uint32_t> h = {1,  2,  3,  4,  5,  6,  7,  8,  9,  15,  16, 17,
                                            31, 32, 33, 39, 40, 41, 79, 80, 81, 127, 161};
    return h;
}

// Images 0 (source) and 1 (destination) of w elements of e bytes; strides
// padded by whole elements or by bytes, offsets at any byte.
orvt::Geometry randomGeometry(Rng& rng, uint32_t e) {
    const uint32_t unit = rng.range(0, 1) ? e : 1;
    orvt::Geometry g = orvt::randomGeometry(rng, {{e, unit}, {e, unit}}, flipHeights());
    if (rng.range(0, 2) == 0) g.h = uint32_t(rng.range(1, 200));
    g.offset = {orvt::randomOffset(rng), orvt::randomOffset(rng)};
    return g;
}

// ---- the kernel harness ----

// The definition of one mirrored row: element i = source element n - 1 - i.
template <uint32_t E>
void mirrorRowByIndex(const uint8_t* const* s, uint8_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) std::memcpy(d + size_t(i) * E, s[0] + size_t(n - 1 - i) * E, E);
}

// A scalar-unit kernel over one row: the middle row of a span of 1.
template <orv::FlipKernel K, uint32_t E>
void oneRow(const uint8_t* const* s, uint8_t* d, uint32_t n) {
    K(s[0], n * E, 1, n * E, d, n * E, 1);
}

// The row kernels: the WMU row kernels (Align forms on rows and widths at
// multiples of the vector length, 64 here; 16-bit elements at even
// addresses), the row exchange (seen from the row that receives the second
// source; both rows are fenced), and the scalar-unit kernels on one row. The
// u8 and u16 flips have no C form: the reference is the definition.
const orvt::KernelRegistrar kKernels({
    {"flipHorizu8_wmuUnalign", {1}, 1, mirrorRowByIndex<1>,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { flipHorizu8_wmuUnalign(s[0], n, d, 128); }},
    {"flipHorizu16_wmuUnalign", {2}, 2, mirrorRowByIndex<2>,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { flipHorizu16_wmuUnalign(s[0], 2 * n, d, 128); }, 1, 1, 2},
    {"flipHorizu8_wmuAlign", {1}, 1, mirrorRowByIndex<1>,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { flipHorizu8_wmuAlign(s[0], n, d, 64); }, 64, 64, 64},
    {"flipHorizu16_wmuAlign", {2}, 2, mirrorRowByIndex<2>,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { flipHorizu16_wmuAlign(s[0], 2 * n, d, 64); }, 32, 32,
     64},
    {"switchLine_wmuAlign", {1, 1}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t n) { std::memcpy(d, s[1], n); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) {
         std::memcpy(d, s[0], n);
         switchLine_wmuAlign(d, n, const_cast<uint8_t*>(s[1]), 64);
     },
     64, 64, 64},
    {"flipHorizu8 (one row)", {1}, 1, mirrorRowByIndex<1>, oneRow<orv::flipHorizu8, 1>, 1, 1, 1, true},
    {"flipHorizu16 (one row)", {2}, 2, mirrorRowByIndex<2>, oneRow<orv::flipHorizu16, 2>, 1, 1, 2, true},
    {"flipBothu8 (one row)", {1}, 1, mirrorRowByIndex<1>, oneRow<orv::flipBothu8, 1>, 1, 1, 1, true},
    {"flipBothu16 (one row)", {2}, 2, mirrorRowByIndex<2>, oneRow<orv::flipBothu16, 2>, 1, 1, 2, true},
    {"flipVertu8 (one row)", {1}, 1, [](const uint8_t* const* s, uint8_t* d, uint32_t n) { std::memcpy(d, s[0], n); },
     oneRow<orv::flipVertu8, 1>, 1, 1, 1, true},
    {"FlipRGB888_mirrorRows (one row)", {3}, 3,
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { orvFlipRGB888u8C(s[0], n, 1, 3 * n, d, 3 * n, 1); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t n) { orv::FlipRGB888_mirrorRows(s[0], s[0], d, d, n); }, 1, 1,
     1, true},
});

class FlipPaths : public orvt::PlatformTest {};

// One form on the current path: every direction, in place and not, equals
// the index formula, with no byte outside the destination rows touched.
void checkForm(Rng& rng, const Form& c, const orvt::PathConfig& path, const char* target) {
    for (int dir = 1; dir <= 3; ++dir) {
        for (bool inPlace : {false, true}) {
            for (int i = 0; i < 3; ++i) {
                const uint32_t e = c.elemBytes;
                orvt::Geometry g = randomGeometry(rng, e);
                if (inPlace) {
                    g.stride[1] = g.stride[0];
                    g.offset[1] = g.offset[0];
                }
                GuardedImage src = orvt::planeOf(g, 0, e);
                src.fillRandom(rng);
                GuardedImage want = orvt::planeOf(g, 1, e), got = orvt::planeOf(g, 1, e);
                flipByIndex(src, want, g.w, g.h, e, dir);
                if (inPlace) got.copyRowsFrom(src);
                const auto ctx = ::testing::Message()
                                 << c.name << " " << target << " " << path.name << " dir=" << dir
                                 << (inPlace ? " in place" : "") << " w=" << g.w << " h=" << g.h
                                 << " ss=" << g.stride[0] << " ds=" << g.stride[1] << " off=" << g.offset[0] << "/"
                                 << g.offset[1];
                const int rc = c.fn(inPlace ? got.data() : src.data(), g.w, g.h, g.stride[inPlace ? 1 : 0],
                                    got.data(), g.stride[1], dir);
                ASSERT_EQ(rc, 0) << ctx;
                ASSERT_TRUE(orvt::sameRows(want, got, e)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
                ASSERT_TRUE(orvt::intact(src)) << ctx;
            }
        }
    }
}

// ---- every path, for every target ----

HWY_BEFORE_TEST(FlipTargets);

// The u8 and u16 forms (served by the vector routines) on every path.
TEST_P(FlipTargets, EveryPathEqualsIndexFormula) {
    Rng rng(2108);
    for (const Form& c : forms()) {
        if (c.elemBytes == 3) continue;  // FlipPaths.RGBEveryPathEqualsIndexFormula
        orvt::forEachPath([&](const orvt::PathConfig& path) { checkForm(rng, c, path, hwy::TargetName(GetParam())); });
    }
}

// The RGB888 forms, which have no vector code of their own.
TEST_F(FlipPaths, RGBEveryPathEqualsIndexFormula) {
    Rng rng(2109);
    for (const Form& c : forms()) {
        if (c.elemBytes != 3) continue;
        orvt::forEachPath([&](const orvt::PathConfig& path) { checkForm(rng, c, path, "scalar"); });
    }
}

// A single row at strides near 2^32, in every direction, in place and not:
// only that row is touched and the result is the exact flip, on every path
// out of place, and in place where the scratch rows of such strides cannot
// be had (four workers) or are not needed (no units). (One worker would
// take a scratch row of the stride, 4 GiB.)
TEST_F(FlipPaths, SingleRowAtHugeStrides) {
    Rng rng(2110);
    const uint32_t stride = 0xFFFFFF80u, w = 300;
    for (const Form& c : forms()) {
        for (int dir = 1; dir <= 3; ++dir) {
            for (bool inPlace : {false, true}) {
                const uint32_t e = c.elemBytes;
                GuardedImage src(w * e, 1, stride), want(w * e, 1), got(w * e, 1, stride);
                src.fillRandom(rng);
                flipByIndex(src, want, w, 1, e, dir);
                auto run = [&](const orvt::PathConfig& path) {
                    if (inPlace) got.copyRowsFrom(src);
                    const int rc = c.fn(inPlace ? got.data() : src.data(), w, 1, stride, got.data(), stride, dir);
                    const auto ctx = ::testing::Message() << c.name << " " << path.name << " dir=" << dir
                                                          << (inPlace ? " in place" : "");
                    EXPECT_EQ(rc, 0) << ctx;
                    EXPECT_TRUE(orvt::sameRows(want, got, e)) << ctx;
                    EXPECT_TRUE(orvt::intact(got)) << ctx;
                };
                if (inPlace)
                    orvt::forEachPath(run, {orvt::k4Workers, orvt::kNoUnits});
                else
                    orvt::forEachPath(run);
            }
        }
    }
}

// In place, the workers share chunks of mirror pairs: every height up to 41
// on every worker count gives the exact flip, on the vector and the scalar
// path, whether the middle row of an odd height falls in a full chunk or not.
TEST_F(FlipPaths, InPlaceChunksOfMirrorPairs) {
    Rng rng(7);
    for (uint32_t workers : {1u, 2u, 3u, 4u, 7u, 16u}) {
        for (int32_t units : {4, 0}) {
            for (int dir = 1; dir <= 3; ++dir) {
                for (uint32_t h = 1; h <= 41; ++h) {
                    const uint32_t w = 256;
                    GuardedImage src(w, h), want(w, h), got(w, h);
                    src.fillRandom(rng);
                    flipByIndex(src, want, w, h, 1, dir);
                    got.copyRowsFrom(src);
                    platform_reset();
                    platform_set_workers(workers);
                    platform_set_units(units);
                    orvFlipu8(got.data(), w, h, 0, got.data(), 0, dir);
                    ASSERT_TRUE(orvt::sameRows(want, got))
                        << "workers=" << workers << " units=" << units << " dir=" << dir << " h=" << h;
                }
            }
        }
    }
}

// The WMU routines over whole images: in place the vertical and both-ways
// routines exchange mirror pairs (with the middle row of an odd count), out
// of place they write downwards from dstStart.
TEST_P(FlipTargets, VectorRoutinesEqualIndexFormula) {
    Rng rng(21);
    using Routine = decltype(&flipHoriz_wmu);
    const Routine routines[4] = {nullptr, flipHoriz_wmu, flipVert_wmu, flipBoth_wmu};
    for (int i = 0; i < 120; ++i) {
        const uint32_t vlen = rng.range(0, 1) ? 128 : 64, bits = rng.range(0, 1) ? 16 : 8, e = bits / 8;
        const int dir = int(rng.range(1, 3));
        const bool inPlace = rng.range(0, 1);
        const uint32_t w = uint32_t(rng.range((vlen + e - 1) / e, 300)), h = uint32_t(rng.range(1, 9));
        const uint32_t row = w * e;
        const uint32_t ss = rng.range(0, 1) ? (row + vlen - 1) / vlen * vlen : row + e * uint32_t(rng.range(0, 5));
        const uint32_t ds = inPlace ? ss : strideFor(rng, row, e);
        const uint32_t off = rng.range(0, 1) ? 0 : e * uint32_t(rng.range(1, 20));
        GuardedImage src(row, h, ss, off), want(row, h, ds, inPlace ? off : 0), got(row, h, ds, inPlace ? off : 0);
        src.fillRandom(rng);
        flipByIndex(src, want, w, h, e, dir);
        if (inPlace) got.copyRowsFrom(src);
        std::vector<uint8_t> raw(row + 256, 0xEE);
        uint8_t* scratch =
            reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 127) & ~uintptr_t(127));
        uint8_t* dstStart = got.data() + (dir == 1 ? 0 : size_t(h) * ds);
        routines[dir](inPlace ? got.data() : src.data(), row, h, ss, dstStart, ds, vlen, inPlace, scratch, bits);
        const auto ctx = ::testing::Message() << "dir=" << dir << (inPlace ? " in place" : "")
                                              << " vlen=" << vlen << " bits=" << bits << " w=" << w << " h=" << h
                                              << " ss=" << ss << " ds=" << ds << " off=" << off;
        ASSERT_TRUE(orvt::sameRows(want, got, e)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// The row kernels at every width, aligned and not, and the row exchange.
TEST_P(FlipTargets, RowKernelsEveryWidth) {
    Rng rng(22);
    const char* target = hwy::TargetName(GetParam());
    for (uint32_t e : {1u, 2u}) {
        for (uint32_t w = 1; w <= 300; ++w) {
            const uint32_t bytes = w * e;
            for (uint32_t off : {0u, 3u * e}) {
                GuardedImage src(bytes, 1, 0, off), want(bytes, 1), got(bytes, 1, 0, off + e);
                src.fillRandom(rng);
                flipByIndex(src, want, w, 1, e, 1);
                (e == 1 ? flipHorizu8_wmuUnalign : flipHorizu16_wmuUnalign)(src.data(), bytes, got.data(), 128);
                ASSERT_TRUE(orvt::sameRows(want, got, e)) << target << " e=" << e << " w=" << w << " off=" << off;
                ASSERT_TRUE(orvt::intact(got));
            }
            if (bytes % 64 == 0) {
                GuardedImage src(bytes, 1), want(bytes, 1), got(bytes, 1);
                src.fillRandom(rng);
                flipByIndex(src, want, w, 1, e, 1);
                (e == 1 ? flipHorizu8_wmuAlign : flipHorizu16_wmuAlign)(src.data(), bytes, got.data(), 64);
                ASSERT_TRUE(orvt::sameRows(want, got, e)) << target << " aligned e=" << e << " w=" << w;
            }
        }
    }
    for (uint32_t bytes : {64u, 128u, 384u, 1920u}) {
        GuardedImage a(bytes, 2, (bytes + 127) / 128 * 128), b(bytes, 2, (bytes + 127) / 128 * 128);
        a.fillRandom(rng);
        b.copyRowsFrom(a);
        switchLine_wmuAlign(a.row(0), bytes, a.row(1), 64);
        ASSERT_EQ(std::memcmp(a.row(0), b.row(1), bytes), 0) << target << " " << bytes;
        ASSERT_EQ(std::memcmp(a.row(1), b.row(0), bytes), 0) << target << " " << bytes;
        ASSERT_TRUE(orvt::intact(a));
    }
}

// The 4-pixel RGB888 kernel: in one row (count = half the width) and
// between two rows (count = the width), in place and not.
TEST_F(FlipPaths, RGBKernelMirrorsBlocksOfFourPixels) {
    Rng rng(23);
    for (uint32_t w = 8; w <= 64; w += 4) {
        for (bool twoRows : {false, true}) {
            for (bool inPlace : {false, true}) {
                const uint32_t count = twoRows ? w : w / 2 / 4 * 4;
                if (count < 8) continue;
                GuardedImage src(3 * w, 2), got(3 * w, 2);
                src.fillRandom(rng);
                got.copyRowsFrom(src);
                std::vector<uint8_t> want[2] = {std::vector<uint8_t>(got.row(0), got.row(0) + 3 * w),
                                                std::vector<uint8_t>(got.row(1), got.row(1) + 3 * w)};
                const uint8_t* a = inPlace ? got.row(0) : src.row(0);
                const uint8_t* b = twoRows ? (inPlace ? got.row(1) : src.row(1)) : a;
                uint8_t* da = got.row(0);
                uint8_t* db = twoRows ? got.row(1) : got.row(0);
                // Pixel i < count of dstA is pixel w-1-i of srcB, and pixel
                // w-1-i of dstB is pixel i of srcA.
                const uint8_t* sa = src.row(0);
                const uint8_t* sb = twoRows ? src.row(1) : src.row(0);
                std::vector<uint8_t>& wa = want[0];
                std::vector<uint8_t>& wb = want[twoRows ? 1 : 0];
                for (uint32_t i = 0; i < count; ++i) {
                    std::memcpy(&wa[3 * i], sb + 3 * (w - 1 - i), 3);
                    std::memcpy(&wb[3 * (w - 1 - i)], sa + 3 * i, 3);
                }
                flipRGBu8_asm(a, b + 3 * w - 4, count, da, db + 3 * w - 4);
                ASSERT_EQ(std::memcmp(got.row(0), want[0].data(), 3 * w), 0) << w << twoRows << inPlace;
                ASSERT_EQ(std::memcmp(got.row(1), want[1].data(), 3 * w), 0) << w << twoRows << inPlace;
                ASSERT_TRUE(orvt::intact(got));
            }
        }
    }
}

// ---- the platform ----

class FlipPlatform : public orvt::PlatformTest {};

// A worker without a context flips its share with the scalar kernels and
// says nothing; the u8 / u16 workers ask for 128-byte then 64-byte contexts.
TEST_F(FlipPlatform, LockFailureIsSilent) {
    Rng rng(31);
    GuardedImage src(300, 77, 320), want(300, 77, 320), got(300, 77, 320);
    src.fillRandom(rng);
    flipByIndex(src, want, 300, 77, 1, 3);
    platform_set_workers(3);
    platform_fail_lock_modes((1u << 1) | (1u << 2));
    orvt::LogCapture log;
    orvFlipu8(src.data(), 300, 77, 320, got.data(), 320, 3);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_EQ(log.count("", 2) + log.count("", 3) + log.count("", 4), 0u) << log.dump();
    EXPECT_EQ(orvt::counts().lockRequests[2], 3u);
    EXPECT_EQ(orvt::counts().lockRequests[1], 3u);
}

// Without scratch rows an in-place flip still completes, on the scalar path.
TEST_F(FlipPlatform, InPlaceScratchRefusal) {
    Rng rng(32);
    for (int dir = 1; dir <= 3; ++dir) {
        GuardedImage img(256, 61), want(256, 61);
        img.fillRandom(rng);
        flipByIndex(img, want, 256, 61, 1, dir);
        platform_reset();
        platform_heap_refuse_nth(1);
        orvFlipu8(img.data(), 256, 61, 0, img.data(), 0, dir);
        EXPECT_TRUE(orvt::sameRows(want, img)) << dir;
        EXPECT_TRUE(orvt::intact(img));
    }
}

// A staging block that cannot be allocated: reported, and the rows are still
// flipped as asked, out of place and in place, in every direction.
TEST_F(FlipPlatform, StagingRefusalStillFlips) {
    Rng rng(34);
    for (const Form& c : forms()) {
        if (c.elemBytes == 3) continue;  // the RGB888 forms stage nothing of their own
        for (int dir = 1; dir <= 3; ++dir)
            for (const bool inPlace : {false, true})
                for (const uint32_t h : {30u, 31u}) {
                    const uint32_t w = 100, e = c.elemBytes, stride = w * e + 3;
                    GuardedImage src(w * e, h, stride, 1), want(w * e, h), got(w * e, h, stride, 3);
                    src.fillRandom(rng);
                    flipByIndex(src, want, w, h, e, dir);
                    GuardedImage& out = inPlace ? src : got;
                    platform_heap_refuse_all(1);
                    orvt::LogCapture log;
                    c.fn(src.data(), w, h, stride, out.data(), stride, dir);
                    platform_heap_refuse_all(0);
                    EXPECT_EQ(log.count(std::string("in: ") + c.name, 2), 1u) << log.dump();
                    EXPECT_TRUE(orvt::sameRows(want, out, e)) << c.name << " dir=" << dir << " inPlace=" << inPlace;
                    EXPECT_TRUE(orvt::intact(out));
                }
    }
    // A direction outside 1 to 3 is reported as on the staged path, and writes nothing.
    GuardedImage src(100, 30, 0, 1), dst(100, 30, 0, 3);
    dst.fill(0x5A);
    platform_heap_refuse_all(1);
    orvt::LogCapture log;
    orvFlipu8(src.data(), 100, 30, 0, dst.data(), 0, 4);
    platform_heap_refuse_all(0);
    EXPECT_EQ(log.count("in: orvFlipGeneric", 2), 1u) << log.dump();
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 100; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A);
}

TEST_F(FlipPlatform, RefusedSubmissionStillComplete) {
    Rng rng(33);
    for (const Form& c : forms()) {
        if (isReference(c)) continue;
        for (int dir = 1; dir <= 3; ++dir) {
            for (int32_t units : {4, 0}) {
                const uint32_t w = 160, h = 101, e = c.elemBytes;
                GuardedImage src(w * e, h), want(w * e, h), got(w * e, h);
                src.fillRandom(rng);
                flipByIndex(src, want, w, h, e, dir);
                platform_reset();
                platform_set_units(units);
                platform_refuse_submit(1);
                EXPECT_EQ(c.fn(src.data(), w, h, 0, got.data(), 0, dir), 0);
                EXPECT_TRUE(orvt::sameRows(want, got, e)) << c.name << " dir=" << dir << " units=" << units;
            }
        }
    }
}

// RGB888: up to 39 rows on the caller's thread, from 40 on the pool.
TEST_F(FlipPlatform, RGBPoolFrom40Rows) {
    for (uint32_t h : {39u, 40u}) {
        GuardedImage src(3 * 16, h), dst(3 * 16, h);
        platform_reset();
        platform_set_workers(3);
        EXPECT_EQ(orvFlipRGB888u8(src.data(), 16, h, 0, dst.data(), 0, 1), 0);
        EXPECT_EQ(orvt::counts().submits, h < 40 ? 0u : 3u) << h;
    }
}

// ---- log texts ----

TEST_F(FlipPlatform, EntryTraceShowsArgumentsAsPassed) {
    for (const Form& c : forms()) {
        if (isReference(c)) continue;  // the reference form logs nothing
        alignas(8) uint8_t src[64] = {}, dst[64];
        orvt::LogCapture log;
        c.fn(src, 2, 3, 0, dst, 0, 3);
        char want[256];
        std::snprintf(want, sizeof want, "%s:src=%p, srcWidth=2, srcHeight=3, srcStride=0, dst=%p, dstStride=0, dir=3",
                      c.name, (void*)src, (void*)dst);
        ASSERT_EQ(log.count(want, 1), 1u) << log.dump();
        EXPECT_STREQ(log.records()[0].file, "orvikArithmZ.cpp");
    }
}

// ---- bad arguments ----

struct BadCall {
    const char* label;
    uint32_t w, h, srcStride, dstStride;  // strides in elements
    bool nullSrc, nullDst;
    int dir;
    const char* u8Report;  // routine the u8 / u16 forms report
};

class FlipBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

// One report naming the checking routine; nothing written, also when the
// destination would be staged; the RGB888 forms return 3.
TEST_P(FlipBadArguments, OneReportNothingWritten) {
    const BadCall& b = GetParam();
    for (const Form& c : forms()) {
        for (uint32_t dstOff : {0u, 3u}) {
            GuardedImage src(64 * 3, 64), dst(64 * 3, 64, 0, dstOff);
            dst.fill(0x5A);
            platform_reset();
            orvt::LogCapture log;
            const uint32_t e = c.elemBytes;
            const int rc = c.fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, b.srcStride * e,
                                b.nullDst ? nullptr : dst.data(), b.dstStride * e, b.dir);
            const std::string report = e == 3 ? c.name : b.u8Report;
            const std::string who = report == "orvFlipu8" && e == 2 ? "orvFlipu16" : report;
            EXPECT_EQ(rc, e == 3 ? 3 : 0) << c.name;
            EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << c.name << "\n" << log.dump();
            EXPECT_EQ(log.count("in: " + who, 2), 1u) << c.name << "\n" << log.dump();
            for (uint32_t y = 0; y < 64; ++y)
                for (uint32_t x = 0; x < 64 * 3; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A) << c.name << " " << x << "," << y;
            EXPECT_TRUE(orvt::intact(dst));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(All, FlipBadArguments,
                         ::testing::Values(BadCall{"DirZero", 40, 50, 0, 0, false, false, 0, "orvFlipGeneric"},
                                           BadCall{"DirFour", 40, 50, 0, 0, false, false, 4, "orvFlipGeneric"},
                                           BadCall{"ShortDstStride", 40, 50, 0, 39, false, false, 1, "orvFlipu8"},
                                           BadCall{"ShortSrcStride", 40, 50, 39, 0, false, false, 2, "orvFlipu8"},
                                           BadCall{"ZeroHeight", 40, 0, 0, 0, false, false, 3, "orvFlipu8"},
                                           BadCall{"ZeroWidth", 0, 50, 0, 0, false, false, 1, "orvFlipu8"},
                                           BadCall{"NullSrc", 40, 50, 0, 0, true, false, 1, "orvFlipu8"},
                                           BadCall{"NullDst", 40, 50, 0, 0, false, true, 1, "orvFlipu8"}),
                         [](const auto& info) { return std::string(info.param.label); });

// The u8 / u16 body takes the direction as its low byte: 257 is 1.
TEST_F(FlipPlatform, DirectionTakenModulo256) {
    Rng rng(34);
    GuardedImage src(50, 20), want(50, 20), got(50, 20);
    src.fillRandom(rng);
    flipByIndex(src, want, 50, 20, 1, 1);
    orvFlipu8(src.data(), 50, 20, 0, got.data(), 0, 257);
    EXPECT_TRUE(orvt::sameRows(want, got));
}

// RGB888 in place with unequal strides: the level-4 message and 3 in every
// direction and alignment; the reference form returns 3 too.
TEST_F(FlipPlatform, RGBInPlaceNeedsEqualStrides) {
    for (int dir = 1; dir <= 3; ++dir) {
        for (uint32_t width : {16u, 15u}) {
            GuardedImage img(3 * width + 8, 50);
            img.fill(0x11);
            orvt::LogCapture log;
            EXPECT_EQ(orvFlipRGB888u8(img.data(), width, 50, img.stride(), img.data(), 3 * width, dir), 3);
            EXPECT_EQ(log.count("orvFlipRGB888u8 - Tried to do in place but srcStride != dstStride", 4), 1u)
                << log.dump();
            EXPECT_EQ(orvFlipRGB888u8C(img.data(), width, 50, img.stride(), img.data(), 3 * width, dir), 3);
            for (uint32_t y = 0; y < 50; ++y)
                for (uint32_t x = 0; x < img.rowBytes(); ++x) ASSERT_EQ(img.row(y)[x], 0x11);
        }
    }
}

// Widths whose rows need more than 32 bits of bytes (u16, RGB888), in every
// direction, with zero strides and with the strides a caller computing the
// row size in 32 bits passes: one report (and 3 from the RGB888 form),
// nothing read or written. (u8 rows always fit.)
TEST_F(FlipPlatform, HostileWidthsAreRefused) {
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage), dst(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* s16 = reinterpret_cast<const uint16_t*>(src.data());
    auto* d16 = reinterpret_cast<uint16_t*>(dst.data());
    // A form without a status answers 3 here; its report tells the refusal.
    const std::pair<uint32_t, std::function<int(uint32_t, uint32_t, uint32_t, orvFlipDir)>> flips[] = {
        {2,
         [&](uint32_t w, uint32_t h, uint32_t st, orvFlipDir dir) {
             return orvFlipu16(s16, w, h, st, d16, st, dir), int(ORV_BAD_ARGUMENT);
         }},
        {3, [&](uint32_t w, uint32_t h, uint32_t st, orvFlipDir dir) {
             return int(orvFlipRGB888u8(src.data(), w, h, st, dst.data(), st, dir));
         }}};
    for (const auto& [pixelBytes, flip] : flips)
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            if (uint64_t(pixelBytes) * w <= UINT32_MAX) continue;  // a row that fits: a call with real rows
            for (const orvFlipDir dir : {ORV_FLIP_HORIZ, ORV_FLIP_VERT, ORV_FLIP_BOTH})
                for (const uint32_t stride : {0u, pixelBytes * w}) {
                    orvt::LogCapture log;
                    EXPECT_EQ(flip(w, 2, stride, dir), ORV_BAD_ARGUMENT) << "w=" << w << " dir=" << dir;
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
                }
        }
    for (uint32_t x = 0; x < 64; ++x) ASSERT_TRUE(src.row(0)[x] == 0x5A && dst.row(0)[x] == 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using orvt::hostile::Entry;

std::vector<Entry> flipEntries(uint32_t w, uint32_t h) {
    std::vector<Entry> out;
    for (orvFlipDir dir : {orvFlipDir(1), orvFlipDir(2), orvFlipDir(3)}) {
        out.push_back(orvt::hostile::srcDst("orvFlipu8", w, h, 1, 1, [dir, w, h](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
            orvFlipu8(a, w, h, ss, b, ds, dir);
            return -1;
        }));
        out.push_back(orvt::hostile::srcDst("orvFlipu16", w, h, 2, 2, [dir, w, h](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
            orvFlipu16(reinterpret_cast<const uint16_t*>(a), w, h, ss, reinterpret_cast<uint16_t*>(b), ds, dir);
            return -1;
        }));
        out.push_back(orvt::hostile::srcDst("orvFlipRGB888u8", w, h, 3, 3, [dir, w, h](uint8_t* a, uint32_t ss, uint8_t* b, uint32_t ds) {
            return int(orvFlipRGB888u8(a, w, h, ss, b, ds, dir));
        }));
    }
    return out;
}

}  // namespace

TEST(FlipHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 40u}) orvt::hostile::expectStrideBelowRowRefused(flipEntries(w, 9));
}

TEST(FlipHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 40u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(flipEntries(w, 9));
}
