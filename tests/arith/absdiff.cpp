// Absolute difference: every path against the reference forms, thresholds,
// log texts, bad arguments and platform failures.
#include <cmath>
#include <functional>

#include "arith/absdiff/absdiff.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

struct Geometry {
    uint32_t w, h, srcStride, dstStride, off1, off2, offd;
};

// Widths 1..300 and around multiples of 128, heights around the pool
// thresholds, strides packed, padded or multiples of 128, offsets aligned or
// not.
Geometry randomGeometry(Rng& rng, uint32_t elemBytes, uint32_t channels) {
    static const uint32_t heights[] = {1, 2, 15, 16, 17, 19, 20, 21, 39, 40, 41, 79, 80, 81, 99};
    Geometry g{};
    g.w = rng.range(0, 2) ? uint32_t(rng.range(1, 300)) : uint32_t(128 * rng.range(1, 4) + rng.range(-3, 3));
    g.h = heights[rng.range(0, sizeof heights / sizeof heights[0] - 1)];
    const uint32_t row = g.w * channels * elemBytes;
    g.srcStride = orvt::randomStride(rng, row, rng.range(0, 1) ? elemBytes : 1);
    g.dstStride = orvt::randomStride(rng, row, rng.range(0, 1) ? elemBytes : 1);
    g.off1 = orvt::randomOffset(rng);
    g.off2 = orvt::randomOffset(rng);
    g.offd = orvt::randomOffset(rng);
    return g;
}

using BinaryFn = std::function<void(const void*, const void*, uint32_t, uint32_t, uint32_t, void*, uint32_t)>;
using ValueFn = std::function<void(const void*, const uint8_t* values, uint32_t, uint32_t, uint32_t, void*, uint32_t)>;

struct BinaryCase {
    const char* name;
    uint32_t elemBytes;
    BinaryFn fn, ref;
};

template <class T>
BinaryFn binary(void (*f)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    return [f](const void* a, const void* b, uint32_t w, uint32_t h, uint32_t ss, void* d, uint32_t ds) {
        f(static_cast<const T*>(a), static_cast<const T*>(b), w, h, ss, static_cast<T*>(d), ds);
    };
}

const std::vector<BinaryCase>& binaryCases() {
    static const std::vector<BinaryCase> cases = {
        {"orvAbsDiffu8", 1, binary(orvAbsDiffu8), binary(orvAbsDiffu8C)},
        {"orvAbsDiffs32", 4, binary(orvAbsDiffs32), binary(orvAbsDiffs32C)},
        {"orvAbsDifff32", 4, binary(orvAbsDifff32), binary(orvAbsDifff32C)},
    };
    return cases;
}

struct ValueCase {
    const char* name;
    uint32_t elemBytes, channels;
    ValueFn fn, ref;
};

template <class T>
const T* vals(const uint8_t* v) { return reinterpret_cast<const T*>(v); }

const std::vector<ValueCase>& valueCases() {
#define ORVT_V1(T, F) [](const void* s, const uint8_t* v, uint32_t w, uint32_t h, uint32_t ss, void* d, uint32_t ds) { \
        F(static_cast<const T*>(s), vals<T>(v)[0], w, h, ss, static_cast<T*>(d), ds); }
#define ORVT_V3(T, F) [](const void* s, const uint8_t* v, uint32_t w, uint32_t h, uint32_t ss, void* d, uint32_t ds) { \
        F(static_cast<const T*>(s), vals<T>(v)[0], vals<T>(v)[1], vals<T>(v)[2], w, h, ss, static_cast<T*>(d), ds); }
