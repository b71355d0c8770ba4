// Element-wise multiply: the scaled product against its definition, every
// path against the reference forms on every Highway target, the kernels in
// the harness, the exact values, the rejections on both sides of the Halide
// gate, staging and the pool rules.
#include <climits>
#include <cmath>
#include <functional>
#include <limits>

#include "arith/multiply/multiply.h"
#include "kernels.h"
#include "orv_check.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the definition, written independently of the library ----

// floor((p + 2^(s-1)) / 2^s) for s >= 1, p * 2^-s for s <= 0; exact.
__int128 definedQuotient(int64_t p, int64_t s) {
    // A scale factor of 1 or more divides by 2^s, rounding halves toward plus infinity. This makes
    // 3/2 come out as 2 but -3/2 as -1, and the C forms must follow this rule for negative s16
    // products too.
    if (s >= 1) {
        // For shifts this large, half the divisor dwarfs the product, so p / 2^s + 1/2 lies
        // strictly between 0 and 1 and its floor is 0, for a negative p as well. Leaving early
        // also keeps factors such as INT32_MAX away from the 128-bit shifts below, which would be
        // undefined there.
        if (s > 62) return p < 0 && -p > (INT64_C(1) << 61) ? -1 : 0;  // |p| < 2^31 here
        const __int128 num = __int128(p) + (__int128(1) << (s - 1)), den = __int128(1) << s;
        // C++ division truncates toward zero, so a negative numerator is negated, divided rounding
        // up and negated back to get the floor. With p = -5 and s = 2, num is -3 and den is 4:
        // -((3 + 3) / 4) gives -1, where plain division would give 0.
        return num >= 0 ? num / den : -((-num + den - 1) / den);
    }
    // Because s is 64 bits wide, negating INT32_MIN cannot overflow. Capping the shift changes no
    // result: a nonzero p times 2^40 lies outside both destination types and has its low 16 bits
    // clear, and p = 0 stays 0.
    const int64_t k = std::min<int64_t>(-s, 40);  // |p| < 2^31: 2^40 already saturates and wraps to 0
    return __int128(p) << k;
}

// Narrows the exact quotient to D by clamping or by keeping the low bits. For 255 * 255 with s = 1
// the quotient is (65025 + 1) / 2 = 32513: as u8 it saturates to 255 and wraps to 32513 - 127 *
// 256 = 1.
template <class D>
D defined(int64_t p, int64_t s, bool saturate) {
    const __int128 q = definedQuotient(p, s);
    // The comparisons are made in 128 bits, before the cast, so a quotient far outside D is
    // clamped rather than cut first.
    if (saturate) return D(q < std::numeric_limits<D>::min() ? std::numeric_limits<D>::min()
                           : q > std::numeric_limits<D>::max() ? std::numeric_limits<D>::max()
                                                               : q);
    return D(uint64_t(q & 0xffffffffffffffff));  // the low bits
}

// The other tests take the C forms as their expected values, so this test is what ties those forms
// to the arithmetic above. If it fails, the comparisons further down say only that two
// implementations agree.
TEST(MultiplyDefinition, ReferenceFormsFollowTheDefinition) {
    // Every u8 pair, into u8 and s16.
    std::vector<uint8_t> a(65536), b(65536), d8(65536);
    std::vector<int16_t> d16(65536);
    // The low byte of i goes to a and the high byte to b, so each of the 65536 pairs occurs
    // exactly once. Seen as a 256 x 256 image, the column is the first factor and the row the
    // second.
    for (uint32_t i = 0; i < 65536; ++i) a[i] = uint8_t(i), b[i] = uint8_t(i >> 8);
    // The range runs past the turning points on both sides. At s = 16 the largest product still
    // rounds to 1, (65025 + 32768) / 65536, and from 17 on the quotient is 0. At s = -16 the low
    // 16 bits are already clear for any product.
    for (int s = -18; s <= 18; ++s)
        for (int policy = 0; policy <= 1; ++policy) {
            ASSERT_EQ(orvElementMultiplyu8C(a.data(), 256, 256, 256, b.data(), 256, s, policy, d8.data(), 256), 0);
            // Strides count bytes, not elements, hence 512 for a row of 256 s16 values.
            ASSERT_EQ((orv::scaledMultiplyC<uint8_t, int16_t>(a.data(), 256, 256, 256, b.data(), 256, s, policy,
                                                             d16.data(), 512)),
                      0);
            for (uint32_t i = 0; i < 65536; ++i) {
                const int64_t p = int64_t(a[i]) * b[i];
                ASSERT_EQ(d8[i], defined<uint8_t>(p, s, policy)) << a[i] << "*" << b[i] << " s=" << s << " pol=" << policy;
                ASSERT_EQ(d16[i], defined<int16_t>(p, s, policy)) << a[i] << "*" << b[i] << " s=" << s;
            }
        }
    // s16 pairs with the extremes, every scale factor and beyond.
    Rng rng(3);
    constexpr int n = 4096;
    std::vector<int16_t> x(n), y(n), z(n);
    // 181 and -182 put products right at the s16 limits without any scaling: 181 * 181 = 32761
    // still fits, 181 * -182 = -32942 is just too low and -182 * -182 = 33124 just too high. The
    // small values produce the rounding ties, such as 3 * 1 at s = 1.
    static const int16_t specials[] = {-32768, -32767, -1, 0, 1, 2, 3, 181, -182, 32767};
    for (int i = 0; i < n; ++i) {
        x[i] = rng.range(0, 3) ? int16_t(rng.u32()) : specials[rng.range(0, 9)];
        y[i] = rng.range(0, 3) ? int16_t(rng.u32()) : specials[rng.range(0, 9)];
    }
    std::vector<int32_t> scales;
    for (int s = -35; s <= 35; ++s) scales.push_back(s);
    // The far ends check that the C form copes with factors whose negation or use as a shift count
    // would overflow 32-bit arithmetic; INT32_MIN has no 32-bit negation.
    scales.insert(scales.end(), {INT32_MIN, -1000, 1000, INT32_MAX});
    for (int32_t s : scales)
        for (int policy = 0; policy <= 1; ++policy) {
            ASSERT_EQ(orvElementMultiplys16C(x.data(), n, 1, 2 * n, y.data(), 2 * n, s, policy, z.data(), 2 * n), 0);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(z[i], defined<int16_t>(int64_t(x[i]) * y[i], s, policy))
                    << x[i] << "*" << y[i] << " s=" << s << " pol=" << policy;
        }
}

// ---- the functions behind one signature ----

enum class Fn { U8, U8S16, S16, U8U16, F32 };

// The shape shared by the scaled kernels. The factor is only 8 bits wide, there is no policy
// argument because wrapping and saturating are separate kernels, and there is no status, so
// arguments have to be checked before a kernel is called.
template <class S, class D>
using ScaledKernelFn = void (*)(const S*, uint32_t, uint32_t, uint32_t, const S*, uint32_t, int8_t, D*, uint32_t);

struct Kind {
    const char* name;
    Fn fn;
    uint32_t srcBytes, dstBytes;
};

// The order matters: several tests pick entries by index, with 0 as u8, 1 as u8s16 and 2 as s16.
// GatedBandsEqualReference and ZeroStridesArePackedRowsAtEverySize leave out the s16 entry in this
// way, and HostileWidthsAreRefused leaves out u8.
const Kind kScaled[] = {{"orvElementMultiplyu8", Fn::U8, 1, 1},
                        {"orvElementMultiplyu8s16", Fn::U8S16, 1, 2},
                        {"orvElementMultiplys16", Fn::S16, 2, 2}};
const Kind kExact[] = {{"orvElementMultiplyu8u16", Fn::U8U16, 1, 2}, {"orvElementMultiplyf32", Fn::F32, 4, 4}};

// The arguments of any of the five functions. Strides are in bytes, and s and policy are ignored
// for the two exact products. Tests fill it with positional braces, so a change in field order
// silently changes what they pass.
struct Call {
    const void* a;
    uint32_t w, h, as;
    const void* b;
    uint32_t bs;
    int32_t s, policy;
    void* d;
    uint32_t ds;
};

// Drops const so that one untyped Call can carry both sources and destinations. A null pointer
// stays null, which the rejection tests rely on.
template <class T>
T* as(const void* p) { return static_cast<T*>(const_cast<void*>(p)); }

