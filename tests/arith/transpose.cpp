// Transpose: every path against the index formula and the reference forms,
// the strip kernels' line contract, thresholds, the WMU and the platform,
// log texts and bad arguments.
#include <functional>
#include <vector>

#include "arith/transpose/transpose.h"
#include "../filter/hostile.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

using TransposeFn = std::function<int(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)>;

struct Form {
    const char* name;
    uint32_t elemBytes;
    TransposeFn fn, ref;
};

template <class T, class R>
TransposeFn wrap(R (*f)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    return [f](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) -> int {
        if constexpr (std::is_void_v<R>) {
            f(reinterpret_cast<const T*>(s), w, h, ss, reinterpret_cast<T*>(d), ds);
            return 0;
        } else {
            return f(reinterpret_cast<const T*>(s), w, h, ss, reinterpret_cast<T*>(d), ds);
        }
    };
}

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvTransposeu8", 1, wrap(orvTransposeu8), wrap(orvTransposeu8C)},
        {"orvTransposeu16", 2, wrap(orvTransposeu16), wrap(orvTransposeu16C)},
        {"orvTransposef32", 4, wrap(orvTransposef32), wrap(orvTransposef32C)},
        {"orvTransposeRGB888u8", 3, wrap(orvTransposeRGB888u8), wrap(orvTransposeRGB888u8C)},
    };
    return f;
}

// Heights around the thresholds: 4-row groups, 8-row bands, 30/31 rows,
// 32-row strips, 128-row bands.
const std::vector<uint32_t>& transposeHeights() {
    static const std::vector<uint32_t> h = {1,  2,  3,  4,  5,   7,   8,   9,   30,  31, 32,
                                            33, 63, 64, 65, 96, 127, 128, 129, 161, 257};
    return h;
}

// A transpose's geometry: image 0 the source (rows of w elements), image 1
// the destination (rows of h elements); strides padded by whole elements or
// by bytes, offsets at any byte.
orvt::Geometry randomGeometry(Rng& rng, uint32_t e) {
    const uint32_t unit = rng.range(0, 1) ? e : 1;
    orvt::Geometry g = orvt::randomGeometry(rng, {{e, unit}}, transposeHeights());
    if (rng.range(0, 2) == 0) g.h = uint32_t(rng.range(1, 300));
    g.stride.push_back(orvt::randomStride(rng, g.h * e, unit));
    g.offset.push_back(orvt::randomOffset(rng));
    return g;
}

GuardedImage sourceOf(const orvt::Geometry& g, uint32_t e) { return orvt::planeOf(g, 0, e); }
GuardedImage destinationOf(const orvt::Geometry& g, uint32_t e) {
    return GuardedImage(g.h * e, g.w, g.stride[1], g.offset[1]);
}

::testing::Message describe(const orvt::Geometry& g) {
    return ::testing::Message() << "w=" << g.w << " h=" << g.h << " ss=" << g.stride[0] << " ds=" << g.stride[1]
                                << " off=" << g.offset[0] << "/" << g.offset[1];
}

// The definition: destination row x, element y = source row y, element x.
void transposeByIndex(const GuardedImage& src, GuardedImage& dst, uint32_t w, uint32_t h, uint32_t e) {
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) std::memcpy(dst.row(x) + size_t(y) * e, src.row(y) + size_t(x) * e, e);
}

// The standard paths, then a reservation of 64-byte vectors whose workers
// still lock 128-byte contexts (the u8 workers ask for 128 bytes only).
void forEachTransposePath(const std::function<void(const orvt::PathConfig&)>& fn) {
    orvt::forEachPath(fn);
    if (::testing::Test::HasFatalFailure()) return;
    orvt::PathConfig c;
    c.name = "64-byte reservation, 128-byte locks";
    c.grantedMode = 1;
    c.apply();
    fn(c);
    platform_reset();
}