#define ORVT_V4(T, F) [](const void* s, const uint8_t* v, uint32_t w, uint32_t h, uint32_t ss, void* d, uint32_t ds) { \
        F(static_cast<const T*>(s), vals<T>(v)[0], vals<T>(v)[1], vals<T>(v)[2], vals<T>(v)[3], w, h, ss, static_cast<T*>(d), ds); }
    static const std::vector<ValueCase> cases = {
        {"orvAbsDiffVu8", 1, 1, ORVT_V1(uint8_t, orvAbsDiffVu8), ORVT_V1(uint8_t, orvAbsDiffVu8C)},
        {"orvAbsDiffVc3u8", 1, 3, ORVT_V3(uint8_t, orvAbsDiffVc3u8), ORVT_V3(uint8_t, orvAbsDiffVc3u8C)},
        {"orvAbsDiffVc4u8", 1, 4, ORVT_V4(uint8_t, orvAbsDiffVc4u8), ORVT_V4(uint8_t, orvAbsDiffVc4u8C)},
        {"orvAbsDiffVs32", 4, 1, ORVT_V1(int32_t, orvAbsDiffVs32), ORVT_V1(int32_t, orvAbsDiffVs32C)},
        {"orvAbsDiffVc3s32", 4, 3, ORVT_V3(int32_t, orvAbsDiffVc3s32), ORVT_V3(int32_t, orvAbsDiffVc3s32C)},
        {"orvAbsDiffVc4s32", 4, 4, ORVT_V4(int32_t, orvAbsDiffVc4s32), ORVT_V4(int32_t, orvAbsDiffVc4s32C)},
        {"orvAbsDiffVf32", 4, 1, ORVT_V1(float, orvAbsDiffVf32), ORVT_V1(float, orvAbsDiffVf32C)},
        {"orvAbsDiffVc3f32", 4, 3, ORVT_V3(float, orvAbsDiffVc3f32), ORVT_V3(float, orvAbsDiffVc3f32C)},
        {"orvAbsDiffVc4f32", 4, 4, ORVT_V4(float, orvAbsDiffVc4f32), ORVT_V4(float, orvAbsDiffVc4f32C)},
    };
#undef ORVT_V1
#undef ORVT_V3
#undef ORVT_V4
    return cases;
}

class AbsDiffPaths : public orvt::PlatformTest {};

// Every path of every image-image form equals its reference form, with no
// byte outside the destination rows touched.
TEST_F(AbsDiffPaths, ImageFormsEqualReference) {
    Rng rng(1234);
    orvt::forEachTarget([&](const char* target) {
        for (const auto& path : orvt::standardPaths()) {
            for (const auto& c : binaryCases()) {
                for (int i = 0; i < 6; ++i) {
                    const Geometry g = randomGeometry(rng, c.elemBytes, 1);
                    const uint32_t row = g.w * c.elemBytes;
                    GuardedImage a(row, g.h, g.srcStride, g.off1), b(row, g.h, g.srcStride, g.off2);
                    a.fillRandom(rng);
                    b.fillRandom(rng);
                    if (c.elemBytes == 4 && c.name[10] == 'f') {
                        orvt::sprinkleFloats(a, rng);
                        orvt::sprinkleFloats(b, rng);
                    }
                    // The second source shares the first one's stride; the reference reads b through it too.
                    GuardedImage want(row, g.h, g.dstStride, g.offd), got(row, g.h, g.dstStride, g.offd);
                    platform_reset();
                    c.ref(a.data(), b.data(), g.w, g.h, g.srcStride, want.data(), g.dstStride);
                    path.apply();
                    c.fn(a.data(), b.data(), g.w, g.h, g.srcStride, got.data(), g.dstStride);
                    const auto ctx = ::testing::Message() << c.name << " " << target << " " << path.name << " w=" << g.w
                                                          << " h=" << g.h << " ss=" << g.srcStride << " ds=" << g.dstStride
                                                          << " off=" << g.off1 << "/" << g.off2 << "/" << g.offd;
                    ASSERT_TRUE(orvt::sameRows(want, got, c.elemBytes)) << ctx;
                    ASSERT_TRUE(orvt::intact(got)) << ctx;
                    ASSERT_TRUE(orvt::intact(a) && orvt::intact(b)) << ctx;
                }
            }
        }
    });
}

