// Absolute difference: every path against the reference forms on every
// target, the kernels in the harness, the vector path's staging, exact-size
// buffers, in-place calls, exact values, thresholds, how each entry uses the
// platform, log texts, bad arguments and hostile strides.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arith/absdiff/absdiff.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- every entry in one shape ----
//
// s2 is the second image of the image forms, values the per-channel
// operands of the value forms (read as the element type).
using Call = std::function<void(const void* s1, const void* s2, const uint8_t* values, uint32_t w, uint32_t h,
                                uint32_t ss, void* d, uint32_t ds)>;

struct Form {
    const char* name;
    uint32_t elem, ch;
    bool image;
    Call fn, ref;
};

template <class T>
Call img(void (*f)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    return [f](const void* a, const void* b, const uint8_t*, uint32_t w, uint32_t h, uint32_t ss, void* d,
               uint32_t ds) { f(static_cast<const T*>(a), static_cast<const T*>(b), w, h, ss, static_cast<T*>(d), ds); };
}
template <class T>
T val(const uint8_t* v, int i) {
    T x;
    std::memcpy(&x, v + i * sizeof(T), sizeof x);
    return x;
}
// A value form with N per-channel operands.
template <class T, size_t N, class F>
Call valueCall(F f) {
    return [f](const void* a, const void*, const uint8_t* v, uint32_t w, uint32_t h, uint32_t ss, void* d,
               uint32_t ds) {
        [&]<size_t... I>(std::index_sequence<I...>) {
            f(static_cast<const T*>(a), val<T>(v, int(I))..., w, h, ss, static_cast<T*>(d), ds);
        }(std::make_index_sequence<N>{});
    };
}

const std::vector<Form>& forms() {
    static const std::vector<Form> f = {
        {"orvAbsDiffu8", 1, 1, true, img(orvAbsDiffu8), img(orvAbsDiffu8C)},
        {"orvAbsDiffs32", 4, 1, true, img(orvAbsDiffs32), img(orvAbsDiffs32C)},
        {"orvAbsDifff32", 4, 1, true, img(orvAbsDifff32), img(orvAbsDifff32C)},
        {"orvAbsDiffVu8", 1, 1, false, valueCall<uint8_t, 1>(orvAbsDiffVu8), valueCall<uint8_t, 1>(orvAbsDiffVu8C)},
        {"orvAbsDiffVc3u8", 1, 3, false, valueCall<uint8_t, 3>(orvAbsDiffVc3u8), valueCall<uint8_t, 3>(orvAbsDiffVc3u8C)},
        {"orvAbsDiffVc4u8", 1, 4, false, valueCall<uint8_t, 4>(orvAbsDiffVc4u8), valueCall<uint8_t, 4>(orvAbsDiffVc4u8C)},
        {"orvAbsDiffVs32", 4, 1, false, valueCall<int32_t, 1>(orvAbsDiffVs32), valueCall<int32_t, 1>(orvAbsDiffVs32C)},
        {"orvAbsDiffVc3s32", 4, 3, false, valueCall<int32_t, 3>(orvAbsDiffVc3s32), valueCall<int32_t, 3>(orvAbsDiffVc3s32C)},
        {"orvAbsDiffVc4s32", 4, 4, false, valueCall<int32_t, 4>(orvAbsDiffVc4s32), valueCall<int32_t, 4>(orvAbsDiffVc4s32C)},
        {"orvAbsDiffVf32", 4, 1, false, valueCall<float, 1>(orvAbsDiffVf32), valueCall<float, 1>(orvAbsDiffVf32C)},
        {"orvAbsDiffVc3f32", 4, 3, false, valueCall<float, 3>(orvAbsDiffVc3f32), valueCall<float, 3>(orvAbsDiffVc3f32C)},
        {"orvAbsDiffVc4f32", 4, 4, false, valueCall<float, 4>(orvAbsDiffVc4f32), valueCall<float, 4>(orvAbsDiffVc4f32C)},
    };
    return f;
}

const Form& form(const std::string& name) {
    for (const Form& f : forms())
        if (name == f.name) return f;
    throw std::runtime_error("no form " + name);
}

bool isFloat(const Form& f) { return std::strstr(f.name, "f32") != nullptr; }

// Random contents; float images get finite values so that NaN payloads do
// not matter to the byte compare.
void fillFor(const Form& f, GuardedImage& img, Rng& rng) {
    img.fillRandom(rng);
    if (!isFloat(f)) return;
    for (uint32_t y = 0; y < img.height(); ++y)
        for (uint32_t x = 0; x + 4 <= img.rowBytes(); x += 4) {
            const float v = rng.f32(-500.f, 500.f);
            std::memcpy(img.row(y) + x, &v, 4);
        }
}

void fillValues(const Form& f, uint8_t* values, Rng& rng) {
    rng.fill(values, 16);
    if (!isFloat(f)) return;
    for (int i = 0; i < 4; ++i) {
        const float v = rng.f32(-500.f, 500.f);
        std::memcpy(values + 4 * i, &v, 4);
    }
}