// Calls the public entry point of a function. The two exact products return nothing, so 0 is
// reported for them even when they refuse the call; their refusals can only be seen in the log.
orvStatus run(Fn fn, const Call& c) {
    switch (fn) {
    case Fn::U8: return orvElementMultiplyu8(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, c.s, c.policy, as<uint8_t>(c.d), c.ds);
    case Fn::U8S16: return orvElementMultiplyu8s16(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, c.s, c.policy, as<int16_t>(c.d), c.ds);
    case Fn::S16: return orvElementMultiplys16(as<int16_t>(c.a), c.w, c.h, c.as, as<int16_t>(c.b), c.bs, c.s, c.policy, as<int16_t>(c.d), c.ds);
    case Fn::U8U16: orvElementMultiplyu8u16(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, as<uint16_t>(c.d), c.ds); return 0;
    case Fn::F32: orvElementMultiplyf32(as<float>(c.a), c.w, c.h, c.as, as<float>(c.b), c.bs, as<float>(c.d), c.ds); return 0;
    }
    return -1;
}

// The reference form of each function (u8s16: the scaled body; its policy
// does not matter when scaling down).
orvStatus reference(Fn fn, const Call& c) {
    switch (fn) {
    case Fn::U8: return orvElementMultiplyu8C(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, c.s, c.policy, as<uint8_t>(c.d), c.ds);
    case Fn::U8S16:
        // For s of 1 or more the policy is replaced by 0 without changing a value: the largest u8
        // product gives 32513 at s = 1, which fits s16, so wrapping and saturating agree. From s =
        // 0 down they differ, since 65025 saturates to 32767 but wraps to -511.
        return orv::scaledMultiplyC(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, c.s,
                                    c.s >= 1 ? 0 : c.policy, as<int16_t>(c.d), c.ds);
    case Fn::S16: return orvElementMultiplys16C(as<int16_t>(c.a), c.w, c.h, c.as, as<int16_t>(c.b), c.bs, c.s, c.policy, as<int16_t>(c.d), c.ds);
    case Fn::U8U16: orvElementMultiplyu8u16C(as<uint8_t>(c.a), c.w, c.h, c.as, as<uint8_t>(c.b), c.bs, as<uint16_t>(c.d), c.ds); return 0;
    case Fn::F32: orvElementMultiplyf32C(as<float>(c.a), c.w, c.h, c.as, as<float>(c.b), c.bs, as<float>(c.d), c.ds); return 0;
    }
    return -1;
}

// ---- random geometry ----

// The planes of a call: strides and offsets in whole elements.
orvt::Geometry randomGeometry(Rng& rng, uint32_t srcBytes, uint32_t dstBytes) {
    // The plane order is fixed as src1, src2, destination. checkCall and the tests that overwrite
    // strides index the geometry in this order.
    return orvt::randomGeometry(rng, {{srcBytes, srcBytes}, {srcBytes, srcBytes}, {dstBytes, dstBytes}});
}

// s16 sources with the extreme values sprinkled in; f32 sources with the
// special values.
void fillSources(GuardedImage& img, Rng& rng, Fn fn) {
    // The random fill comes first and the special values are written over it. The u8 functions
    // need nothing more, as random bytes reach 0 and 255 often enough.
    img.fillRandom(rng);
    if (fn == Fn::S16) {
        static const int16_t specials[] = {-32768, 32767, 0, -1, 1};
        // Values are copied in with memcpy because a row may start at an address that is not
        // aligned for its element type.
        for (uint32_t y = 0; y < img.height(); ++y)
            for (uint32_t x = 0; x + 2 <= img.rowBytes(); x += 2)
                if (!rng.range(0, 7)) std::memcpy(img.row(y) + x, &specials[rng.range(0, 4)], 2);
    } else if (fn == Fn::F32) {
        // These reach the corners of float multiplication: 3.4e38 squared overflows to infinity, a
        // subnormal times a small value underflows, infinity times zero makes a NaN, and the
        // signed zeros show whether the sign of a zero product is kept.
        static const float specials[] = {NAN, INFINITY, -INFINITY, -0.0f, 0.0f, 3.4e38f, 1e-45f, -1.0f};
        for (uint32_t y = 0; y < img.height(); ++y)
            for (uint32_t x = 0; x + 4 <= img.rowBytes(); x += 4) {
                const float v = rng.range(0, 5) ? rng.f32(-1e4f, 1e4f) : specials[rng.range(0, 7)];
                std::memcpy(img.row(y) + x, &v, 4);
            }
    }
}

// One call of geometry g against the reference form (with the scale factor
// refScale), the path applied between the two; returns false after
// reporting a failure.
template <class Path>
::testing::AssertionResult checkCall(const Kind& k, Rng& rng, const orvt::Geometry& g, int32_t s, int32_t refScale,
                                     int32_t policy, const Path& path) {
    // The expected and the tested destination are built from the same plane of the geometry, so
    // they share stride and offset and can be compared row by row.
    GuardedImage a = orvt::planeOf(g, 0, k.srcBytes), b = orvt::planeOf(g, 1, k.srcBytes);
    fillSources(a, rng, k.fn);
    fillSources(b, rng, k.fn);
    GuardedImage want = orvt::planeOf(g, 2, k.dstBytes), got = orvt::planeOf(g, 2, k.dstBytes);
    // The order of steps counts here. The platform is reset, the reference runs, and only then is
    // the path applied, so whatever the path sets up meets the call under test and not the
    // reference.
    platform_reset();
    const Call cw{a.data(), g.w, g.h, g.stride[0], b.data(), g.stride[1], refScale, policy, want.data(), g.stride[2]};
    const orvStatus refStatus = reference(k.fn, cw);
    path.apply();
    // The tested call differs from the reference call only in its destination and, where the
    // caller asks for it, its scale factor; sources, strides and policy are the same.
    Call cg = cw;
    cg.s = s;
    cg.d = got.data();
    const orvStatus status = run(k.fn, cg);
    const auto fail = [&]() {
        return ::testing::AssertionFailure() << k.name << " " << path.name << " w=" << g.w << " h=" << g.h
                                             << " strides=" << g.stride[0] << "/" << g.stride[1] << "/" << g.stride[2]
                                             << " offsets=" << g.offset[0] << "/" << g.offset[1] << "/" << g.offset[2]
                                             << " s=" << s << " policy=" << policy << ": ";
    };
    // Equal statuses are not enough: both must be 0. A geometry that both sides refused would
    // otherwise pass without a single value having been compared.
    if (status != refStatus || status != 0) return fail() << "status " << status << ", reference " << refStatus;
    // First the elements inside the rows are compared, then the bytes around the rows of the
    // destination are checked, so a kernel that stores past the end of a row fails even when its
    // products are right.
    if (auto r = orvt::sameRows(want, got, k.dstBytes); !r) return fail() << r.message();
    if (auto r = orvt::intact(got); !r) return fail() << r.message();
    if (!orvt::intact(a) || !orvt::intact(b)) return fail() << "a source changed outside its rows";
    return ::testing::AssertionSuccess();
}

// One random call on the current platform configuration against the
// reference form.
::testing::AssertionResult checkRandomCall(const Kind& k, Rng& rng, const orvt::PathConfig& path) {
    const orvt::Geometry g = randomGeometry(rng, k.srcBytes, k.dstBytes);
    // Mostly small scale factors; every one up to +-31 now and then.
    const int32_t s = rng.range(0, 3) ? int32_t(rng.range(-9, 10)) : int32_t(rng.range(-31, 31));
    // The factor is passed twice because it lies within 8 bits, so the tested function and the
    // reference see the same number on either side of the Halide gate.
    return checkCall(k, rng, g, s, s, int32_t(rng.range(0, 1)), path);
}

// The per-target suite: every Highway target the CPU supports is its own
// test case.
HWY_BEFORE_TEST(MultiplyPaths);

// Every path (Halide, pool with staging, caller's thread, scalar-unit
// kernels, framework with and without the WMU, reference form) of every
// function equals the reference form bit for bit.
TEST_P(MultiplyPaths, EveryPathEqualsReference) {
    // The seed depends on the target, so each target gets its own sequence of calls and a failure
    // repeats exactly when that test case is run again.
    Rng rng(2024 + uint64_t(GetParam()));
    // A failing ASSERT_TRUE returns only from this lambda, so the remaining paths may still run
    // and report after the first failure.
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (const Kind& k : kScaled)
            for (int i = 0; i < 4; ++i) ASSERT_TRUE(checkRandomCall(k, rng, path));
        for (const Kind& k : kExact)
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(checkRandomCall(k, rng, path));
    });
}