TEST_F(AbsDiffPaths, ValueFormsEqualReference) {
    Rng rng(99);
    for (const auto& path : orvt::standardPaths()) {
        for (const auto& c : valueCases()) {
            for (int i = 0; i < 5; ++i) {
                const Geometry g = randomGeometry(rng, c.elemBytes, c.channels);
                const uint32_t row = g.w * c.channels * c.elemBytes;
                GuardedImage s(row, g.h, g.srcStride, g.off1);
                s.fillRandom(rng);
                if (c.elemBytes == 4 && std::strstr(c.name, "f32")) orvt::sprinkleFloats(s, rng);
                uint8_t values[16];
                rng.fill(values, sizeof values);
                GuardedImage want(row, g.h, g.dstStride, g.offd), got(row, g.h, g.dstStride, g.offd);
                platform_reset();
                c.ref(s.data(), values, g.w, g.h, g.srcStride, want.data(), g.dstStride);
                path.apply();
                c.fn(s.data(), values, g.w, g.h, g.srcStride, got.data(), g.dstStride);
                const auto ctx = ::testing::Message() << c.name << " " << path.name << " w=" << g.w << " h=" << g.h
                                                      << " ss=" << g.srcStride << " ds=" << g.dstStride;
                ASSERT_TRUE(orvt::sameRows(want, got, c.elemBytes)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
        }
    }
}

// The vector kernel alone, for every width 1..1024 and every target: exactly
// width bytes written, equal to the reference.
TEST_F(AbsDiffPaths, VectorKernelEveryWidth) {
    Rng rng(7);
    orvt::forEachTarget([&](const char* target) {
        for (uint32_t w = 1; w <= 1024; ++w) {
            GuardedImage a(w, 1, 0, 0), b(w, 1, 0, 0), want(w, 1, 0, 0), got(w, 1, 0, 0);
            a.fillRandom(rng);
            b.fillRandom(rng);
            orvAbsDiffu8C(a.data(), b.data(), w, 1, w, want.data(), w);
            AbsDiffu8ZAligned_wmu_asm(a.data(), b.data(), w, w, got.data(), 128);
            ASSERT_TRUE(orvt::sameRows(want, got)) << target << " w=" << w;
            ASSERT_TRUE(orvt::intact(got)) << target << " w=" << w;
        }
    });
}

// The row function with every staging combination, at both vector lengths.
TEST_F(AbsDiffPaths, RowFunctionStagesUnalignedRows) {
    Rng rng(11);
    for (uint32_t vlen : {64u, 128u}) {
        for (int i = 0; i < 60; ++i) {
            const Geometry g = randomGeometry(rng, 1, 1);
            GuardedImage a(g.w, g.h, g.srcStride, g.off1), b(g.w, g.h, g.srcStride, g.off2);
            GuardedImage want(g.w, g.h, g.dstStride, g.offd), got(g.w, g.h, g.dstStride, g.offd);
            a.fillRandom(rng);
            b.fillRandom(rng);
            std::vector<uint8_t> raw(orv::absDiffScratchBytes(g.srcStride, g.dstStride) + 128);
            uint8_t* scratch = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(raw.data()) + 127) & ~uintptr_t(127));
            orvAbsDiffu8C(a.data(), b.data(), g.w, g.h, g.srcStride, want.data(), g.dstStride);
            orv::AbsDiffu8_wmuRows(a.data(), b.data(), g.w, g.h, g.srcStride, got.data(), g.dstStride, vlen, scratch);
            ASSERT_TRUE(orvt::sameRows(want, got)) << "vlen=" << vlen << " w=" << g.w << " h=" << g.h;
            ASSERT_TRUE(orvt::intact(got));
        }
    }
}