// One form on the current path: random geometries against the index formula
// and the reference form, byte for byte, nothing touched outside the
// destination rows.
void checkForm(Rng& rng, const Form& c, const orvt::PathConfig& path, const char* target) {
    for (int i = 0; i < 8; ++i) {
        const uint32_t e = c.elemBytes;
        const orvt::Geometry g = randomGeometry(rng, e);
        GuardedImage src = sourceOf(g, e);
        src.fillRandom(rng);
        GuardedImage want = destinationOf(g, e), ref = destinationOf(g, e), got = destinationOf(g, e);
        transposeByIndex(src, want, g.w, g.h, e);
        const auto ctx = describe(g) << " " << c.name << " " << target << " " << path.name;
        ASSERT_EQ(c.ref(src.data(), g.w, g.h, g.stride[0], ref.data(), g.stride[1]), 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(want, ref, e)) << ctx;
        ASSERT_EQ(c.fn(src.data(), g.w, g.h, g.stride[0], got.data(), g.stride[1]), 0) << ctx;
        ASSERT_TRUE(orvt::sameRows(want, got, e)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
        ASSERT_TRUE(orvt::intact(src)) << ctx;
    }
}

// ---- every path, for every target ----

HWY_BEFORE_TEST(TransposeTargets);

// Every form with vector code on every path equals the index formula and the
// reference form.
TEST_P(TransposeTargets, EveryPathEqualsIndexFormula) {
    Rng rng(2107);
    for (const Form& c : forms()) {
        if (c.elemBytes == 3) continue;  // no vector code: TransposePaths.RGBEveryPathEqualsIndexFormula
        forEachTransposePath([&](const orvt::PathConfig& path) { checkForm(rng, c, path, hwy::TargetName(GetParam())); });
    }
}

class TransposePaths : public orvt::PlatformTest {};

TEST_F(TransposePaths, RGBEveryPathEqualsIndexFormula) {
    Rng rng(2108);
    forEachTransposePath([&](const orvt::PathConfig& path) { checkForm(rng, forms()[3], path, "scalar"); });
}

// Packed rows: strides of 0 become the row sizes.
TEST_F(TransposePaths, ZeroStridesArePacked) {
    Rng rng(3);
    for (const Form& c : forms()) {
        const uint32_t w = 37, h = 45, e = c.elemBytes;
        GuardedImage src(w * e, h), want(h * e, w), got(h * e, w);
        src.fillRandom(rng);
        transposeByIndex(src, want, w, h, e);
        EXPECT_EQ(c.fn(src.data(), w, h, 0, got.data(), 0), 0) << c.name;
        EXPECT_TRUE(orvt::sameRows(want, got, e)) << c.name;
        EXPECT_TRUE(orvt::intact(got)) << c.name;
    }
}

// A single row at a source stride near 2^32: only that row is read, and the
// result is the reference form's, on every path.
TEST_F(TransposePaths, SingleRowAtHugeSourceStride) {
    Rng rng(4);
    for (const Form& c : forms()) {
        const uint32_t w = 300, e = c.elemBytes;
        GuardedImage src(w * e, 1, 0xFFFFFF80u), want(e, w), got(e, w, 0, 1);
        src.fillRandom(rng);
        transposeByIndex(src, want, w, 1, e);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            EXPECT_EQ(c.fn(src.data(), w, 1, src.stride(), got.data(), 0), 0) << c.name << " " << path.name;
            EXPECT_TRUE(orvt::sameRows(want, got, e)) << c.name << " " << path.name;
            EXPECT_TRUE(orvt::intact(got)) << c.name << " " << path.name;
        });
    }
}

// ---- band routines and kernels, for every target ----