// Images allocated to the byte: (h - 1) * stride + row bytes, nothing before
// or after but the allocator's red zones. Under the address sanitizer any
// read or write outside them (a whole-vector load past the last row, a
// staging copy that reads before a row) is reported.
struct Exact {
    uint8_t* block = nullptr;
    uint8_t* data = nullptr;
    size_t bytes = 0;
    Exact(size_t n, uint32_t off) : bytes(n) {
        void* p = nullptr;
        if (posix_memalign(&p, 128, off + n + (off + n == 0)) != 0) throw std::bad_alloc();
        block = static_cast<uint8_t*>(p);
        data = block + off;
    }
    ~Exact() { std::free(block); }
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
};

size_t planeBytes(uint32_t row, uint32_t h, uint32_t stride) { return h ? size_t(h - 1) * stride + row : 0; }

bool sameRowsExact(const Exact& a, const Exact& b, uint32_t row, uint32_t h, uint32_t stride) {
    for (uint32_t y = 0; y < h; ++y)
        if (std::memcmp(a.data + size_t(y) * stride, b.data + size_t(y) * stride, row)) return false;
    return true;
}

// ---- the kernels in the harness ----
//
// The vector row kernel takes rows at any address; the scalar-unit row
// kernels take what their row operation says; the reference is the row of
// the operation's C form.

const uint8_t kU8Values[4] = {7, 200, 0, 255};
const int32_t kS32Values[4] = {INT32_MIN, 5, -7, INT32_MAX};
const float kF32Values[4] = {1.5f, -0.0f, 1e30f, -3.25f};

orvt::KernelEntry unitKernel(const char* name, const orv::RowOp& op, uint32_t srcBytes, const void* values) {
    auto args = [values](uint32_t w) {
        orv::RowArgs a;
        a.width = w;
        a.height = 1;
        a.params = values;
        return a;
    };
    std::vector<uint32_t> sources(op.sources, srcBytes);
    return {name,
            sources,
            srcBytes,
            [&op, args](const uint8_t* const* s, uint8_t* d, uint32_t w) { op.cform(args(w), s, d, 1); },
            [&op, args](const uint8_t* const* s, uint8_t* d, uint32_t w) { op.unit(args(w), s, d); },
            op.unitMinWidth,
            1,
            op.unitAlign,
            true};
}

// [u8, s32, f32][1, 3, 4 channels]
const orv::RowOp& valueOp(int type, int channels) {
    return orv::kAbsDiffValueRows[type][channels == 1 ? 0 : channels == 3 ? 1 : 2];
}

const orvt::KernelRegistrar kKernels({
    {"AbsDiffu8ZAligned_wmu_asm", {1, 1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { orvAbsDiffu8C(s[0], s[1], w, 1, w, d, w); },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { AbsDiffu8ZAligned_wmu_asm(s[0], s[1], w, w, d, 128); },
     1, 1, 1, true},
    unitKernel("AbsDiffu8ZAligned", orv::kAbsDiffu8Rows, 1, nullptr),
    unitKernel("AbsDiffs32ZAligned", orv::kAbsDiffs32Rows, 4, nullptr),
    unitKernel("AbsDifff32Row", orv::kAbsDifff32Rows, 4, nullptr),
    unitKernel("AbsDiffVu8Aligned", valueOp(0, 1), 1, kU8Values),
    unitKernel("AbsDiffVc3u8Aligned", valueOp(0, 3), 3, kU8Values),
    unitKernel("AbsDiffVc4u8Aligned", valueOp(0, 4), 4, kU8Values),
    unitKernel("AbsDiffVs32Aligned", valueOp(1, 1), 4, kS32Values),
    unitKernel("AbsDiffVc3s32Aligned", valueOp(1, 3), 12, kS32Values),
    unitKernel("AbsDiffVc4s32Aligned", valueOp(1, 4), 16, kS32Values),
    unitKernel("AbsDiffVf32Aligned", valueOp(2, 1), 4, kF32Values),
    unitKernel("AbsDiffVc3f32Aligned", valueOp(2, 3), 12, kF32Values),
    unitKernel("AbsDiffVc4f32Aligned", valueOp(2, 4), 16, kF32Values),
});

// ---- every path on every target ----

HWY_BEFORE_TEST(AbsDiffTargets);

// Every path of every form equals its reference form, with no byte outside
// the destination rows touched: widths 1..300 and around multiples of 128,
// heights around the thresholds, strides packed, padded or multiples of
// 128 (for 32-bit elements sometimes not whole elements), offsets aligned or
// not.
// One call of a form on the path applied, sources sharing the first plane's
// stride, equals the reference form; nothing outside the destination rows
// changes.
void checkForm(const Form& c, const orvt::Geometry& g, const orvt::PathConfig& path, Rng& rng) {
    const uint32_t row = g.w * c.elem * c.ch, ss = g.stride[0], ds = g.stride[2];
    GuardedImage a(row, g.h, ss, g.offset[0]), b(row, g.h, ss, g.offset[1]);
    a.fillRandom(rng);
    b.fillRandom(rng);
    if (isFloat(c)) {
        orvt::sprinkleFloats(a, rng);
        orvt::sprinkleFloats(b, rng);
    }
    uint8_t values[16];
    rng.fill(values, sizeof values);
    GuardedImage want(row, g.h, ds, g.offset[2]), got(row, g.h, ds, g.offset[2]);
    platform_reset();
    c.ref(a.data(), b.data(), values, g.w, g.h, ss, want.data(), ds);
    path.apply();
    c.fn(a.data(), b.data(), values, g.w, g.h, ss, got.data(), ds);
    const auto ctx = ::testing::Message() << c.name << " " << path.name << " w=" << g.w << " h=" << g.h
                                          << " ss=" << ss << " ds=" << ds << " off=" << g.offset[0] << "/"
                                          << g.offset[1] << "/" << g.offset[2];
    ASSERT_TRUE(orvt::sameRows(want, got, c.elem)) << ctx;
    ASSERT_TRUE(orvt::intact(got)) << ctx;
    ASSERT_TRUE(orvt::intact(a) && orvt::intact(b)) << ctx;
}

TEST_P(AbsDiffTargets, EveryPathEqualsReference) {
    Rng rng(1234);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (const Form& c : forms()) {
            for (int i = 0; i < 5; ++i) {
                const uint32_t pixel = c.elem * c.ch;
                const uint32_t unit = rng.range(0, 1) ? c.elem : 1;
                // Sources share one stride (the first plane's); the second keeps its own offset.
                const orvt::Geometry g = orvt::randomGeometry(rng, {{pixel, unit}, {pixel, 1}, {pixel, 1}},
                                                              orvt::thresholdHeights(), 4);
                ASSERT_NO_FATAL_FAILURE(checkForm(c, g, path, rng));
            }
        }
    });
}