TEST(AbsDiffValues, FloatSignBitCleared) {
    const float a[] = {1.0f, -0.0f, 0.0f, 2.0f, -INFINITY};
    const float b[] = {NAN, 0.0f, -0.0f, 5.0f, -INFINITY};
    float d[5];
    orvAbsDifff32(a, b, 5, 1, 0, d, 0);
    EXPECT_TRUE(std::isnan(d[0]) && !std::signbit(d[0]));
    EXPECT_TRUE(d[1] == 0.0f && !std::signbit(d[1]));
    EXPECT_TRUE(d[2] == 0.0f && !std::signbit(d[2]));
    EXPECT_EQ(d[3], 3.0f);
    EXPECT_TRUE(std::isnan(d[4]) && !std::signbit(d[4]));
}

TEST(AbsDiffValues, S32WrapsModulo32Bits) {
    const int32_t a[] = {INT32_MIN, INT32_MAX, -5, 7, INT32_MIN};
    const int32_t b[] = {1, -1, 5, -7, 0};
    int32_t d[5];
    orvAbsDiffs32(a, b, 5, 1, 0, d, 0);
    EXPECT_EQ(d[0], INT32_MAX);  // -2^31 - 1 wraps to 2^31 - 1
    EXPECT_EQ(d[1], INT32_MIN);  // 2^31 wraps to -2^31, whose negation is itself
    EXPECT_EQ(d[2], 10);
    EXPECT_EQ(d[3], 14);
    EXPECT_EQ(d[4], INT32_MIN);
}