// Staging-free tiles on aligned buffers in both modes, and the 128-byte tile
// with every combination of staged source and destination strips, the
// destination starting anywhere in its line.
TEST_P(TransposeTargets, TileRoutinesEqualIndexFormula) {
    Rng rng(31);
    for (int i = 0; i < 60; ++i) {
        orvt::Geometry g = randomGeometry(rng, 1);
        const int kind = i % 3;  // 0: tile mode 1, 1: tile 64-byte mode, 2: tile with staging
        if (kind < 2) {
            g.stride = {(g.w + 127) / 128 * 128, (g.h + 127) / 128 * 128};
            g.offset = {0, 0};
        }
        GuardedImage src = sourceOf(g, 1);
        src.fillRandom(rng);
        GuardedImage want = destinationOf(g, 1), got = destinationOf(g, 1);
        transposeByIndex(src, want, g.w, g.h, 1);
        std::vector<uint8_t> raw(orv::transposeu8ScratchBytes(g.w) + 128, 0xEE);
        uint8_t* slice = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 127) & ~uintptr_t(127));
        if (kind == 2)
            orv::Transposeu8_tileWorker128(src.data(), g.w, g.h, g.stride[0], got.data(), g.stride[1], slice);
        else
            orv::Transposeu8_tile(src.data(), g.w, g.h, g.stride[0], got.data(), g.stride[1], kind == 0 ? 1 : 64);
        const auto ctx = describe(g) << " kind=" << kind;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// The u8 vector path shares 256-column units, cut into row ranges of whole
// 64-row tiles when an image has fewer than eight column units a job: wide
// images with few workers (no row ranges), narrow tall ones with many, the
// last unit of each direction partial, aligned and unaligned buffers.
TEST_P(TransposeTargets, VectorUnitsCoverWideAndTallImages) {
    Rng rng(35);
    struct Case {
        uint32_t w, h, workers;
    } cases[] = {{2100, 70, 1}, {2049, 300, 1}, {8300, 65, 4}, {1100, 129, 4}, {65, 2000, 16}, {300, 1031, 7}};
    for (const Case& c : cases) {
        for (bool aligned : {true, false}) {
            const uint32_t ss = aligned ? (c.w + 127) / 128 * 128 : c.w + 3, ds = aligned ? (c.h + 127) / 128 * 128 : c.h;
            GuardedImage src(c.w, c.h, ss, aligned ? 0 : 5), want(c.h, c.w, ds), got(c.h, c.w, ds, aligned ? 0 : 1);
            src.fillRandom(rng);
            transposeByIndex(src, want, c.w, c.h, 1);
            platform_reset();
            platform_set_workers(c.workers);
            orvTransposeu8(src.data(), c.w, c.h, ss, got.data(), ds);
            const auto ctx = ::testing::Message() << c.w << "x" << c.h << " workers " << c.workers
                                                  << (aligned ? " aligned" : " unaligned");
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
            EXPECT_EQ(orvt::counts().locks, c.workers) << ctx;
        }
    }
    platform_reset();
}

// The strip kernels write source (r, c) to byte 32 * part + r of the
// vector-aligned line at or below dst + c * dstStride, for the whole vectors
// of the width, and nothing else.
TEST_P(TransposeTargets, StripKernelsWriteOnlyTheirPartOfEachLine) {
    Rng rng(32);
    for (uint32_t vlen : {128u, 64u}) {
        for (int i = 0; i < 24; ++i) {
            const uint32_t w = uint32_t(rng.range(1, 520));
            const uint32_t srcStride = (w + vlen - 1) / vlen * vlen + vlen * uint32_t(rng.range(0, 1));
            const uint32_t lineStride = vlen * uint32_t(rng.range(1, 3));
            const uint32_t part = uint32_t(rng.range(0, 5));  // taken modulo the parts of a line
            const uint32_t inLine = uint32_t(rng.range(0, vlen - 1));
            const uint32_t cols = w / vlen * vlen;
            GuardedImage src(w, 32, srcStride, 0);
            src.fillRandom(rng);
            GuardedImage want(lineStride, cols + 1, lineStride, 0), got(lineStride, cols + 1, lineStride, 0);
            want.fill(0x3C);
            got.fill(0x3C);
            const uint32_t at = (part % (vlen / 32)) * 32;
            for (uint32_t c = 0; c < cols; ++c)
                for (uint32_t r = 0; r < 32; ++r) want.row(c)[at + r] = src.row(r)[c];
            if (vlen == 128)
                transposeu8_wmuAlgn128(src.data(), w, srcStride, got.data() + inLine, lineStride, part);
            else
                transposeu8_wmuAlgn(src.data(), w, srcStride, got.data() + inLine, lineStride, part);
            const auto ctx = ::testing::Message() << "vlen=" << vlen << " w=" << w << " part=" << part << " in line "
                                                  << inLine;
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got)) << ctx;
        }
    }
}