// Images of several shares of rows, which the caller and the workers take
// side by side.
TEST_P(AbsDiffTargets, LargeImagesSharedByCallerAndWorkers) {
    Rng rng(4096);
    orvt::forEachLargeImage(forms(), [&](const Form& c, const orvt::LargeShape& l, const orvt::PathConfig& path) {
        const uint32_t pixel = c.elem * c.ch;
        orvt::Geometry g;
        g.w = std::max(1u, l.rowBytes / pixel);
        g.h = l.h;
        const uint32_t stride = l.stride(g.w * pixel, c.elem);
        g.stride = {stride, stride, stride};
        g.offset = {l.offset * c.elem, 0, 0};
        ASSERT_NO_FATAL_FAILURE(checkForm(c, g, path, rng));
    });
}

// The vector kernel alone, for every width 1..1024, at both vector lengths:
// nothing read past its rows (they end where their buffers end), exactly
// width bytes written, equal to the reference.
TEST_P(AbsDiffTargets, VectorKernelEveryWidth) {
    Rng rng(7);
    for (uint32_t w = 1; w <= 1024; ++w) {
        Exact a(w, 0), b(w, 0);
        GuardedImage want(w, 1, 0, 0), got(w, 1, 0, 0);
        rng.fill(a.data, w);
        rng.fill(b.data, w);
        orvAbsDiffu8C(a.data, b.data, w, 1, w, want.data(), w);
        for (uint32_t vlen : {64u, 128u}) {
            AbsDiffu8ZAligned_wmu_asm(a.data, b.data, w, w, got.data(), vlen);
            ASSERT_TRUE(orvt::sameRows(want, got)) << " w=" << w << " vlen=" << vlen;
            ASSERT_TRUE(orvt::intact(got)) << " w=" << w << " vlen=" << vlen;
        }
    }
}

// The vector path of the u8 row operation with every staging combination, at
// both vector lengths, with a scratch block of exactly the size the entry
// asks per worker and images allocated to the byte.
TEST_P(AbsDiffTargets, VectorPathStagesRowsInsideItsScratch) {
    Rng rng(23);
    for (int it = 0; it < 260; ++it) {
        const uint32_t w = uint32_t(rng.range(0, 1) ? rng.range(1, 300) : 128 * rng.range(1, 3) + rng.range(-2, 2));
        const uint32_t h = uint32_t(rng.range(0, 1) ? rng.range(1, 4) : rng.range(5, 41));
        const uint32_t ss = rng.range(0, 1) ? w + uint32_t(rng.range(0, 70)) : (w + 127) / 128 * 128;
        const uint32_t ds = rng.range(0, 1) ? w + uint32_t(rng.range(0, 70)) : (w + 127) / 128 * 128;
        const uint32_t o1 = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        const uint32_t o2 = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        const uint32_t od = rng.range(0, 1) ? 0 : uint32_t(rng.range(1, 127));
        Exact a(planeBytes(w, h, ss), o1), b(planeBytes(w, h, ss), o2);
        GuardedImage want(w, h, ds, od), got(w, h, ds, od);
        rng.fill(a.data, a.bytes);
        rng.fill(b.data, b.bytes);
        orvAbsDiffu8C(a.data, b.data, w, h, ss, want.data(), ds);
        orv::RowArgs args;
        args.src[0] = a.data;
        args.src[1] = b.data;
        args.srcStride[0] = args.srcStride[1] = ss;
        args.dst = got.data();
        args.dstStride = ds;
        args.width = w;
        args.height = h;
        Exact scratch(orv::rowOpScratchBytes(orv::kAbsDiffu8Rows, args), 0);
        const int32_t vlen = rng.range(0, 1) ? 64 : 128;
        orv::runRowOpBand(orv::kAbsDiffu8Rows, args, 0, h, vlen, scratch.data);
        const auto ctx = ::testing::Message() << "vlen=" << vlen << " w=" << w << " h=" << h << " ss=" << ss
                                              << " ds=" << ds << " off=" << o1 << "/" << o2 << "/" << od;
        ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
        ASSERT_TRUE(orvt::intact(got)) << ctx;
    }
}