// Above the size gate the u8 and u8s16 products are shared among the pool
// in bands of rows: heights around whole bands, every worker count and
// failure (no units, locks refused, submissions refused), any alignment,
// each equal to the reference form; the scale factor counts there by its
// low 8 bits (300 acts as 44, -250 as 6).
TEST_P(MultiplyPaths, GatedBandsEqualReference) {
    Rng rng(4048 + uint64_t(GetParam()));
    // 20 rows is the lowest height that goes to Halide, as HalideGateAndReport shows; with widths
    // of at least 128, each of these sizes is therefore above the gate.
    static const uint32_t heights[] = {20, 21, 39, 40, 41, 59, 61, 97, 161};
    for (const orvt::FailurePath& path : orvt::pathsWithFailures())
        for (const Kind& k : {kScaled[0], kScaled[1]})
            for (const uint32_t h : heights) {
                orvt::Geometry g = randomGeometry(rng, k.srcBytes, k.dstBytes);
                // Width and height are replaced after the geometry was drawn. The strides it holds
                // were drawn for another width, so they must be drawn again below; the offsets are
                // kept.
                g.w = uint32_t(rng.range(128, 420));
                g.h = h;
                // Sources at any byte stride; 16-bit rows at whole elements
                // (odd ones have a test of their own).
                for (uint32_t i = 0; i < 3; ++i) {
                    const uint32_t bytes = i == 2 ? k.dstBytes : k.srcBytes;
                    g.stride[i] = orvt::randomStride(rng, g.w * bytes, i == 2 ? bytes : 1);
                }
                int32_t s = int32_t(rng.range(-17, 17));
                const int32_t ref = s;
                // Adding a multiple of 256 leaves the low 8 bits alone, so the reference keeps the
                // original factor. For example -5 + 512 = 507 is 0x1FB, whose low byte 0xFB is -5
                // again.
                if (!rng.range(0, 3)) s += 256 * int32_t(rng.range(1, 3)) * (rng.range(0, 1) ? 1 : -1);
                ASSERT_TRUE(checkCall(k, rng, g, s, ref, int32_t(rng.range(0, 1)), path));
            }
    // The second pair is the telling one. For a product of 100, a factor of 6 gives (100 + 32) /
    // 64 = 2, while a true -250 would saturate to 255 or wrap to 0. With 300 and 44 the result is
    // 0 either way.
    for (const auto& [s, ref] : {std::pair{300, 44}, std::pair{-250, 6}}) {
        orvt::Geometry g = randomGeometry(rng, 1, 1);
        g.w = 200;
        g.h = 30;
        // One set of strides serves both calls: 400 bytes is a packed row of 200 s16 values and a
        // padded row of 200 bytes.
        g.stride = {200, 200, 400};
        ASSERT_TRUE(checkCall(kScaled[0], rng, g, s, ref, 1, orvt::standardPaths()[0]));
        ASSERT_TRUE(checkCall(kScaled[1], rng, g, s, ref, 0, orvt::standardPaths()[0]));
    }
}