// The scalar-path kernels at any width, height and alignment: vector blocks
// of 32 bytes' worth of rows, word blocks for the rest.
TEST_P(TransposeTargets, ScalarKernelsEqualIndexFormula) {
    Rng rng(33);
    using Kernel = std::function<void(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t)>;
    const struct {
        uint32_t e;
        Kernel k;
    } kernels[] = {
        {1, [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d,
               uint32_t ds) { transposeu8_asm(s, w, h, ss, d, ds); }},
        {2,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
             transposeu16_asm(reinterpret_cast<const uint16_t*>(s), w, h, ss, reinterpret_cast<uint16_t*>(d), ds);
         }},
        {4,
         [](const uint8_t* s, uint32_t w, uint32_t h, uint32_t ss, uint8_t* d, uint32_t ds) {
             transposef32_asm(reinterpret_cast<const float*>(s), w, h, ss, reinterpret_cast<float*>(d), ds);
         }},
    };
    for (const auto& k : kernels) {
        for (int i = 0; i < 40; ++i) {
            const uint32_t w = uint32_t(rng.range(1, 80)), h = uint32_t(rng.range(1, 70));
            const uint32_t unit = rng.range(0, 1) ? k.e : 1;
            const uint32_t ss = orvt::randomStride(rng, w * k.e, unit), ds = orvt::randomStride(rng, h * k.e, unit);
            GuardedImage src(w * k.e, h, ss, orvt::randomOffset(rng));
            src.fillRandom(rng);
            GuardedImage want(h * k.e, w, ds), out(h * k.e, w, ds, orvt::randomOffset(rng));
            transposeByIndex(src, want, w, h, k.e);
            k.k(src.data(), w, h, ss, out.data(), ds);
            ASSERT_TRUE(orvt::sameRows(want, out, k.e)) << "e=" << k.e << " w=" << w << " h=" << h;
            ASSERT_TRUE(orvt::intact(out));
        }
    }
}

// The RGB888 kernel: 4 rows, whole 4-pixel blocks.
TEST_F(TransposePaths, RGBKernelEqualsIndexFormula) {
    Rng rng(34);
    for (uint32_t w = 4; w <= 64; w += 4) {
        GuardedImage src(3 * w, 4, 3 * w + 4 * uint32_t(rng.range(0, 3))), want(12, w, 16), got(12, w, 16);
        src.fillRandom(rng);
        transposeByIndex(src, want, w, 4, 3);
        transposeRGB888u8_asm(src.stride(), 16, src.data(), w, got.data());
        ASSERT_TRUE(orvt::sameRows(want, got, 3)) << "w=" << w;
        ASSERT_TRUE(orvt::intact(got));
    }
}

// ---- thresholds, seen through the platform's submissions ----

struct Threshold {
    const char* form;
    uint32_t w, h, offset;
    uint64_t submits;  // with 3 workers
};

class TransposeThresholds : public orvt::PlatformTest, public ::testing::WithParamInterface<Threshold> {};

TEST_P(TransposeThresholds, PoolOrCallersThread) {
    const Threshold t = GetParam();
    for (const Form& c : forms()) {
        if (std::strcmp(c.name, t.form)) continue;
        Rng rng(t.w * 1000 + t.h);
        GuardedImage src(t.w * c.elemBytes, t.h, 0, t.offset), want(t.h * c.elemBytes, t.w),
            got(t.h * c.elemBytes, t.w);
        src.fillRandom(rng);
        transposeByIndex(src, want, t.w, t.h, c.elemBytes);
        platform_set_workers(3);
        c.fn(src.data(), t.w, t.h, 0, got.data(), 0);
        EXPECT_EQ(orvt::counts().submits, t.submits);
        EXPECT_TRUE(orvt::sameRows(want, got, c.elemBytes));
        return;
    }
    FAIL() << "no form " << t.form;
}