// ---- exact-size buffers and in-place calls ----

class AbsDiffBuffers : public orvt::PlatformTest {};

TEST_F(AbsDiffBuffers, ExactBuffersOnEveryPath) {
    const std::vector<orvt::PathConfig> paths =
        orvt::standardPaths({orvt::k4Workers, orvt::kNoUnits, orvt::k64ByteGrant, orvt::kAllLocksFail});
    Rng rng(0xE7AC7);
    static const uint32_t widths[] = {1, 3, 33, 127, 128, 129, 261};
    static const uint32_t heights[] = {1, 15, 16, 19, 20, 23};
    static const uint32_t offs[] = {0, 0, 1, 4};
    for (int it = 0; it < 700; ++it) {
        const Form& f = forms()[rng.range(0, forms().size() - 1)];
        const orvt::PathConfig& path = paths[rng.range(0, 3)];
        const uint32_t w = widths[rng.range(0, 6)], h = heights[rng.range(0, 5)];
        const uint32_t row = w * f.elem * f.ch;
        const uint32_t ss = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
        const uint32_t ds = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
        const uint32_t o1 = offs[rng.range(0, 3)], o2 = offs[rng.range(0, 3)], od = offs[rng.range(0, 3)];
        Exact a(planeBytes(row, h, ss), o1), b(planeBytes(row, h, ss), o2);
        Exact want(planeBytes(row, h, ds), od), got(planeBytes(row, h, ds), od);
        rng.fill(a.data, a.bytes);
        rng.fill(b.data, b.bytes);
        if (isFloat(f))
            for (Exact* e : {&a, &b})
                for (size_t i = 0; i + 4 <= e->bytes; i += 4) {
                    const float v = rng.f32(-100.f, 100.f);
                    std::memcpy(e->data + i, &v, 4);
                }
        alignas(16) uint8_t values[16];
        fillValues(f, values, rng);
        platform_reset();
        f.ref(a.data, b.data, values, w, h, ss, want.data, ds);
        path.apply();
        f.fn(a.data, b.data, values, w, h, ss, got.data, ds);
        ASSERT_TRUE(sameRowsExact(want, got, row, h, ds))
            << f.name << " " << path.name << " w=" << w << " h=" << h << " ss=" << ss << " ds=" << ds << " off=" << o1
            << "/" << o2 << "/" << od;
    }
}

// The destination may be one of the sources (same stride): every path gives
// the reference result of the original data.
TEST_F(AbsDiffBuffers, InPlaceOnEveryPath) {
    Rng rng(31);
    static const uint32_t heights[] = {5, 20, 41};
    static const uint32_t offs[] = {0, 0, 1, 4};
    const orvt::PathSet paths = {orvt::k4Workers, orvt::k1Worker, orvt::kNoUnits, orvt::kAllLocksFail,
                                 orvt::k64ByteGrant};
    for (const auto& path : orvt::standardPaths(paths)) {
        for (const Form& f : forms()) {
            for (int variant = 0; variant < (f.image ? 2 : 1); ++variant) {
                const uint32_t w = uint32_t(rng.range(0, 1) ? rng.range(1, 200) : 128 * rng.range(1, 2) + rng.range(-1, 1));
                const uint32_t h = heights[rng.range(0, 2)];
                const uint32_t row = w * f.elem * f.ch;
                const uint32_t stride = rng.range(0, 1) ? row : (row + 127) / 128 * 128;
                const uint32_t o = offs[rng.range(0, 3)], o2 = offs[rng.range(0, 3)];
                GuardedImage a(row, h, stride, o), b(row, h, stride, o2), want(row, h, stride, o);
                fillFor(f, a, rng);
                fillFor(f, b, rng);
                alignas(16) uint8_t values[16];
                fillValues(f, values, rng);
                platform_reset();
                f.ref(a.data(), b.data(), values, w, h, stride, want.data(), stride);
                path.apply();
                // variant 0: dst is the first source; variant 1: dst is the second.
                GuardedImage& inout = variant == 0 ? a : b;
                f.fn(a.data(), b.data(), values, w, h, stride, inout.data(), stride);
                const auto ctx = ::testing::Message() << f.name << " " << path.name << " dst=src" << variant + 1
                                                      << " w=" << w << " h=" << h << " stride=" << stride;
                ASSERT_TRUE(orvt::sameRows(want, inout, f.elem)) << ctx;
                ASSERT_TRUE(orvt::intact(inout)) << ctx;
            }
        }
    }
}

// ---- exact values ----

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
    uint32_t below;
};

class AbsDiffThresholds : public orvt::PlatformTest, public ::testing::WithParamInterface<Threshold> {};

TEST_P(AbsDiffThresholds, PoolFromThreshold) {
    const Threshold t = GetParam();
    const Form& f = form(t.name);
    const uint32_t w = 64;
    for (uint32_t h : {t.below - 1, t.below}) {
        GuardedImage a(w * f.elem * f.ch, h), b(w * f.elem * f.ch, h), d(w * f.elem * f.ch, h);
        platform_reset();
        platform_set_workers(3);
        uint8_t values[16] = {};
        f.fn(a.data(), b.data(), values, w, h, 0, d.data(), 0);
        EXPECT_EQ(orvt::counts().submits, h < t.below ? 0u : 3u) << t.name << " h=" << h;
    }
}