// The kernels alone, every width 1..300 over two rows (so the second row's
// start follows the stride).
TEST_P(MultiplyPaths, KernelsOverTwoRows) {
    using K8 = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, int8_t, uint8_t*, uint32_t);
    using K816 = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, int8_t, int16_t*, uint32_t);
    using K16 = void (*)(const int16_t*, uint32_t, uint32_t, uint32_t, const int16_t*, uint32_t, int8_t, int16_t*, uint32_t);
    struct U8Kernel { K8 k; int policy; };
    struct U816Kernel { K816 k; int policy; };
    struct S16Kernel { K16 k; int policy; };
    // Each kernel is paired with the policy its reference must use. The scale-down and scale-up
    // kernels both get factors of either sign here and must match the saturating reference for all
    // of them.
    const U8Kernel u8[] = {{elementMultiplyu8_wrap_asm, 0}, {elementMultiplyu8_sat_scaleDown_asm, 1}, {elementMultiplyu8_sat_scaleUp_asm, 1}};
    const U816Kernel u816[] = {{elementMultiplyu8s16_wrap_asm, 0}, {elementMultiplyu8s16_sat_scaleUp_asm, 1}};
    const S16Kernel s16[] = {{elementMultiplys16_wrap_asm, 0}, {elementMultiplys16_sat_asm, 1}};
    Rng rng(77);
    {
        for (uint32_t w = 1; w <= 300; ++w) {
            const int8_t s = int8_t(rng.range(-17, 17));
            // Each row is padded to a multiple of 8 bytes plus 8 more, so the second row has the
            // same alignment as the first and there is a gap in which a store past the row end
            // shows. For w = 13 the u8 stride is 16 + 8 = 24.
            const uint32_t st8 = orv::roundUp(w, 8) + 8, st16 = orv::roundUp(2 * w, 8) + 8, st32 = orv::roundUp(4 * w, 8) + 8;
            GuardedImage a8(w, 2, st8), b8(w, 2, st8), a16(2 * w, 2, st16), b16(2 * w, 2, st16), a32(4 * w, 2, st32), b32(4 * w, 2, st32);
            for (GuardedImage* img : {&a8, &b8, &a16, &b16}) img->fillRandom(rng);
            fillSources(a32, rng, Fn::F32);  // one NaN value: the payload of NaN x NaN is not fixed
            fillSources(b32, rng, Fn::F32);
            const auto ctx = ::testing::Message() << "w=" << w << " s=" << int(s);
            for (const auto& k : u8) {
                // Fresh destinations for each kernel, so an element that one kernel fails to write
                // cannot be hidden by the result of the kernel before it.
                GuardedImage want(w, 2, st8), got(w, 2, st8);
                orvElementMultiplyu8C(a8.data(), w, 2, st8, b8.data(), st8, s, k.policy, want.data(), st8);
                k.k(a8.data(), w, 2, st8, b8.data(), st8, s, got.data(), st8);
                ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
            for (const auto& k : u816) {
                GuardedImage want(2 * w, 2, st16), got(2 * w, 2, st16);
                orv::scaledMultiplyC(a8.data(), w, 2, st8, b8.data(), st8, s, k.policy, want.as<int16_t>(), st16);
                k.k(a8.data(), w, 2, st8, b8.data(), st8, s, got.as<int16_t>(), st16);
                ASSERT_TRUE(orvt::sameRows(want, got, 2)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
            for (const auto& k : s16) {
                GuardedImage want(2 * w, 2, st16), got(2 * w, 2, st16);
                orvElementMultiplys16C(a16.as<int16_t>(), w, 2, st16, b16.as<int16_t>(), st16, s, k.policy, want.as<int16_t>(), st16);
                k.k(a16.as<int16_t>(), w, 2, st16, b16.as<int16_t>(), st16, s, got.as<int16_t>(), st16);
                ASSERT_TRUE(orvt::sameRows(want, got, 2)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
            {
                GuardedImage want(2 * w, 1), got(2 * w, 1), gotWmu(2 * w, 1);
                orvElementMultiplyu8u16C(a8.data(), w, 1, w, b8.data(), w, want.as<uint16_t>(), 2 * w);
                // The two row kernels take their arguments in different orders: here the width
                // stands between the sources, in the WMU kernel it follows both. Neither takes a
                // height, hence the images of one row.
                RowElementMultiplyu8u16_asm(a8.data(), w, b8.data(), got.as<uint16_t>());
                RowElementMultiplyu8u16_wmu_asm(a8.data(), b8.data(), w, st8, gotWmu.as<uint16_t>(), 128);
                ASSERT_TRUE(orvt::sameRows(want, got, 2) && orvt::sameRows(want, gotWmu, 2)) << ctx;
                ASSERT_TRUE(orvt::intact(got) && orvt::intact(gotWmu)) << ctx;
            }
            {
                GuardedImage want(4 * w, 1), got(4 * w, 1);
                orvElementMultiplyf32C(a32.as<float>(), w, 1, 4 * w, b32.as<float>(), 4 * w, want.as<float>(), 4 * w);
                RowElementMultiplyf32_asm(a32.as<float>(), w, b32.as<float>(), got.as<float>());
                ASSERT_TRUE(orvt::sameRows(want, got, 4)) << ctx;
                ASSERT_TRUE(orvt::intact(got)) << ctx;
            }
        }
    }
}

class MultiplyCalls : public orvt::PlatformTest {};

// Scale factors far beyond the 8 bits the kernels carry give the reference
// form's values on the paths below the Halide gate.
TEST_F(MultiplyCalls, LargeScaleFactorsBelowTheGate) {
    Rng rng(12);
    GuardedImage a8(100, 41), b8(100, 41), a16(200, 41), b16(200, 41);
    // The row length tells the element type here: only the s16 images have rows of 200 bytes, and
    // they get the extreme values.
    for (GuardedImage* img : {&a8, &b8, &a16, &b16}) fillSources(*img, rng, img->rowBytes() == 200 ? Fn::S16 : Fn::U8);
    // The list brackets the 8-bit range from outside and goes past the usual shift widths. Cut to
    // 8 bits, 1000 would act as -24 and -129 as 127, so a path that narrowed the factor would
    // scale the wrong way and fail.
    for (int32_t s : {INT32_MIN, -1000, -129, -40, -32, 32, 40, 128, 1000, INT32_MAX})
        for (int32_t policy : {0, 1})
            for (uint32_t h : {39u, 41u}) {
                // A width of 100 stays below the gate at any height. The heights 39 and 41 lie on
                // either side of the 40 rows from which the s16 product is handed to the pool, so
                // both of its routes are taken.
                GuardedImage want8(100, h), got8(100, h), want16(200, h), got16(200, h);
                ASSERT_EQ(orvElementMultiplyu8C(a8.data(), 100, h, 100, b8.data(), 100, s, policy, want8.data(), 100), 0);
                ASSERT_EQ(orvElementMultiplyu8(a8.data(), 100, h, 100, b8.data(), 100, s, policy, got8.data(), 100), 0);
                EXPECT_TRUE(orvt::sameRows(want8, got8)) << "u8 s=" << s << " policy=" << policy;
                orv::scaledMultiplyC(a8.data(), 100, h, 100, b8.data(), 100, s, s >= 1 ? 0 : policy, want16.as<int16_t>(), 200);
                ASSERT_EQ(orvElementMultiplyu8s16(a8.data(), 100, h, 100, b8.data(), 100, s, policy, got16.as<int16_t>(), 200), 0);
                EXPECT_TRUE(orvt::sameRows(want16, got16, 2)) << "u8s16 s=" << s << " policy=" << policy;
                ASSERT_EQ(orvElementMultiplys16C(a16.as<int16_t>(), 100, h, 200, b16.as<int16_t>(), 200, s, policy, want16.as<int16_t>(), 200), 0);
                ASSERT_EQ(orvElementMultiplys16(a16.as<int16_t>(), 100, h, 200, b16.as<int16_t>(), 200, s, policy, got16.as<int16_t>(), 200), 0);
                EXPECT_TRUE(orvt::sameRows(want16, got16, 2)) << "s16 s=" << s << " policy=" << policy << " h=" << h;
            }
}

// A 16-bit plane with an odd byte stride steps by the stride rounded down to
// even on every path: caller's thread, staged pool, Halide.
TEST_F(MultiplyCalls, OddSixteenBitStridesRoundDown) {
    Rng rng(31);
    for (uint32_t w : {100u, 200u})
        for (uint32_t h : {30u, 45u})
            for (uint32_t off : {0u, 2u}) {
                // The reference gets this even stride and the tested call one byte more, for
                // example 206 and 207 at w = 100. Using the odd stride as given would shift each
                // further row by a byte and spoil the comparison.
                const uint32_t even = 2 * w + 6;
                // The offset of 2 keeps s16 values aligned to their own size but takes src1 and
                // the destination off 8-byte alignment, which brings in staging; src2 has no
                // offset.
                GuardedImage a8(w, h), b8(w, h), a16(2 * w, h, even, off), b16(2 * w, h, even);
                for (GuardedImage* img : {&a8, &b8, &a16, &b16}) img->fillRandom(rng);
                GuardedImage want(2 * w, h, even, off), got(2 * w, h, even, off);
                orv::scaledMultiplyC(a8.data(), w, h, w, b8.data(), w, -1, 1, want.as<int16_t>(), even);
                ASSERT_EQ(orvElementMultiplyu8s16(a8.data(), w, h, w, b8.data(), w, -1, 1, got.as<int16_t>(), even + 1), 0);
                EXPECT_TRUE(orvt::sameRows(want, got, 2)) << "u8s16 w=" << w << " h=" << h;
                EXPECT_TRUE(orvt::intact(got));
                orvElementMultiplys16C(a16.as<int16_t>(), w, h, even, b16.as<int16_t>(), even, 3, 0, want.as<int16_t>(), even);
                ASSERT_EQ(orvElementMultiplys16(a16.as<int16_t>(), w, h, even + 1, b16.as<int16_t>(), even + 1, 3, 0,
                                                got.as<int16_t>(), even + 1),
                          0);
                EXPECT_TRUE(orvt::sameRows(want, got, 2)) << "s16 w=" << w << " h=" << h << " off=" << off;
                EXPECT_TRUE(orvt::intact(got));
            }
}

// ---- exact values ----

struct ValueCase {
    Fn fn;
    int a, b;
    int32_t s, policy;
    int expect;
};

// Every case on a constant image below the gate (100 x 3 and 13 x 30) and
// above it (200 x 30): the value in every column, the tail included.
TEST_F(MultiplyCalls, ExactValues) {
    // The expected values follow from the definition. 255 * 255 at s = 8 is (65025 + 128) / 256 =
    // 254, and 16 * 8 at s = 8 is exactly one half and rounds up to 1. 200 * 2 doubled is 800,
    // which saturates to 255 and wraps to 32. -32768 squared is 2^30, so s = 15 gives 32768, one
    // more than s16 holds: 32767 saturated, -32768 wrapped.
    const ValueCase cases[] = {
        {Fn::U8, 255, 255, 8, 1, 254},     {Fn::U8, 255, 255, 1, 1, 255},   {Fn::U8, 255, 255, 1, 0, 1},
        {Fn::U8, 255, 255, -1, 0, 2},      {Fn::U8, 255, 255, 9, 0, 127},   {Fn::U8, 255, 255, 9, 1, 127},
        {Fn::U8, 1, 1, 8, 0, 0},           {Fn::U8, 16, 8, 8, 0, 1},        {Fn::U8, 255, 255, 0, 0, 1},
        {Fn::U8, 255, 255, 0, 1, 255},     {Fn::U8, 200, 2, -1, 1, 255},    {Fn::U8, 200, 2, -1, 0, 32},
        {Fn::U8, 255, 255, 17, 1, 0},      {Fn::U8, 1, 1, -8, 1, 255},      {Fn::U8, 1, 1, -8, 0, 0},
        {Fn::U8, 3, 1, 1, 0, 2},           {Fn::U8S16, 1, 1, -16, 1, 32767}, {Fn::U8S16, 255, 255, 10, 1, 64},
        {Fn::U8S16, 255, 255, 0, 1, 32767}, {Fn::U8S16, 255, 255, 0, 0, -511}, {Fn::U8S16, 255, 255, 1, 0, 32513},
        {Fn::U8S16, 255, 255, 2, 2, 16256}, {Fn::S16, -32768, -32768, -2, 1, 32767}, {Fn::S16, -3, 1, 1, 0, -1},
        {Fn::S16, -32768, -32768, 15, 1, 32767}, {Fn::S16, -32768, -32768, 15, 0, -32768}, {Fn::S16, -5, 1, 1, 1, -2},
        {Fn::S16, 1000, 3, 2, 1, 750},     {Fn::S16, -32768, 32767, -1, 1, -32768},
    };
    struct Size { uint32_t w, h; };
    for (const auto& c : cases) {
        const uint32_t sb = c.fn == Fn::S16 ? 2 : 1, db = c.fn == Fn::U8 ? 1 : 2;
        // The widths 13, 100 and 131 are not multiples of 8, so the last columns are handled apart
        // from whole vectors, both below the gate and, with 131 x 45, above it.
        for (Size sz : {Size{100, 3}, Size{13, 30}, Size{200, 30}, Size{131, 45}}) {
            GuardedImage a(sz.w * sb, sz.h), b(sz.w * sb, sz.h), d(sz.w * db, sz.h);
            for (uint32_t y = 0; y < sz.h; ++y)
                for (uint32_t x = 0; x < sz.w; ++x) {
                    if (sb == 1) {
                        a.row(y)[x] = uint8_t(c.a);
                        b.row(y)[x] = uint8_t(c.b);
                    } else {
                        a.row<int16_t>(y)[x] = int16_t(c.a);
                        b.row<int16_t>(y)[x] = int16_t(c.b);
                    }
                }
            ASSERT_EQ(run(c.fn, {a.data(), sz.w, sz.h, 0 + sz.w * sb, b.data(), sz.w * sb, c.s, c.policy, d.data(), sz.w * db}), 0);
            for (uint32_t y = 0; y < sz.h; ++y)
                for (uint32_t x = 0; x < sz.w; ++x) {
                    // Widening to int keeps the sign of s16 values and makes a failing u8 value
                    // print as a number rather than as a character.
                    const int v = db == 1 ? d.row(y)[x] : d.row<int16_t>(y)[x];
                    ASSERT_EQ(v, c.expect) << int(c.fn) << ": " << c.a << "*" << c.b << " s=" << c.s << " policy=" << c.policy
                                           << " at (" << x << "," << y << ") of " << sz.w << "x" << sz.h;
                }
        }
    }
}

TEST_F(MultiplyCalls, ExactProducts) {
    GuardedImage a(16, 2), b(16, 2), d(32, 2);
    for (uint32_t x = 0; x < 16; ++x) a.row(0)[x] = a.row(1)[x] = 255, b.row(0)[x] = b.row(1)[x] = uint8_t(255 - x);
    for (uint32_t w = 8; w <= 15; ++w) {
        // The destination is cleared for each width, so a store beyond w would show as a nonzero
        // element. The factors stay well above 0 (255 and 240 to 255), and no real product can be
        // mistaken for the cleared value.
        d.fill(0);
        orvElementMultiplyu8u16(a.data(), w, 2, 16, b.data(), 16, d.as<uint16_t>(), 32);
        for (uint32_t y = 0; y < 2; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(d.row<uint16_t>(y)[x], x < w ? 255u * (255 - x) : 0u) << "w=" << w << " x=" << x;
    }
    alignas(8) float fa[4] = {1.5f, -2.0f, 3.0f, 7.0f}, fb[4] = {2.0f, 0.25f, -0.0f, 9.0f};
    for (uint32_t w = 1; w <= 3; ++w) {
        // The elements from w on act as guards. None of the products (3, -0.5 and -0) equals -1,
        // so a store too many or one too few is noticed. With a single row, strides of 0 are
        // enough.
        alignas(8) float fd[4] = {-1, -1, -1, -1};
        orvElementMultiplyf32(fa, w, 1, 0, fb, 0, fd, 0);
        for (uint32_t x = 0; x < 4; ++x) {
            if (x < w)
                EXPECT_EQ(fd[x], fa[x] * fb[x]) << "w=" << w;
            else
                EXPECT_EQ(fd[x], -1.0f) << "w=" << w << " x=" << x;
        }
    }
    EXPECT_TRUE(std::signbit(fa[2] * fb[2]));
}

// ---- rejections on both sides of the Halide gate ----

struct Rejection {
    const char* label;
    Fn fn;
    uint32_t w, h;
    int32_t s, policy;
    uint32_t stride;  // every stride, as passed
    int nullArg;      // 0 none, 1 src1, 2 src2, 3 dst
    orvStatus status;
    const char* report;  // assertion report expected (the launcher's name), or null
};

class MultiplyRejections : public orvt::PlatformTest, public ::testing::WithParamInterface<Rejection> {};

TEST_P(MultiplyRejections, StatusAndNothingWritten) {
    const Rejection& r = GetParam();
    const uint32_t sb = r.fn == Fn::S16 ? 2 : 1, db = r.fn == Fn::U8 ? 1 : 2;
    // The planes are sized for full packed rows even when the stride passed is shorter, so the
    // destination can be checked over its whole width.
    GuardedImage a(r.w * sb, r.h), b(r.w * sb, r.h), d(r.w * db, r.h);
    // A known fill pattern makes a partial write visible even where the call returns the right
    // status.
    d.fill(0x5A);
    Call c{r.nullArg == 1 ? nullptr : a.data(), r.w, r.h, r.stride, r.nullArg == 2 ? nullptr : b.data(), r.stride, r.s,
           r.policy, r.nullArg == 3 ? nullptr : d.data(), r.stride};
    // Capturing starts right before the call, so the counts below concern that call alone.
    orvt::LogCapture log;
    EXPECT_EQ(run(r.fn, c), r.status) << log.dump();
    for (uint32_t y = 0; y < r.h; ++y)
        for (uint32_t x = 0; x < r.w * db; ++x) ASSERT_EQ(d.row(y)[x], 0x5A) << x << "," << y;
    // Below the gate the scaled products refuse silently, by status only. Above it there must be
    // exactly one report, naming the launcher, and the function must still return the same status.
    EXPECT_EQ(log.count("Assert failure encountered", 2), r.report ? 1u : 0u) << log.dump();
    if (r.report) {
        EXPECT_TRUE(log.has(std::string("in: ") + r.report, 2)) << log.dump();
        EXPECT_EQ(log.count("Halide returned with status: 3", 1), 1u) << log.dump();
    }
    // A refusal has to come before any work is handed to the pool, whichever route the size would
    // have taken.
    EXPECT_EQ(orvt::counts().submits, 0u);
}

// Each case breaks one rule. A stride of 199 at width 100 is ample for the u8 sources and short
// only for the 200-byte s16 destination. A stride of 0 is refused for s16, but it means packed
// rows for u8 and u8s16. The s16 case of 200 x 30 expects no report, since size alone does not
// send s16 to a launcher.
INSTANTIATE_TEST_SUITE_P(
    All, MultiplyRejections,
    ::testing::Values(
        // Below the gate: the status alone.
        Rejection{"u8ShortStride", Fn::U8, 100, 30, 1, 0, 99, 0, 3, nullptr},
        Rejection{"u8Policy2", Fn::U8, 100, 30, 1, 2, 128, 0, 3, nullptr},
        Rejection{"u8Policy2ScaleUp", Fn::U8, 100, 3, -2, 2, 104, 0, 3, nullptr},
        Rejection{"u8Policy2LargeScale", Fn::U8, 100, 3, 12, 2, 100, 0, 3, nullptr},
        Rejection{"u8NullSrc1Staged", Fn::U8, 100, 30, 2, 0, 100, 1, 3, nullptr},
        Rejection{"u8NullDstStaged", Fn::U8, 100, 30, 2, 1, 101, 3, 3, nullptr},
        Rejection{"u8NullSrc2ReferencePath", Fn::U8, 100, 30, 9, 0, 100, 2, 3, nullptr},
        Rejection{"u8s16Policy2ScaleUp", Fn::U8S16, 100, 30, 0, 2, 200, 0, 3, nullptr},
        Rejection{"u8s16ShortDstStride", Fn::U8S16, 100, 30, 1, 0, 199, 0, 3, nullptr},
        Rejection{"u8s16NullSrc2", Fn::U8S16, 100, 30, 1, 0, 200, 2, 3, nullptr},
        Rejection{"s16ZeroStride", Fn::S16, 100, 30, 1, 0, 0, 0, 3, nullptr},
        Rejection{"s16Policy2", Fn::S16, 100, 50, 1, 2, 200, 0, 3, nullptr},
        Rejection{"s16NullSrc1CallerThread", Fn::S16, 100, 39, 1, 0, 200, 1, 3, nullptr},
        Rejection{"s16NullSrc1ReferencePath", Fn::S16, 100, 39, 1, 0, 202, 1, 3, nullptr},
        Rejection{"s16NullDstPool", Fn::S16, 100, 40, 1, 0, 200, 3, 3, nullptr},
        Rejection{"s16HalideSizeShortStride", Fn::S16, 200, 30, 1, 0, 399, 0, 3, nullptr},
        // Above the gate: the launcher reports, the function returns its verdict.
        Rejection{"u8HalideShortStride", Fn::U8, 200, 30, 1, 0, 199, 0, 3, "halideElementMultiplyu8"},
        Rejection{"u8HalidePolicy2", Fn::U8, 200, 30, 1, 2, 256, 0, 3, "halideElementMultiplyu8"},
        Rejection{"u8HalideNullSrc2", Fn::U8, 128, 20, 1, 0, 0, 2, 3, "halideElementMultiplyu8"},
        Rejection{"u8s16HalidePolicy2ScaleUp", Fn::U8S16, 200, 30, 0, 2, 0, 0, 3, "halideElementMultiplyu8s16"},
        Rejection{"u8s16HalideNullDst", Fn::U8S16, 200, 30, 3, 0, 0, 3, 3, "halideElementMultiplyu8s16"}),
    [](const auto& info) { return std::string(info.param.label); });

// A zero stride is the packed row on both sides of the Halide gate and on
// every path below it (the caller's thread, the pool, the reference body):
// the same products as the packed strides given.
TEST_F(MultiplyCalls, ZeroStridesArePackedRowsAtEverySize) {
    Rng rng(21);
    // The s16 product is left out because it refuses a stride of 0. Of the sizes, 128 x 2 is too
    // low for the gate, 100 x 45 too narrow, and 128 x 21 lies above it.
    for (const Kind& k : {kScaled[0], kScaled[1]})
        for (const auto& [w, h] : {std::pair{128u, 2u}, std::pair{128u, 21u}, std::pair{100u, 45u}})
            for (const int32_t s : {2, 9})
                for (const uint32_t zero : {0b111u, 0b001u, 0b010u, 0b100u}) {
                    const uint32_t ds = w * k.dstBytes;
                    GuardedImage a(w, h), b(w, h), want(ds, h), got(ds, h);
                    a.fillRandom(rng);
                    b.fillRandom(rng);
                    // The expected image comes from the same function with the strides spelled
                    // out, so this compares the two ways of giving a stride, not the products
                    // themselves.
                    ASSERT_EQ(run(k.fn, {a.data(), w, h, w, b.data(), w, s, 1, want.data(), ds}), 0);
                    orvt::LogCapture log;
                    // Bit 0 of the mask zeroes the stride of src1, bit 1 that of src2 and bit 2
                    // that of the destination. One at a time and all together, this shows that
                    // each stride gets its own default.
                    ASSERT_EQ(run(k.fn, {a.data(), w, h, zero & 1 ? 0 : w, b.data(), zero & 2 ? 0 : w, s, 1, got.data(),
                                         zero & 4 ? 0 : ds}),
                              0)
                        << k.name << " " << w << "x" << h << " zero strides " << zero << log.dump();
                    EXPECT_TRUE(orvt::sameRows(want, got, k.dstBytes)) << k.name << " h=" << h << " zero=" << zero;
                    EXPECT_TRUE(orvt::intact(got));
                }
}

TEST_F(MultiplyCalls, ZeroSizeWritesNothingAndSucceeds) {
    GuardedImage a(16, 4), d(16, 4);
    d.fill(0x5A);
    // Only the scaled products accept an empty image. The exact ones report it as an error, as the
    // zero-height and zero-width cases of MultiplyExactRejections show.
    for (Fn fn : {Fn::U8, Fn::U8S16, Fn::S16}) {
        EXPECT_EQ(run(fn, {a.data(), 0, 4, 16, a.data(), 16, 1, 0, d.data(), 16}), 0);
        EXPECT_EQ(run(fn, {a.data(), 4, 0, 16, a.data(), 16, 1, 0, d.data(), 16}), 0);
    }
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(d.row(y)[x], 0x5A);
}

TEST_F(MultiplyCalls, PolicyTwoScalingDownIsAcceptedForU8S16) {
    // 255 * 255 / 4 rounded: 16256, on the pool and on the Halide path.
    for (uint32_t w : {100u, 200u}) {
        GuardedImage a(w, 30), d(2 * w, 30);
        a.fill(255);
        // Policy 2 passes because the policy has no effect when scaling down: the rounded u8
        // product always fits s16. With a factor of 0 or less the choice matters, and the same
        // policy is refused in the table above.
        ASSERT_EQ(orvElementMultiplyu8s16(a.data(), w, 30, 0 + w, a.data(), w, 2, 2, d.as<int16_t>(), 2 * w), 0);
        for (uint32_t y = 0; y < 30; ++y) ASSERT_EQ(d.row<int16_t>(y)[w - 1], 16256) << w;
    }
}

struct BadExact {
    const char* label;
    Fn fn;
    // The strides are separate here, unlike in Rejection, so that a case can make a single one too
    // short. 0 leaves a stride at its packed default.
    uint32_t w, h, as, bs, ds;
    int nullArg;
};

class MultiplyExactRejections : public orvt::PlatformTest, public ::testing::WithParamInterface<BadExact> {};

TEST_P(MultiplyExactRejections, OneReportNothingWritten) {
    const BadExact& r = GetParam();
    // The planes have the same size for each case, also for widths of gigabytes, where the call
    // must stop before it touches memory.
    GuardedImage a(64 * 4, 40), d(64 * 4, 40);
    d.fill(0x5A);
    orvt::LogCapture log;
    // The returned value is dropped on purpose: run gives 0 for the exact products whatever
    // happens, so the log and the untouched destination are the only evidence.
    run(r.fn, {r.nullArg == 1 ? nullptr : a.data(), r.w, r.h, r.as, r.nullArg == 2 ? nullptr : a.data(), r.bs, 0, 0,
               r.nullArg == 3 ? nullptr : d.data(), r.ds});
    const char* name = r.fn == Fn::U8U16 ? "in: orvElementMultiplyu8u16" : "in: orvElementMultiplyf32";
    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
    EXPECT_EQ(log.count(name, 2), 1u) << log.dump();
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(d.row(y)[x], 0x5A);
    EXPECT_EQ(orvt::counts().submits, 0u);
}

// The short strides miss by the least that matters: 127 of 128 bytes for 64 u16 values, 63 of 64,
// 255 of 256, and 252, which is one float short. In the last two cases the packed row is exactly
// 2^32 bytes, which would become 0 in 32 bits.
INSTANTIATE_TEST_SUITE_P(All, MultiplyExactRejections,
                         ::testing::Values(BadExact{"u8u16ShortDst", Fn::U8U16, 64, 40, 0, 0, 127, 0},
                                           BadExact{"u8u16ShortSrc2", Fn::U8U16, 64, 40, 0, 63, 0, 0},
                                           BadExact{"u8u16ZeroHeight", Fn::U8U16, 64, 0, 0, 0, 0, 0},
                                           BadExact{"u8u16NullDst", Fn::U8U16, 64, 40, 0, 0, 0, 3},
                                           BadExact{"f32ZeroWidth", Fn::F32, 0, 40, 0, 0, 0, 0},
                                           BadExact{"f32NullSrc1", Fn::F32, 64, 40, 0, 0, 0, 1},
                                           BadExact{"f32ShortSrc2", Fn::F32, 64, 40, 0, 255, 0, 0},
                                           BadExact{"f32ShortDst", Fn::F32, 64, 40, 0, 0, 252, 0},
                                           // Packed rows that do not fit 32 bits: the zero strides have no default.
                                           BadExact{"u8u16RowBeyond4GiB", Fn::U8U16, 0x80000000u, 1, 0, 0, 0, 0},
                                           BadExact{"f32RowBeyond4GiB", Fn::F32, 0x40000000u, 1, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- staging, the pool and the log ----

TEST_F(MultiplyCalls, MisalignedDestinationIsStagedWithOneWarning) {
    Rng rng(4);
    // Only the destination is moved off alignment, by one byte, and the stride of 104 is a
    // multiple of 8, so each of its rows is off by the same amount.
    GuardedImage a(100, 30, 104), b(100, 30, 104), want(100, 30, 104, 1), got(100, 30, 104, 1);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvElementMultiplyu8C(a.data(), 100, 30, 104, b.data(), 104, 3, 1, want.data(), 104);
    orvt::LogCapture log;
    ASSERT_EQ(orvElementMultiplyu8(a.data(), 100, 30, 104, b.data(), 104, 3, 1, got.data(), 104), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
    EXPECT_TRUE(orvt::intact(got));
    EXPECT_EQ(log.count("WARNING: Either the source and/or destination image(s) are not 8 byte aligned, or the width is "
                        "not a multiple of 1.\n",
                        2),
              1u)
        << log.dump();
    EXPECT_EQ(orvt::counts().prepares, 0u);  // no WMU on this path
}

TEST_F(MultiplyCalls, StagingRefusalIsOutOfMemory) {
    // src1 and src2 misaligned: two staging blocks; refuse the first, then the second.
    for (uint32_t nth : {1u, 2u}) {
        platform_reset();
        GuardedImage a(100, 30, 0, 1), b(100, 30, 0, 3), d(200, 30);
        d.fill(0x5A);
        // The count of live blocks is taken once the images exist, and the refusal is armed after
        // that, so setting up the images cannot use up the refusal or disturb the balance.
        const int64_t live = platform_heap_live_blocks();
        platform_heap_refuse_nth(nth);
        orvt::LogCapture log;
        EXPECT_EQ(orvElementMultiplyu8s16(a.data(), 100, 30, 100, b.data(), 100, -1, 1, d.as<int16_t>(), 200), 5);
        EXPECT_EQ(log.count("ERROR: Something went wrong with scratch buffer initialization\n", 2), 1u) << log.dump();
        // When the second block is refused, the first has already been granted and must be given
        // back before the function returns. An unchanged count shows that nothing is left behind.
        EXPECT_EQ(platform_heap_live_blocks(), live);
        for (uint32_t y = 0; y < 30; ++y)
            for (uint32_t x = 0; x < 200; ++x) ASSERT_EQ(d.row(y)[x], 0x5A);
    }
}

TEST_F(MultiplyCalls, PoolThresholdsAndChunks) {
    GuardedImage a(128, 41), d(256, 41);
    struct Expect { Fn fn; uint32_t w, h, submits; };
    // The s16, f32 and u8u16 products stay on the caller's thread up to 39 rows and use the pool
    // from 40, while u8 and u8s16 use it even for 3 rows. With 3 workers set, a pooled call makes
    // 3 submissions at these sizes.
    for (const auto& e : {Expect{Fn::S16, 64, 39, 0}, Expect{Fn::S16, 64, 40, 3}, Expect{Fn::F32, 32, 39, 0},
                          Expect{Fn::F32, 32, 40, 3}, Expect{Fn::U8, 100, 3, 3}, Expect{Fn::U8S16, 127, 41, 3},
                          Expect{Fn::U8U16, 64, 39, 0}, Expect{Fn::U8U16, 64, 40, 3}}) {
        // The counters must start again for each case, otherwise the submissions of earlier cases
        // would add up. The worker count is set after the reset so that it holds for this call.
        platform_reset();
        platform_set_workers(3);
        orvt::LogCapture log;
        ASSERT_EQ(run(e.fn, {a.data(), e.w, e.h, 128, a.data(), 128, 1, 0, d.data(), 256}), 0);
        EXPECT_EQ(orvt::counts().submits, e.submits) << int(e.fn) << " h=" << e.h;
        if (e.fn == Fn::F32) {
            EXPECT_EQ(log.count("Multi-threaded implementation of orvElementMultiplyf32", 2), e.h >= 40 ? 1u : 0u);
        }
    }
    // One chunk per worker below 40 rows per worker, else multiples of the
    // worker count of at least 40 rows; more chunks than planned may follow.
    EXPECT_EQ(orv::multiplyChunkRows(101, 2), 50u);
    EXPECT_EQ(orv::multiplyChunkRows(7, 4), 1u);
    // 3 / 16 is 0 in whole numbers, so the result has a lower limit of one row; a chunk of no rows
    // would never get through the image.
    EXPECT_EQ(orv::multiplyChunkRows(3, 16), 1u);
    // 1000 rows hold 6 rounds of 4 chunks of at least 40 rows, that is 24 chunks, and 1000 / 24 is
    // 41. Those cover 984 rows and the 16 left over make a 25th chunk. 159 rows over 4 workers
    // stay below 40 each, so the plain quotient 39 is used.
    EXPECT_EQ(orv::multiplyChunkRows(1000, 4), 41u);
    EXPECT_EQ(orv::multiplyChunkRows(159, 4), 39u);
}

TEST_F(MultiplyCalls, HalideGateAndReport) {
    GuardedImage a(256, 20), d(512, 20);
    struct Size { uint32_t w, h; bool halide; };
    // Both limits are inclusive and both must be met: one column or one row fewer keeps the call
    // off Halide.
    for (const auto& sz : {Size{128, 20, true}, Size{127, 20, false}, Size{128, 19, false}})
        for (Fn fn : {Fn::U8, Fn::U8S16}) {
            platform_reset();
            orvt::LogCapture log;
            ASSERT_EQ(run(fn, {a.data(), sz.w, sz.h, 256, a.data(), 256, 1, 0, d.data(), 512}), 0);
            EXPECT_EQ(log.count("Halide returned with status: 0", 1), sz.halide ? 1u : 0u) << log.dump();
            EXPECT_EQ(orvt::counts().prepares, sz.halide ? 1u : 0u);
            // The entry trace appears only when the function does the work itself. A call that
            // goes to Halide leaves the launcher's status line instead, so exactly one of the two
            // is expected.
            const char* trace = fn == Fn::U8 ? "orvElementMultiplyu8:src1=" : "orvElementMultiplyu8s16:src1=";
            EXPECT_EQ(log.count(trace, 1), sz.halide ? 0u : 1u) << log.dump();
        }
}

TEST_F(MultiplyCalls, PackedRowsOnTheHalidePath) {
    Rng rng(9);
    GuardedImage a(200, 30), b(200, 30), want(200, 30), got(200, 30);
    a.fillRandom(rng);
    b.fillRandom(rng);
    orvElementMultiplyu8C(a.data(), 200, 30, 200, b.data(), 200, 2, 0, want.data(), 200);
    // A stride of 0 is passed for each image at a size above the gate, while the reference gets
    // the same row length spelled out.
    ASSERT_EQ(orvElementMultiplyu8(a.data(), 200, 30, 0, b.data(), 0, 2, 0, got.data(), 0), 0);
    EXPECT_TRUE(orvt::sameRows(want, got));
}

TEST_F(MultiplyCalls, EntryTraces) {
    uint8_t a[8] = {}, d[8];
    orvt::LogCapture log;
    ASSERT_EQ(orvElementMultiplyu8(a, 8, 1, 8, a, 8, -3, 1, d, 8), 0);
    // The texts are pinned to the character, pointers included, and split over two records with
    // the destination in the second. Renaming a parameter or moving the entry point to another
    // source file breaks this test.
    char first[256], second[128];
    std::snprintf(first, sizeof first,
                  "orvElementMultiplyu8:src1=%p, width=8, height=1, src1Stride=8, src2=%p, src2Stride=8, scaleFactor=-3, "
                  "policy=1",
                  (void*)a, (void*)a);
    std::snprintf(second, sizeof second, "orvElementMultiplyu8:dst=%p, dstStride=8", (void*)d);
    EXPECT_EQ(log.count(first, 1), 1u) << log.dump();
    EXPECT_EQ(log.count(second, 1), 1u) << log.dump();
    EXPECT_STREQ(log.records()[0].file, "orvikArithmZ.cpp");
}

TEST_F(MultiplyCalls, U8U16FrameworkReport) {
    GuardedImage a(256, 100), d(512, 100);
    {
        // The inner scope ends the first capture before the second one begins, so each count
        // covers a single call.
        orvt::LogCapture log;
        orvElementMultiplyu8u16(a.data(), 256, 100, 0, a.data(), 0, d.as<uint16_t>(), 0);
        EXPECT_EQ(log.count("orvElementMultiplyu8u16 fully executed on WMU using 4 workers", 1), 1u) << log.dump();
    }
    // With the locks failing, none of the 4 workers completes on the WMU. The function has no
    // status to return, so the count in the log is what tells the caller about it.
    platform_fail_lock_modes(6);
    orvt::LogCapture log;
    orvElementMultiplyu8u16(a.data(), 256, 100, 0, a.data(), 0, d.as<uint16_t>(), 0);
    EXPECT_EQ(log.count("orvElementMultiplyu8u16 NOT fully executed on WMU; 4 worker(s) failed out of total 4", 1), 1u)
        << log.dump();
}

// Rows longer than 4 GiB are rejected before anything is read or written.
TEST_F(MultiplyCalls, RowsBeyondFourGiBAreRejected) {
    // The buffers hold 256 bytes while the call claims rows of gigabytes, so the refusal has to
    // rest on the sizes alone.
    alignas(128) uint8_t a[256] = {}, d[256];
    std::memset(d, 0x5A, sizeof d);
    const uint32_t w = 0x80000000u;
    // The sources' rows fit their 2 GiB strides; the s16 destination's does not.
    EXPECT_EQ(orvElementMultiplyu8s16(a, w, 1, w, a, w, 1, 0, as<int16_t>(d), w), 3);
    // This is the largest even stride that 32 bits can hold, and it is still 2 bytes short of a
    // row of 2^32 bytes. In 32-bit arithmetic that row length would be 0 and would pass against
    // any stride, so it has to be compared in a wider type.
    EXPECT_EQ(orvElementMultiplys16(as<int16_t>(a), w, 1, 0xFFFFFFFEu, as<int16_t>(a), 0xFFFFFFFEu, 1, 0,
                                    as<int16_t>(d), 0xFFFFFFFEu),
              3);
    EXPECT_EQ(orvElementMultiplys16(as<int16_t>(a), w, 1, 0, as<int16_t>(a), 0, 1, 0, as<int16_t>(d), 0), 3);
    for (uint8_t v : d) ASSERT_EQ(v, 0x5A);
    EXPECT_EQ(orvt::counts().submits, 0u);
}

// One row with strides close to 4 GiB: the vector path's staging scratch
// cannot be had, so the row takes the scalar unit or the C form and equals
// the C form; only the row's bytes are touched.
TEST_F(MultiplyCalls, HugeStridesOfOneRowNeedNoScratch) {
    Rng rng(41);
    const uint32_t w = 40, stride = 0xFFFFFF80u;
    // The offset of 1 takes src1 off alignment, which would ordinarily call for staging; the
    // results must be the same with and without it.
    for (uint32_t offset : {0u, 1u}) {
        GuardedImage a(w, 1, stride, offset), b(w, 1, stride), want(2 * w, 1), got(2 * w, 1);
        a.fillRandom(rng);
        b.fillRandom(rng);
        orvElementMultiplyu8u16C(a.data(), w, 1, stride, b.data(), stride, want.as<uint16_t>(), 0);
        orvt::forEachPath([&](const orvt::PathConfig& path) {
            // The destination is cleared for each path, so the products left by the previous path
            // cannot pass for this one's.
            got.fill(0);
            orvElementMultiplyu8u16(a.data(), w, 1, stride, b.data(), stride, got.as<uint16_t>(), 0);
            ASSERT_TRUE(orvt::sameRows(want, got, 2)) << path.name << " offset " << offset;
            ASSERT_TRUE(orvt::intact(got) && orvt::intact(a) && orvt::intact(b)) << path.name;
        });
    }
}

// ---- the kernels in the harness ----

// Which NaN a product of two NaNs carries depends on the operand order the
// compiler chose: every NaN of a row made the same.
void canonicalRow(float* d, uint32_t w) {
    // Both sides of a comparison must pass through this, the reference as well as the kernel, or
    // equal products would differ in their NaN bits. Other values, including infinities and signed
    // zeros, are left as they are and still compared exactly.
    for (uint32_t x = 0; x < w; ++x)
        if (std::isnan(d[x])) d[x] = std::numeric_limits<float>::quiet_NaN();
}

// The harness hands over rows as plain bytes; this and the next function view them as elements,
// read-only for sources and writable for destinations.
template <class T>
const T* in(const uint8_t* p) {
    return reinterpret_cast<const T*>(p);
}
template <class T>
T* out(uint8_t* p) {
    return reinterpret_cast<T*>(p);
}

// The scale factor of a row of w elements: every factor from -17 to 17
// across the widths of the sweep.
int8_t sweepScale(uint32_t w) { return int8_t(int(w % 35) - 17); }

// A scaled kernel over one row against the scaled reference body with its
// policy (0: wrap, 1: saturate).
template <class S, class D>
orvt::KernelEntry scaledKernel(const char* name, ScaledKernelFn<S, D> kernel, int policy) {
    orvt::KernelEntry k;
    k.name = name;
    k.srcBytes = {sizeof(S), sizeof(S)};
    k.dstBytes = sizeof(D);
    // Reference and kernel both work out the factor from the width, so they agree without sharing
    // any state: w = 1 gives -16, w = 34 gives 17 and w = 35 starts again at -17. Changing it in
    // one of the two lambdas alone would make them differ.
    k.ref = [policy](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        orv::scaledMultiplyC(in<S>(s[0]), w, 1, 0, in<S>(s[1]), 0, sweepScale(w), policy, out<D>(d), 0);
    };
    k.impl = [kernel](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        kernel(in<S>(s[0]), w, 1, 0, in<S>(s[1]), 0, sweepScale(w), out<D>(d), 0);
    };
    k.align = 8;
    return k;
}

orvt::KernelEntry productKernel(const char* name, uint32_t srcBytes, uint32_t dstBytes, orvt::KernelRow impl,
                               uint32_t align) {
    orvt::KernelEntry k;
    k.name = name;
    k.srcBytes = {srcBytes, srcBytes};
    k.dstBytes = dstBytes;
    // The reference is chosen by source size alone: one byte means the u8u16 product, any other
    // size the f32 one. A product of another type would need a branch of its own here.
    if (srcBytes == 1) {
        k.ref = [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
            orvElementMultiplyu8u16C(s[0], w, 1, 0, s[1], 0, out<uint16_t>(d), 0);
        };
    } else {
        k.ref = [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
            orvElementMultiplyf32C(in<float>(s[0]), w, 1, 0, in<float>(s[1]), 0, out<float>(d), 0);
            canonicalRow(out<float>(d), w);
        };
    }
    k.impl = std::move(impl);
    k.align = align;
    return k;
}

// As an object at namespace scope, this hands over the table when the program starts, with no call
// from a test. The last argument of each scaled entry must match its kernel: 0 for a wrapping one,
// 1 for a saturating one.
const orvt::KernelRegistrar kKernels({
    scaledKernel<uint8_t, uint8_t>("elementMultiplyu8_wrap_asm", elementMultiplyu8_wrap_asm, 0),
    scaledKernel<uint8_t, uint8_t>("elementMultiplyu8_sat_scaleDown_asm", elementMultiplyu8_sat_scaleDown_asm, 1),
    scaledKernel<uint8_t, uint8_t>("elementMultiplyu8_sat_scaleUp_asm", elementMultiplyu8_sat_scaleUp_asm, 1),
    scaledKernel<uint8_t, int16_t>("elementMultiplyu8s16_wrap_asm", elementMultiplyu8s16_wrap_asm, 0),
    scaledKernel<uint8_t, int16_t>("elementMultiplyu8s16_sat_scaleUp_asm", elementMultiplyu8s16_sat_scaleUp_asm, 1),
    scaledKernel<int16_t, int16_t>("elementMultiplys16_wrap_asm", elementMultiplys16_wrap_asm, 0),
    scaledKernel<int16_t, int16_t>("elementMultiplys16_sat_asm", elementMultiplys16_sat_asm, 1),
    productKernel("RowElementMultiplyu8u16_asm", 1, 2,
                  [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                      RowElementMultiplyu8u16_asm(s[0], w, s[1], out<uint16_t>(d));
                  },
                  8),
    productKernel("RowElementMultiplyu8u16_wmu_asm", 1, 2,
                  [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                      RowElementMultiplyu8u16_wmu_asm(s[0], s[1], w, 0, out<uint16_t>(d), 128);
                  },
                  1),
    productKernel("RowElementMultiplyf32_asm", 4, 4,
                  [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
                      RowElementMultiplyf32_asm(in<float>(s[0]), w, in<float>(s[1]), out<float>(d));
                      // Only the f32 kernel needs this step, to match what its reference does in
                      // productKernel; the u16 products are plain integers.
                      canonicalRow(out<float>(d), w);
                  },
                  8),
});

// ---- rows wider than 32 bits ----

// Widths whose rows need more than 32 bits of bytes in some image, at sizes
// below and above the Halide gate, with zero strides and with the strides a
// caller computing each row size in 32 bits passes: refused as their other
// failures are (3 by status alone from the scaled products, which no
// pipeline can take at such widths; a report from the exact ones), nothing
// read or written. (u8 rows always fit.)
TEST_F(MultiplyCalls, HostileWidthsAreRefused) {
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    for (const Kind& k : {kScaled[1], kScaled[2], kExact[0], kExact[1]})
        for (const uint32_t w : {0x40000000u, 0x55555556u, 0x80000001u, 0xFFFFFFFFu}) {
            // The size is worked out in 64 bits, and a pair is skipped when its widest row still
            // fits. For example 0x40000000 elements take 2^31 bytes as s16 and are skipped, but
            // 2^32 bytes as f32 and are tested.
            if (uint64_t(std::max(k.srcBytes, k.dstBytes)) * w <= UINT32_MAX) continue;  // rows that fit
            for (const uint32_t h : {1u, 21u})
                for (const bool given : {false, true}) {
                    // The multiplication wraps in 32 bits on purpose. At w = 0x80000001 a 2-byte
                    // element gives a stride of 2, which looks valid but has nothing to do with
                    // the real row length, so the function must not take it at face value.
                    const uint32_t ss = given ? k.srcBytes * w : 0, ds = given ? k.dstBytes * w : 0;
                    orvt::LogCapture log;
                    const orvStatus st = run(k.fn, {a.data(), w, h, ss, b.data(), ss, -1, 1, d.data(), ds});
                    const bool scaled = k.fn != Fn::U8U16 && k.fn != Fn::F32;
                    // The 0 for the exact products comes from run, as they return nothing; their
                    // refusal shows in the one report counted next. The scaled ones are the
                    // reverse, status 3 and no report, even at 21 rows.
                    EXPECT_EQ(st, scaled ? 3 : 0) << k.name << " w=" << w << " h=" << h << " given=" << given;
                    EXPECT_EQ(log.count("Assert failure encountered", 2), scaled ? 0u : 1u) << k.name << log.dump();
                }
        }
    // The planes are checked once, after all the calls, against the pattern they held from the
    // start, the sources as well as the destination.
    for (const orvt::EdgePlane* p : {&a, &b, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    EXPECT_EQ(orvt::counts().prepares + orvt::counts().submits, 0u);
}

}  // namespace