INSTANTIATE_TEST_SUITE_P(All, TransposeThresholds,
                         ::testing::Values(Threshold{"orvTransposeu8", 1, 1, 0, 3},     // always the pool
                                           Threshold{"orvTransposeu16", 15, 64, 0, 0},  // narrow: the C body
                                           Threshold{"orvTransposeu16", 16, 31, 0, 0},  // one kernel call
                                           Threshold{"orvTransposeu16", 16, 32, 0, 3},
                                           Threshold{"orvTransposeu16", 16, 64, 2, 3},  // any alignment: the kernels
                                           Threshold{"orvTransposef32", 7, 64, 0, 0},
                                           Threshold{"orvTransposef32", 8, 31, 0, 0},
                                           Threshold{"orvTransposef32", 8, 32, 0, 3},
                                           Threshold{"orvTransposeRGB888u8", 5, 30, 0, 0},
                                           Threshold{"orvTransposeRGB888u8", 5, 31, 0, 3}),
                         [](const auto& info) {
                             return std::string(info.param.form + 12) + "_" + std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h) + "_off" + std::to_string(info.param.offset);
                         });

// ---- the WMU and the platform ----

class TransposePlatform : public orvt::PlatformTest {};

// The u8 workers ask for the 128-byte mode only; those that do not get it
// say so and transpose their bands with the reference form.
TEST_F(TransposePlatform, WorkersLock128OnlyAndWarnOnFailure) {
    Rng rng(41);
    GuardedImage src(300, 200), want(200, 300), got(200, 300);
    src.fillRandom(rng);
    transposeByIndex(src, want, 300, 200, 1);
    platform_set_workers(2);
    platform_fail_lock_modes(1u << 2);
    orvt::LogCapture log;
    orvTransposeu8(src.data(), 300, 200, 0, got.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_EQ(log.count("Warning - WMU could not be locked. Using scalar ref code!", 2), 2u) << log.dump();
    EXPECT_EQ(orvt::counts().lockRequests[2], 2u);
    EXPECT_EQ(orvt::counts().lockRequests[1], 0u);
    EXPECT_EQ(log.count("orvTransposeu8 using WMU implementation: width = 300", 2), 1u) << log.dump();
}

TEST_F(TransposePlatform, NoUnitsNoLocks) {
    Rng rng(42);
    GuardedImage src(200, 100), want(100, 200), got(100, 200);
    src.fillRandom(rng);
    transposeByIndex(src, want, 200, 100, 1);
    platform_set_units(0);
    platform_set_workers(5);
    orvt::LogCapture log;
    orvTransposeu8(src.data(), 200, 100, 0, got.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_EQ(orvt::counts().submits, 5u);
    EXPECT_EQ(orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
    EXPECT_FALSE(log.has("using WMU implementation")) << log.dump();
}

// When the staging scratch cannot be allocated the call reports it and
// still writes the whole transpose, on the scalar path.
TEST_F(TransposePlatform, ScratchRefusalStillTransposes) {
    Rng rng(43);
    GuardedImage src(260, 150, 0, 8), want(150, 260, 0, 1), got(150, 260, 0, 1);
    src.fillRandom(rng);
    transposeByIndex(src, want, 260, 150, 1);
    platform_heap_refuse_nth(1);
    orvt::LogCapture log;
    orvTransposeu8(src.data(), 260, 150, 0, got.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(orvt::intact(got));
    EXPECT_TRUE(log.has("_memAlign => Allocation failed", 2)) << log.dump();
    EXPECT_EQ(log.count("in: orvTransposeu8", 2), 1u) << log.dump();
}

// A refused submission leaves its bands to the coordinator.
TEST_F(TransposePlatform, RefusedSubmissionStillComplete) {
    Rng rng(44);
    for (const Form& c : forms()) {
        for (int32_t units : {4, 0}) {
            const uint32_t w = 140, h = 96, e = c.elemBytes;
            GuardedImage src(w * e, h, 0, 0), want(h * e, w), got(h * e, w);
            src.fillRandom(rng);
            transposeByIndex(src, want, w, h, e);
            platform_reset();
            platform_set_units(units);
            platform_refuse_submit(2);
            c.fn(src.data(), w, h, 0, got.data(), 0);
            EXPECT_TRUE(orvt::sameRows(want, got, e)) << c.name << " units=" << units;
            EXPECT_EQ(orvt::counts().refused, 1u) << c.name;
        }
    }
}

// ---- log texts ----

TEST_F(TransposePlatform, EntryTraceShowsArgumentsAsPassed) {
    for (const Form& c : forms()) {
        uint8_t src[64] = {}, dst[64];
        orvt::LogCapture log;
        c.fn(src, 2, 3, 0, dst, 0);
        char want[256];
        std::snprintf(want, sizeof want, "%s:src=%p, srcWidth=2, srcHeight=3, srcStride=0, dst=%p, dstStride=0", c.name,
                      (void*)src, (void*)dst);
        ASSERT_EQ(log.count(want, 1), 1u) << log.dump();
        EXPECT_STREQ(log.records()[0].file, "orvikArithmZ.cpp");
    }
}

// ---- bad arguments: one report naming the function, nothing written ----

struct BadCall {
    const char* label;
    uint32_t w, h, srcStride, dstStride;
    bool nullSrc, nullDst;
};

class TransposeBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(TransposeBadArguments, OneReportNothingWritten) {
    const BadCall& b = GetParam();
    for (const Form& c : forms()) {
        GuardedImage src(64 * 4, 64), dst(64 * 4, 64);
        dst.fill(0x5A);
        orvt::LogCapture log;
        const uint32_t ss = b.srcStride * c.elemBytes, ds = b.dstStride * c.elemBytes;
        const int rc = c.fn(b.nullSrc ? nullptr : src.data(), b.w, b.h, ss, b.nullDst ? nullptr : dst.data(), ds);
        EXPECT_EQ(rc, c.elemBytes == 3 ? 3 : 0) << c.name;
        EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << c.name << "\n" << log.dump();
        EXPECT_EQ(log.count(std::string("in: ") + c.name, 2), 1u) << c.name << "\n" << log.dump();
        for (uint32_t y = 0; y < 64; ++y)
            for (uint32_t x = 0; x < 64 * 4; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A) << c.name << " " << x << "," << y;
        EXPECT_EQ(orvt::counts().submits, 0u) << c.name;
        EXPECT_EQ(orvt::counts().prepares, 0u) << c.name;
    }
}

// Strides in elements of each form.
INSTANTIATE_TEST_SUITE_P(All, TransposeBadArguments,
                         ::testing::Values(BadCall{"ShortDstStride", 40, 50, 0, 49, false, false},
                                           BadCall{"ShortSrcStride", 40, 50, 39, 0, false, false},
                                           BadCall{"ZeroHeight", 40, 0, 0, 0, false, false},
                                           BadCall{"ZeroWidth", 0, 50, 0, 0, false, false},
                                           BadCall{"NullSrc", 40, 50, 0, 0, true, false},
                                           BadCall{"NullDst", 40, 50, 0, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TransposePlatform, RGBReferenceChecksItsArguments) {
    uint8_t src[3 * 8 * 8] = {}, dst[3 * 8 * 8] = {};
    orvt::LogCapture log;
    EXPECT_EQ(orvTransposeRGB888u8C(src, 8, 8, 23, dst, 24), 3);  // source stride below 3 * 8
    EXPECT_EQ(orvTransposeRGB888u8C(src, 8, 8, 24, dst, 0), 3);   // strides are not defaulted
    EXPECT_EQ(orvTransposeRGB888u8C(nullptr, 8, 8, 24, dst, 24), 3);
    EXPECT_EQ(orvTransposeRGB888u8C(src, 8, 8, 24, dst, 24), 0);
    EXPECT_EQ(log.count("in: orvTransposeRGB888u8C", 2), 3u) << log.dump();
}

// Source widths, and source heights (the destination's row length), whose
// rows need more than 32 bits of bytes, with zero strides and with the
// strides a caller computing the row sizes in 32 bits passes: one report
// (and 3 from the RGB888 form), nothing read or written. (u8 rows always
// fit.)
TEST_F(TransposePlatform, HostileWidthsAreRefused) {
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage), dst(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    // fn(source width, source height, source stride, destination stride)
    const std::pair<uint32_t, std::function<int(uint32_t, uint32_t, uint32_t, uint32_t)>> forms[] = {
        {2,
         [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t ds) {
             orvTransposeu16(reinterpret_cast<const uint16_t*>(src.data()), w, h, ss,
                             reinterpret_cast<uint16_t*>(dst.data()), ds);
             return int(ORV_BAD_ARGUMENT);
         }},
        {4,
         [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t ds) {
             orvTransposef32(reinterpret_cast<const float*>(src.data()), w, h, ss, reinterpret_cast<float*>(dst.data()),
                             ds);
             return int(ORV_BAD_ARGUMENT);
         }},
        {3, [&](uint32_t w, uint32_t h, uint32_t ss, uint32_t ds) {
             return int(orvTransposeRGB888u8(src.data(), w, h, ss, dst.data(), ds));
         }}};
    for (const auto& [pixelBytes, transpose] : forms)
        for (const uint32_t big : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            if (uint64_t(pixelBytes) * big <= UINT32_MAX) continue;  // a row that fits: a call with real rows
            for (const bool wide : {true, false})
                for (const bool given : {false, true}) {
                    const uint32_t w = wide ? big : 2, h = wide ? 2 : big;
                    orvt::LogCapture log;
                    EXPECT_EQ(transpose(w, h, given ? pixelBytes * w : 0, given ? pixelBytes * h : 0), ORV_BAD_ARGUMENT)
                        << pixelBytes << " bytes, " << w << " x " << h << " given=" << given;
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
                }
        }
    for (uint32_t x = 0; x < 64; ++x) ASSERT_TRUE(src.row(0)[x] == 0x5A && dst.row(0)[x] == 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace

namespace {

using orvt::hostile::Entry;

// A transpose of w x h elements of e bytes into h x w.
template <class T, class F>
Entry transposeEntry(const char* name, uint32_t w, uint32_t h, uint32_t e, F f) {
    return Entry{name, {{w * e, h, 0, false}, {h * e, w, 1, true}}, [=](uint8_t* const* p, const uint32_t* s) {
                     return f(reinterpret_cast<const T*>(p[0]), w, h, s[0], reinterpret_cast<T*>(p[1]), s[1]);
                 }};
}

template <class T>
auto voidCall(void (*f)(const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    return [f](const T* a, uint32_t w, uint32_t h, uint32_t ss, T* b, uint32_t ds) { return f(a, w, h, ss, b, ds), -1; };
}

std::vector<Entry> transposeEntries(uint32_t w, uint32_t h) {
    return {transposeEntry<uint8_t>("orvTransposeu8", w, h, 1, voidCall(orvTransposeu8)),
            transposeEntry<uint16_t>("orvTransposeu16", w, h, 2, voidCall(orvTransposeu16)),
            transposeEntry<float>("orvTransposef32", w, h, 4, voidCall(orvTransposef32)),
            transposeEntry<uint8_t>("orvTransposeRGB888u8", w, h, 3,
                                    [](const uint8_t* a, uint32_t w, uint32_t h, uint32_t ss, uint8_t* b, uint32_t ds) {
                                        return int(orvTransposeRGB888u8(a, w, h, ss, b, ds));
                                    })};
}

}  // namespace

TEST(TransposeHostile, StrideBelowItsRowRefused) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 40u}) orvt::hostile::expectStrideBelowRowRefused(transposeEntries(w, 37));
}

TEST(TransposeHostile, EachAllocationRefusedWholeOrUntouched) {
    orvt::LogCapture log;
    for (uint32_t w : {21u, 40u}) orvt::hostile::expectEachAllocationRefusedWholeOrUntouched(transposeEntries(w, 37));
}