INSTANTIATE_TEST_SUITE_P(All, AbsDiffThresholds,
                         ::testing::Values(Threshold{"orvAbsDiffu8", 20}, Threshold{"orvAbsDiffs32", 20},
                                           Threshold{"orvAbsDifff32", 16}, Threshold{"orvAbsDiffVu8", 20},
                                           Threshold{"orvAbsDiffVc3u8", 20}, Threshold{"orvAbsDiffVc4s32", 20},
                                           Threshold{"orvAbsDiffVf32", 16}, Threshold{"orvAbsDiffVc3f32", 16}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- how each entry uses the platform ----
//
// Only orvAbsDiffu8 prepares a reservation (on every path past its checks,
// the caller's-thread path included) and only its workers ask for a context:
// 128-byte first, 64-byte after a refusal, one warning per worker that gets
// neither. The s32 image form shares rows on the pool whatever the
// alignment; the s32 and f32 value forms and the f32 image form run the
// reference form on the caller's thread when a pointer or stride is not a
// multiple of 4. The f32 image form notes its pool path.

struct UseCase {
    const char* form;
    uint32_t h, off;  // height; byte offset of the first source from a 128-byte boundary
    int32_t units;
    uint32_t failModes;
    uint64_t prepares, submits, req128, req64;
    size_t warnings, notes;
};

class AbsDiffPlatformUse : public orvt::PlatformTest, public ::testing::WithParamInterface<UseCase> {};

TEST_P(AbsDiffPlatformUse, ReservationPoolLocksAndLog) {
    const UseCase c = GetParam();
    const Form& f = form(c.form);
    const uint32_t w = 64, row = w * f.elem * f.ch;
    Rng rng(c.h * 131 + c.off);
    GuardedImage a(row, c.h, row, c.off), b(row, c.h), want(row, c.h), got(row, c.h);
    fillFor(f, a, rng);
    fillFor(f, b, rng);
    alignas(16) uint8_t values[16];
    fillValues(f, values, rng);
    f.ref(a.data(), b.data(), values, w, c.h, row, want.data(), row);
    platform_reset();
    platform_set_workers(3);
    platform_set_units(c.units);
    platform_fail_lock_modes(c.failModes);
    orvt::LogCapture log;
    f.fn(a.data(), b.data(), values, w, c.h, 0, got.data(), 0);
    const platform_counts k = orvt::counts();
    const auto ctx = ::testing::Message() << c.form << " h=" << c.h << " off=" << c.off << " units=" << c.units
                                          << " failModes=" << c.failModes << "\n"
                                          << log.dump();
    EXPECT_EQ(k.prepares, c.prepares) << ctx;
    EXPECT_EQ(k.cleanups, c.prepares) << ctx;
    EXPECT_EQ(k.submits, c.submits) << ctx;
    EXPECT_EQ(k.lockRequests[2], c.req128) << ctx;
    EXPECT_EQ(k.lockRequests[1], c.req64) << ctx;
    EXPECT_EQ(k.lockRequests[0], 0u) << ctx;
    EXPECT_EQ(k.flaggedLocks, 0u) << ctx;
    EXPECT_EQ(log.count("Warning - WMU could not be locked. Worker bailing! lockresult=", 3), c.warnings) << ctx;
    EXPECT_EQ(log.count("orvAbsDifff32 Multi threaded implemenation ", 2), c.notes) << ctx;
    if (c.h) {
        EXPECT_TRUE(orvt::sameRows(want, got, f.elem)) << ctx;
    } else {
        EXPECT_EQ(log.count("Assert failure encountered at line no. ", 2), 1u) << ctx;
    }
    EXPECT_TRUE(orvt::intact(got)) << ctx;
}

constexpr uint32_t k128Fails = 1u << 2, kBothFail = (1u << 1) | (1u << 2);

INSTANTIATE_TEST_SUITE_P(
    All, AbsDiffPlatformUse,
    ::testing::Values(
        // form, h, off, units, failModes -> prepares, submits, 128-byte and 64-byte requests, warnings, notes
        UseCase{"orvAbsDiffu8", 19, 0, 4, 0, 1, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 19, 0, 4, kBothFail, 1, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 4, 0, 1, 3, 3, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 0, 0, 1, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffu8", 20, 0, 4, k128Fails, 1, 3, 3, 3, 0, 0},
        UseCase{"orvAbsDiffu8", 41, 1, 4, kBothFail, 1, 3, 3, 3, 3, 0},
        UseCase{"orvAbsDiffu8", 0, 0, 4, 0, 0, 0, 0, 0, 0, 0},  // a failed check comes before the reservation
        UseCase{"orvAbsDiffs32", 19, 0, 4, kBothFail, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffs32", 20, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffs32", 40, 2, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDifff32", 15, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDifff32", 16, 0, 4, kBothFail, 0, 3, 0, 0, 0, 1},
        UseCase{"orvAbsDifff32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVu8", 20, 1, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3u8", 20, 1, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4u8", 19, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4u8", 20, 0, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVs32", 20, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVs32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3s32", 19, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3s32", 20, 4, 4, 0, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4s32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVf32", 16, 0, 4, kBothFail, 0, 3, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVf32", 40, 2, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc3f32", 40, 1, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4f32", 15, 0, 4, 0, 0, 0, 0, 0, 0, 0},
        UseCase{"orvAbsDiffVc4f32", 16, 4, 4, 0, 0, 3, 0, 0, 0, 0}),
    [](const auto& info) {
        const UseCase& c = info.param;
        return std::string(c.form).substr(10) + "_h" + std::to_string(c.h) + "_off" + std::to_string(c.off) + "_u" +
               std::to_string(c.units) + "_f" + std::to_string(c.failModes);
    });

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

// The vector kernel takes rows at any address, so an unaligned source asks
// for no scratch: with the heap refusing, nothing is requested and every row
// is computed.
TEST_F(AbsDiffPlatform, UnalignedSourceAsksNoScratch) {
    Rng rng(6);
    GuardedImage a(200, 40, 256), b(200, 40, 256, 1), want(200, 40, 256), got(200, 40, 256);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvAbsDiffu8C(a.data(), b.data(), 200, 40, 256, want.data(), 256);
    platform_heap_refuse_nth(1);
    orvt::LogCapture log;
    orvAbsDiffu8(a.data(), b.data(), 200, 40, 256, got.data(), 256);
    platform_heap_refuse_nth(0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_FALSE(log.has("_memAlign => Allocation failed", 2)) << log.dump();
    EXPECT_FALSE(log.has("Failed to allocate memory for scratch buffer for orvAbsDiffU8", 3)) << log.dump();
}

// With the heap refusing every request, no layout asks for scratch (nothing
// is staged) and every row is computed, inside its rows.
TEST_F(AbsDiffPlatform, NoLayoutAsksForScratch) {
    struct ScratchCase {
        const char* what;
        uint32_t off1, off2, offd, ss, ds, h;
        int32_t units;
    };
    const ScratchCase cases[] = {
        {"everything 128-aligned", 0, 0, 0, 256, 256, 40, 4},
        {"src2 one byte off", 0, 1, 0, 256, 256, 40, 4},
        {"src1 one byte off", 1, 0, 0, 256, 256, 40, 4},
        {"dst 64 bytes off", 0, 0, 64, 256, 256, 40, 4},
        {"source stride 200", 0, 0, 0, 200, 256, 40, 4},
        {"destination stride 264", 0, 0, 0, 256, 264, 40, 4},
        {"no units", 0, 1, 0, 256, 256, 40, 0},
        {"19 rows", 0, 1, 0, 256, 256, 19, 4},
    };
    Rng rng(21);
    const uint32_t w = 200;
    for (const ScratchCase& c : cases) {
        GuardedImage a(w, c.h, c.ss, c.off1), b(w, c.h, c.ss, c.off2), want(w, c.h, c.ds, c.offd),
            got(w, c.h, c.ds, c.offd);
        a.fillRandom(rng);
        b.fillRandom(rng);
        orvAbsDiffu8C(a.data(), b.data(), w, c.h, c.ss, want.data(), c.ds);
        platform_reset();
        platform_set_units(c.units);
        orvt::LogCapture log;
        platform_heap_refuse_all(1);
        orvAbsDiffu8(a.data(), b.data(), w, c.h, c.ss, got.data(), c.ds);
        platform_heap_refuse_all(0);
        EXPECT_EQ(log.count("_memAlign => Allocation failed", 2), 0u) << c.what << "\n" << log.dump();
        EXPECT_EQ(log.count("Failed to allocate memory for scratch buffer for orvAbsDiffU8", 3), 0u) << c.what;
        EXPECT_TRUE(orvt::sameRows(want, got)) << c.what;
        EXPECT_TRUE(orvt::intact(got)) << c.what;
    }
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

// ---- scratch for wide strides ----
//
// The vector path's scratch of one worker holds a staged row of each source
// at roundup(srcStride, 128) and a destination row after them; its size must
// not wrap in 32 bits (a wrapped size is a small block that the staging
// copies overrun). A size of 0 means "cannot be had".
TEST(AbsDiffScratch, SizeCoversTheStagedRowsForWideStrides) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {1000, 256},         {1u << 20, 1u << 20}, {1u << 28, 256},   {1000, 1u << 31},
        {(1u << 30) - 128, 256}, {1u << 30, 256}, {0xC0000000u, 256}, {0xFFFFFF00u, 0xFFFFFF00u},
    };
    for (const auto& [ss, ds] : cases) {
        orv::RowArgs a;
        a.srcStride[0] = a.srcStride[1] = ss;
        a.dstStride = ds;
        const uint64_t got = uint64_t(orv::rowOpScratchBytes(orv::kAbsDiffu8Rows, a));
        const uint64_t staged = (uint64_t(ss) + 127) / 128 * 128;
        const uint64_t need = 2 * staged + std::min(ss, ds);  // a row is at most min(ss, ds) bytes
        EXPECT_TRUE(got == 0 || got >= need) << "srcStride=" << ss << " dstStride=" << ds << ": " << got
                                             << " bytes for " << need << " needed";
    }
}

// A single row with strides near 4 GiB (never stepped over) is computed on
// every path as the C form computes it, by every form; the buffers hold the
// row only.
TEST_F(AbsDiffPlatform, SingleRowWithStridesNear4GiB) {
    Rng rng(9);
    for (const auto& path : orvt::standardPaths()) {
        for (const Form& f : forms()) {
            const uint32_t row = 40 * f.elem * f.ch;
            Exact a(row, 0), b(row, 0), want(row, 0), got(row, 0);
            rng.fill(a.data, row);
            rng.fill(b.data, row);
            alignas(16) uint8_t values[16];
            fillValues(f, values, rng);
            f.ref(a.data, b.data, values, 40, 1, 0xFFFFFF80u, want.data, 0xFFFFFF80u);
            path.apply();
            f.fn(a.data, b.data, values, 40, 1, 0xFFFFFF80u, got.data, 0xFFFFFF80u);
            platform_reset();
            ASSERT_EQ(std::memcmp(want.data, got.data, row), 0) << f.name << " [" << path.name << "]";
        }
    }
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

std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

std::string expand(std::string t, const void* s, const void* s2, const void* d) {
    const std::pair<const char*, std::string> subs[] = {{"{s}", ptr(s)}, {"{t}", ptr(s2)}, {"{d}", ptr(d)}};
    for (const auto& [key, v] : subs)
        for (size_t at; (at = t.find(key)) != std::string::npos;) t.replace(at, std::strlen(key), v);
    return t;
}

struct TraceCase {
    const char* what;
    std::function<void(uint8_t* s, uint8_t* t, uint8_t* d)> call;
    std::vector<const char*> lines;
};

// The entry traces: exact texts, arguments as passed.
TEST_F(AbsDiffPlatform, EntryTraces) {
#define S32(p) reinterpret_cast<int32_t*>(p)
#define F32(p) reinterpret_cast<float*>(p)
    const TraceCase cases[] = {
        {"s32", [](uint8_t* s, uint8_t* t, uint8_t* d) { orvAbsDiffs32(S32(s), S32(t), 5, 2, 0, S32(d), 0); },
         {"orvAbsDiffs32:src1={s}, src2={t}, srcWidth=5, srcHeight=2, srcStride=0, dst={d}, dstStride=0"}},
        {"f32", [](uint8_t* s, uint8_t* t, uint8_t* d) { orvAbsDifff32(F32(s), F32(t), 3, 1, 12, F32(d), 16); },
         {"orvAbsDifff32:src1={s}, src2={t}, srcWidth=3, srcHeight=1, srcStride=12, dst={d}, dstStride=16"}},
        {"Vu8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVu8(s, 200, 7, 3, 0, d, 0); },
         {"orvAbsDiffVu8:src={s}, value=200, srcWidth=7, srcHeight=3, srcStride=0, dst={d}, dstStride=0"}},
        {"Vs32", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVs32(S32(s), -5, 4, 2, 0, S32(d), 20); },
         {"orvAbsDiffVs32:src={s}, value=-5, srcWidth=4, srcHeight=2, srcStride=0, dst={d}, dstStride=20"}},
        {"Vf32", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVf32(F32(s), 1.5f, 4, 2, 16, F32(d), 0); },
         {"orvAbsDiffVf32:src={s}, value=1.500000, srcWidth=4, srcHeight=2, srcStride=16, dst={d}, dstStride=0"}},
        {"Vc4u8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4u8(s, 1, 2, 3, 250, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc4u8:src={s}, value1=1, value2=2, value3=3, value4=250, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4u8:dst={d}, dstStride=0"}},
        {"Vc4s32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4s32(S32(s), -1, 2, -3, 4, 5, 2, 0, S32(d), 80); },
         {"orvAbsDiffVc4s32:src={s}, value1=-1, value2=2, value3=-3, value4=4, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4s32:dst={d}, dstStride=80"}},
        {"Vc4f32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc4f32(F32(s), 0.5f, -2.f, 3.25f, 100.f, 5, 2, 0, F32(d), 0); },
         {"orvAbsDiffVc4f32:src={s}, value1=0.500000, value2=-2.000000, value3=3.250000, value4=100.000000, "
          "srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4f32:dst={d}, dstStride=0"}},
        {"Vc3u8", [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3u8(s, 9, 8, 7, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc3u8:src={s}, value1=9, value2=8, value3=7, srcWidth=5, srcHeight=2, srcStride=0, dst={d}",
          "orvAbsDiffVc3u8:dstStride=0"}},
        {"Vc3s32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3s32(S32(s), INT32_MIN, 0, 7, 5, 2, 0, S32(d), 0); },
         {"orvAbsDiffVc3s32:src={s}, value1=-2147483648, value2=0, value3=7, srcWidth=5, srcHeight=2, srcStride=0, "
          "dst={d}",
          "orvAbsDiffVc3s32:dstStride=0"}},
        {"Vc3f32",
         [](uint8_t* s, uint8_t*, uint8_t* d) { orvAbsDiffVc3f32(F32(s), -0.25f, 1e3f, 0.f, 5, 2, 60, F32(d), 0); },
         {"orvAbsDiffVc3f32:src={s}, value1=-0.250000, value2=1000.000000, value3=0.000000, srcWidth=5, "
          "srcHeight=2, srcStride=60, dst={d}",
          "orvAbsDiffVc3f32:dstStride=0"}},
        // A call that fails its checks is traced first, as passed.
        {"Vc4u8 null source", [](uint8_t*, uint8_t*, uint8_t* d) { orvAbsDiffVc4u8(nullptr, 0, 0, 0, 0, 5, 2, 0, d, 0); },
         {"orvAbsDiffVc4u8:src={n}, value1=0, value2=0, value3=0, value4=0, srcWidth=5, srcHeight=2, srcStride=0",
          "orvAbsDiffVc4u8:dst={d}, dstStride=0"}},
    };
#undef S32
#undef F32
    alignas(128) uint8_t s[512] = {}, t[512] = {}, d[512];
    for (const TraceCase& c : cases) {
        orvt::LogCapture log;
        c.call(s, t, d);
        std::vector<std::string> traces;
        for (const auto& r : log.records())
            if (r.level == 1) {
                traces.push_back(r.text);
                EXPECT_STREQ(r.file, "orvikAbsDiffZ.cpp") << c.what;
            }
        std::vector<std::string> want;
        for (const char* l : c.lines) {
            std::string e = expand(l, s, t, d);
            for (size_t at; (at = e.find("{n}")) != std::string::npos;) e.replace(at, 3, ptr(nullptr));
            want.push_back(e);
        }
        EXPECT_EQ(traces, want) << c.what << "\n" << log.dump();
    }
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
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVc3f32(ORVT_F32(s), 1.f, 2.f, 3.f, 64, 0, 0, ORVT_F32(d), 0); }},
        // Row sizes beyond 32 bits are refused, not wrapped.
        BadCall{"s32RowBeyond4GiB", "orvAbsDiffs32",
                [](uint8_t* s, uint8_t* d) {
                    orvAbsDiffs32(ORVT_S32(s), ORVT_S32(s), 0x40000001u, 40, 0, ORVT_S32(d), 0);
                }},
        BadCall{"Vc4u8RowBeyond4GiB", "orvAbsDiffVcXu8_MT",
                [](uint8_t* s, uint8_t* d) { orvAbsDiffVc4u8(s, 1, 2, 3, 4, 0x40000001u, 40, 16, d, 16); }},
        BadCall{"Vc4f32RowBeyond4GiB", "AbsDiffVcXf32",
                [](uint8_t* s, uint8_t* d) {
                    orvAbsDiffVc4f32(ORVT_F32(s), 1.f, 2.f, 3.f, 4.f, 0x10000001u, 40, 64, ORVT_F32(d), 64);
                }}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- rows wider than 32 bits ----

// Widths whose rows need more than 32 bits of bytes, with zero strides and
// with the strides a caller computing the row size in 32 bits passes: every
// form reports and returns without reading or writing a byte. (The u8 image
// and value forms have byte rows, which always fit.)
TEST_F(AbsDiffPlatform, HostileWidthsAreRefused) {
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage), dst(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* s8 = src.data();
    auto* d8 = dst.data();
    const auto* s32 = reinterpret_cast<const int32_t*>(s8);
    const auto* f32 = reinterpret_cast<const float*>(s8);
    auto* d32 = reinterpret_cast<int32_t*>(d8);
    auto* g32 = reinterpret_cast<float*>(d8);
    // fn(width, height, stride of every image)
    const std::pair<uint32_t, std::function<void(uint32_t, uint32_t, uint32_t)>> forms[] = {
        {4, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffs32(s32, s32, w, h, st, d32, st); }},
        {4, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDifff32(f32, f32, w, h, st, g32, st); }},
        {4, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVs32(s32, -9, w, h, st, d32, st); }},
        {4, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVf32(f32, 2.f, w, h, st, g32, st); }},
        {3, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc3u8(s8, 1, 2, 3, w, h, st, d8, st); }},
        {4, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc4u8(s8, 1, 2, 3, 4, w, h, st, d8, st); }},
        {12, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc3s32(s32, 1, 2, 3, w, h, st, d32, st); }},
        {16, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc4s32(s32, 1, 2, 3, 4, w, h, st, d32, st); }},
        {12, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc3f32(f32, 1, 2, 3, w, h, st, g32, st); }},
        {16, [&](uint32_t w, uint32_t h, uint32_t st) { orvAbsDiffVc4f32(f32, 1, 2, 3, 4, w, h, st, g32, st); }},
    };
    for (const auto& [pixelBytes, fn] : forms)
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            if (uint64_t(pixelBytes) * w <= UINT32_MAX) continue;  // a row that fits: a call with real rows
            for (const uint32_t h : {1u, 20u})
                for (const uint32_t st : {0u, pixelBytes * w}) {
                    orvt::LogCapture log;
                    fn(w, h, st);
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u)
                        << pixelBytes << " bytes, w=" << w << " h=" << h << " stride=" << st << log.dump();
                }
        }
    for (uint32_t x = 0; x < 64; ++x) ASSERT_TRUE(src.row(0)[x] == 0x5A && dst.row(0)[x] == 0x5A) << x;
    EXPECT_EQ(orvt::counts().submits, 0u);
}

}  // namespace