TEST(AbsDiffValues, Vc4f32PerChannel) {
    alignas(8) float src[8] = {1, 2, 3, 4, -1, -2, -3, -4};
    alignas(8) float dst[8];
    orvAbsDiffVc4f32(src, 0.5f, 1.0f, -2.0f, 10.0f, 2, 1, 0, dst, 0);
    const float want[8] = {0.5f, 1.0f, 5.0f, 6.0f, 1.5f, 3.0f, 1.0f, 14.0f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

// ---- thresholds, seen through the platform's submission count ----

struct Threshold {
    const char* name;
    uint32_t elemBytes, channels, below;
};

class AbsDiffThresholds : public orvt::PlatformTest, public ::testing::WithParamInterface<Threshold> {};

TEST_P(AbsDiffThresholds, PoolFromThreshold) {
    const Threshold t = GetParam();
    const uint32_t w = 64;
    for (uint32_t h : {t.below - 1, t.below}) {
        GuardedImage a(w * t.elemBytes * t.channels, h), b(w * t.elemBytes * t.channels, h),
            d(w * t.elemBytes * t.channels, h);
        platform_reset();
        platform_set_workers(3);
        uint8_t values[16] = {};
        bool found = false;
        for (const auto& c : binaryCases())
            if (!std::strcmp(c.name, t.name)) {
                c.fn(a.data(), b.data(), w, h, 0, d.data(), 0);
                found = true;
            }
        for (const auto& c : valueCases())
            if (!std::strcmp(c.name, t.name)) {
                c.fn(a.data(), values, w, h, 0, d.data(), 0);
                found = true;
            }
        ASSERT_TRUE(found);
        EXPECT_EQ(orvt::counts().submits, h < t.below ? 0u : 3u) << t.name << " h=" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(All, AbsDiffThresholds,
                         ::testing::Values(Threshold{"orvAbsDiffu8", 1, 1, 20}, Threshold{"orvAbsDiffs32", 4, 1, 20},
                                           Threshold{"orvAbsDifff32", 4, 1, 16}, Threshold{"orvAbsDiffVu8", 1, 1, 20},
                                           Threshold{"orvAbsDiffVc3u8", 1, 3, 20},
                                           Threshold{"orvAbsDiffVc4s32", 4, 4, 20},
                                           Threshold{"orvAbsDiffVf32", 4, 1, 16},
                                           Threshold{"orvAbsDiffVc3f32", 4, 3, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the WMU and the platform ----

class AbsDiffPlatform : public orvt::PlatformTest {};

TEST_F(AbsDiffPlatform, ReservationThreadCountAndNoUnits) {
    GuardedImage a(256, 100), b(256, 100), d(256, 100);
    platform_set_threads(5);
    orvAbsDiffu8(a.data(), b.data(), 256, 100, 0, d.data(), 0);
    EXPECT_EQ(orvt::counts().submits, 5u);
    EXPECT_GT(orvt::counts().locks, 0u);

    platform_reset();
    platform_set_units(0);
    platform_set_workers(2);
    orvAbsDiffu8(a.data(), b.data(), 256, 100, 0, d.data(), 0);
    EXPECT_EQ(orvt::counts().submits, 2u);
    EXPECT_EQ(orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
    EXPECT_EQ(orvt::counts().prepares, 1u);
}

TEST_F(AbsDiffPlatform, LockFailureWarnsAndStillWritesEverything) {
    Rng rng(5);
    GuardedImage a(300, 60), b(300, 60), want(300, 60), got(300, 60);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvAbsDiffu8C(a.data(), b.data(), 300, 60, 300, want.data(), 300);
    platform_fail_lock_modes(6);
    platform_set_workers(2);
    orvt::LogCapture log;
    orvAbsDiffu8(a.data(), b.data(), 300, 60, 0, got.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_EQ(log.count("Warning - WMU could not be locked. Worker bailing! lockresult=-1 dptr->wmuInfo->numUnits=4", 3),
              2u)
        << log.dump();
    // 128-byte first, then 64-byte, by each worker.
    EXPECT_EQ(orvt::counts().lockRequests[2], 2u);
    EXPECT_EQ(orvt::counts().lockRequests[1], 2u);
}

// When the scratch cannot be allocated the call says so and still computes
// the result, on the scalar path.
TEST_F(AbsDiffPlatform, ScratchRefusalFallsBackToScalar) {
    Rng rng(6);
    GuardedImage a(200, 40, 256), b(200, 40, 256, 1), want(200, 40, 256), got(200, 40, 256);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvAbsDiffu8C(a.data(), b.data(), 200, 40, 256, want.data(), 256);
    platform_heap_refuse_nth(1);
    orvt::LogCapture log;
    orvAbsDiffu8(a.data(), b.data(), 200, 40, 256, got.data(), 256);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(log.has("_memAlign => Allocation failed", 2)) << log.dump();
    EXPECT_TRUE(log.has("Failed to allocate memory for scratch buffer for orvAbsDiffU8", 3)) << log.dump();
}

TEST_F(AbsDiffPlatform, RefusedSubmissionStillComplete) {
    Rng rng(8);
    GuardedImage a(130, 90), b(130, 90), want(130, 90), got(130, 90);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvAbsDiffu8C(a.data(), b.data(), 130, 90, 130, want.data(), 130);
    platform_refuse_submit(1);
    orvAbsDiffu8(a.data(), b.data(), 130, 90, 0, got.data(), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
}

// ---- log texts ----

TEST_F(AbsDiffPlatform, EntryTraceShowsArgumentsAsPassed) {
    uint8_t a[4] = {}, b[4] = {}, d[4];
    orvt::LogCapture log;
    orvAbsDiffu8(a, b, 4, 1, 0, d, 0);
    char want[256];
    std::snprintf(want, sizeof want,
                  "orvAbsDiffu8:src1=%p, src2=%p, srcWidth=4, srcHeight=1, srcStride=0, dst=%p, dstStride=0",
                  (void*)a, (void*)b, (void*)d);
    ASSERT_EQ(log.count(want, 1), 1u) << log.dump();
    EXPECT_STREQ(log.records()[0].file, "orvikAbsDiffZ.cpp");
}

TEST_F(AbsDiffPlatform, F32PoolNote) {
    std::vector<float> a(16 * 16), d(16 * 16);
    orvt::LogCapture log;
    orvAbsDifff32(a.data(), a.data(), 16, 16, 0, d.data(), 0);
    EXPECT_EQ(log.count("orvAbsDifff32 Multi threaded implemenation ", 2), 1u) << log.dump();
}

// ---- bad arguments: one report naming the checking routine, nothing written ----

struct BadCall {
    const char* label;
    const char* reportName;
    std::function<void(uint8_t* src, uint8_t* dst)> call;
};

class AbsDiffBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(AbsDiffBadArguments, OneReportNothingWritten) {
    const BadCall& c = GetParam();
    GuardedImage src(64 * 16, 40), dst(64 * 16, 40);
    dst.fill(0x5A);
    orvt::LogCapture log;
    c.call(src.data(), dst.data());
    const std::string text = std::string("in: ") + c.reportName;
    EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << log.dump();
    EXPECT_EQ(log.count(text, 2), 1u) << log.dump();
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 64 * 16; ++x) ASSERT_EQ(dst.row(y)[x], 0x5A) << x << "," << y;
    EXPECT_EQ(orvt::counts().submits, 0u);
}

#define ORVT_U8(p) reinterpret_cast<uint8_t*>(p)
#define ORVT_S32(p) reinterpret_cast<int32_t*>(p)
#define ORVT_F32(p) reinterpret_cast<float*>(p)
INSTANTIATE_TEST_SUITE_P(
    All, AbsDiffBadArguments,
    ::testing::Values(
        BadCall{"u8ZeroWidth", "orvAbsDiffu8", [](uint8_t* s, uint8_t* d) { orvAbsDiffu8(s, s, 0, 40, 0, d, 0); }},
        BadCall{"u8ZeroHeight", "orvAbsDiffu8", [](uint8_t* s, uint8_t* d) { orvAbsDiffu8(s, s, 64, 0, 0, d, 0); }},
        BadCall{"u8NullSrc2", "orvAbsDiffu8", [](uint8_t* s, uint8_t* d) { orvAbsDiffu8(s, nullptr, 64, 40, 0, d, 0); }},
        BadCall{"u8ShortStride", "orvAbsDiffu8", [](uint8_t* s, uint8_t* d) { orvAbsDiffu8(s, s, 64, 40, 63, d, 0); }},
        BadCall{"s32ShortDstStride", "orvAbsDiffs32",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffs32(ORVT_S32(s), ORVT_S32(s), 64, 40, 0, ORVT_S32(d), 255); }},
        BadCall{"f32NullDst", "orvAbsDifff32",
                [](uint8_t* s, uint8_t*) { orvAbsDifff32(ORVT_F32(s), ORVT_F32(s), 64, 40, 0, nullptr, 0); }},
        BadCall{"Vu8NullSrc", "orvAbsDiffVcXu8_MT",
                [](uint8_t*, uint8_t* d) { orvAbsDiffVu8(nullptr, 3, 64, 40, 0, d, 0); }},
        BadCall{"Vc3u8ShortStride", "orvAbsDiffVcXu8_MT",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVc3u8(s, 1, 2, 3, 64, 40, 191, d, 0); }},
        // Misaligned and with a short stride: validated before the choice of path.
        BadCall{"Vs32MisalignedShortStride", "orvAbsDiffVcXs32_MT",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVs32(ORVT_S32(s + 1), 5, 64, 40, 255, ORVT_S32(d), 0); }},
        BadCall{"Vc4s32ZeroWidth", "orvAbsDiffVcXs32_MT",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVc4s32(ORVT_S32(s), 1, 2, 3, 4, 0, 40, 0, ORVT_S32(d), 0); }},
        BadCall{"Vf32MisalignedShortStride", "AbsDiffVcXf32",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVf32(ORVT_F32(s + 2), 1.f, 64, 40, 100, ORVT_F32(d), 0); }},
        BadCall{"Vc3f32ZeroHeight", "AbsDiffVcXf32",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVc3f32(ORVT_F32(s), 1.f, 2.f, 3.f, 64, 0, 0, ORVT_F32(d), 0); }}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
