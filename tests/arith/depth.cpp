// Depth conversion and table lookup: every path (Halide, staged kernels on
// the caller's thread and on the pool) against the element definitions, the
// lookup's vector rows on every Highway target and every pool path against
// its plain loop, the gate, the checks on both sides of it, staging failure
// and the log.
//
// The lookup's rows are built for AVX-512 VBMI too: the per-target suites
// here take that target.
#define HWY_WANT_AVX3_DL

#include <functional>
#include <memory>

#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The element definitions.
int16_t widen(uint8_t x, uint32_t shift) { return int16_t(std::min<int64_t>(int64_t(x) << shift, 32767)); }
// Sign-extends x, shifts it arithmetically, then keeps the low byte for policy 0 or clamps to
// 0..255 for any other policy. With x = -17 and shift 4, t is -2, giving 254 or 0. The cap at 15
// loses nothing, since a 16-bit value shifted that far is already 0 or -1.
uint8_t narrow(int16_t x, uint32_t shift, int policy) {
    const int t = x >> std::min(shift, 15u);
    return policy == 0 ? uint8_t(t & 0xff) : uint8_t(std::clamp(t, 0, 255));
}

// Heights around the thresholds (the pipeline from 20 rows, the pool from 40).
const std::vector<uint32_t> kHeights = {1, 2, 3, 19, 20, 21, 39, 40, 41, 100, 131};

class Depth : public orvt::PlatformTest {};

// The geometry of a call, for messages.
::testing::Message describe(const orvt::Geometry& g) {
    // Index 0 is the source and index 1 the destination, the same indices the tests hand to
    // planeOf.
    return ::testing::Message() << g.w << "x" << g.h << " strides " << g.stride[0] << "/" << g.stride[1]
                                << " offsets " << g.offset[0] << "/" << g.offset[1];
}

// The generator lives outside the path loop, so each path gets its own images and shifts instead
// of a repeat of the first path's.
TEST_F(Depth, WidenEveryPathMatchesTheDefinition) {
    Rng rng(0xde9);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 12; ++i) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1, 1}, {2, 2}}, kHeights);
            // Both sides of the gate accept 0..8 here; a widening shift of 9 is a bad argument on
            // either side.
            const uint32_t shift = uint32_t(rng.range(0, 8));
            // The last argument is the element size in bytes, so it has to agree with the element
            // type passed to the conversion: 1 for the 8-bit source, 2 for the 16-bit destination.
            GuardedImage src = orvt::planeOf(g, 0, 1), dst = orvt::planeOf(g, 1, 2);
            src.fillRandom(rng);
            // The path's settings go in only once the images exist and are filled, directly ahead
            // of the call they are meant for.
            path.apply();
            const auto ctx = describe(g) << " " << path.name << " shift " << shift;
            ASSERT_EQ(orvConvertDepthu8s16(src.data(), g.w, g.h, g.stride[0], shift, dst.as<int16_t>(), g.stride[1]), 0)
                << ctx;
            for (uint32_t y = 0; y < g.h; ++y)
                for (uint32_t x = 0; x < g.w; ++x) {
                    // memcpy reads the element whatever the row's address; a dereference through
                    // int16_t* would need an even one.
                    int16_t v;
                    std::memcpy(&v, dst.row(y) + 2 * x, 2);
                    ASSERT_EQ(v, widen(src.row(y)[x], shift)) << ctx << " at " << x << "," << y;
                }
            // The loop above compares only elements inside the rows; this covers the bytes around
            // them, for the source as well as the destination.
            ASSERT_TRUE(orvt::intact(dst) && orvt::intact(src)) << ctx;
        }
    });
}

TEST_F(Depth, NarrowEveryPathMatchesTheDefinition) {
    Rng rng(0xa77);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 12; ++i) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{2, 2}, {1, 1}}, kHeights);
            // Repeats the library's gate, because the legal arguments depend on the side: the
            // pipeline takes shifts up to 15 and any policy, while below it shift 12 and policy 2
            // are refused. If the gate moves, this line must move with it or the calls below start
            // returning 3.
            const bool halide = g.w >= 128 && g.h >= 20;
            const uint32_t shift = uint32_t(rng.range(0, halide ? 15 : 8));
            // About one pipeline case in four draws a policy from 2..1000, which must saturate
            // just as policy 1 does. narrow() treats every non-zero policy alike, so the expected
            // value needs no special case.
            const int policy = halide && rng.range(0, 3) == 0 ? int(rng.range(2, 1000)) : int(rng.range(0, 1));
            GuardedImage src = orvt::planeOf(g, 0, 2), dst = orvt::planeOf(g, 1, 1);
            src.fillRandom(rng);
            path.apply();
            const auto ctx = describe(g) << " " << path.name << " shift " << shift << " policy " << policy;
            ASSERT_EQ(orvConvertDepths16u8(src.as<int16_t>(), g.w, g.h, g.stride[0], shift, policy, dst.data(),
                                           g.stride[1]),
                      0)
                << ctx;
            for (uint32_t y = 0; y < g.h; ++y)
                for (uint32_t x = 0; x < g.w; ++x) {
                    int16_t v;
                    std::memcpy(&v, src.row(y) + 2 * x, 2);
                    ASSERT_EQ(dst.row(y)[x], narrow(v, shift, policy)) << ctx << " at " << x << "," << y;
                }
            ASSERT_TRUE(orvt::intact(dst) && orvt::intact(src)) << ctx;
        }
    });
}

// Literal results, independent of widen() and narrow(), so a mistake shared by those helpers and
// the library would still show.
TEST_F(Depth, ExactValues) {
    struct V {
        // wrap is the result expected for policy 0, sat the one for policy 1.
        int16_t x;
        uint32_t shift;
        uint8_t wrap, sat;
    };
    // 300 wraps to 300 - 256 = 44 and saturates to 255. -256 >> 4 is -16, which wraps to 240. -17
    // >> 4 is -2, hence 254: the shift rounds towards minus infinity, where a division rounding
    // towards zero would give -1 and 255.
    static const V narrowValues[] = {{-1, 0, 255, 0}, {300, 0, 44, 255}, {-256, 4, 240, 0}, {-17, 4, 254, 0}};
    static const uint8_t widenIn[] = {127, 128, 255, 0};
    // Results for shift 8: 127 * 256 = 32512 still fits, while 128 * 256 = 32768 is one too many
    // and saturates to 32767, as does 255.
    static const int16_t widenOut8[] = {32512, 32767, 32767, 0};
    // Both sides of the gate.
    for (uint32_t w : {100u, 128u}) {
        // GuardedImage widths are in bytes, so the 16-bit plane is 2 * w wide. At height 20 the
        // width alone picks the side: 100 stays below the gate, 128 reaches it.
        GuardedImage s16(2 * w, 20), u8(w, 20);
        for (const V& v : narrowValues)
            for (int policy : {0, 1}) {
                // The whole plane gets one value, so every position in a row, vector body or tail,
                // has to give the same answer.
                for (uint32_t y = 0; y < 20; ++y)
                    for (uint32_t x = 0; x < w; ++x) s16.row<int16_t>(y)[x] = v.x;
                ASSERT_EQ(orvConvertDepths16u8(s16.as<int16_t>(), w, 20, 0, v.shift, policy, u8.data(), 0), 0);
                for (uint32_t y = 0; y < 20; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        ASSERT_EQ(u8.row(y)[x], policy ? v.sat : v.wrap) << v.x << " " << w;
            }
        // The bound is the length of widenIn and widenOut8, which are read in step. The 16-bit
        // plane now serves as the destination.
        for (size_t k = 0; k < 4; ++k) {
            u8.fill(widenIn[k]);
            ASSERT_EQ(orvConvertDepthu8s16(u8.data(), w, 20, 0, 8, s16.as<int16_t>(), 0), 0);
            for (uint32_t y = 0; y < 20; ++y)
                for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(s16.row<int16_t>(y)[x], widenOut8[k]) << w;
        }
    }
}

// A 16-bit plane with an odd byte stride: the pipeline's element stride is
// the byte stride halved and rounded down.
TEST_F(Depth, OddSixteenBitStrideOnThePipeline) {
    // The stride of 401 bytes becomes 200 elements, so the pipeline steps 400 bytes per row. Row
    // 29 is read from byte 11600, not 11629.
    Rng rng(2);
    GuardedImage src(2 * 200, 30, 401), dst(200, 30);
    src.fillRandom(rng);
    ASSERT_EQ(orvConvertDepths16u8(src.as<int16_t>(), 200, 30, 401, 3, 1, dst.data(), 0), 0);
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 200; ++x) {
            int16_t v;
            // Steps by 400 on purpose: src.row(y) would step by 401 and be y bytes away from what
            // the pipeline reads.
            std::memcpy(&v, src.data() + size_t(y) * 400 + 2 * x, 2);
            ASSERT_EQ(dst.row(y)[x], narrow(v, 3, 1)) << x << "," << y;
        }
}

// ---- gate and checks ----

struct GateCase {
    // halide tells whether a w x h call is expected to take the pipeline.
    uint32_t w, h;
    bool halide;
};
// Each refused size misses in one dimension only, 127 in width and 19 in height, so both limits
// are tested separately. 129 x 21 adds an odd height for the lock count.
const GateCase kGates[] = {{128, 20, true}, {129, 21, true}, {127, 20, false}, {128, 19, false}};

TEST_F(Depth, HalidePathFrom128By20) {
    for (const GateCase& g : kGates)
        for (int fn = 0; fn < 2; ++fn) {
            // The checks below compare absolute counts, so each case has to start from fresh ones.
            platform_reset();
            // Both buffers are 2 * w bytes wide so that either can hold the 16-bit side, which
            // lets one pair serve both directions. Only the second has an offset of one byte.
            GuardedImage a(2 * g.w, g.h, 0, 0), b(2 * g.w, g.h, 0, 1);
            orvt::LogCapture log;
            const orvStatus r = fn ? orvConvertDepthu8s16(a.data(), g.w, g.h, 0, 2, b.as<int16_t>(), 0)
                                   : orvConvertDepths16u8(a.as<int16_t>(), g.w, g.h, 0, 2, 1, b.data(), 0);
            ASSERT_EQ(r, 0);
            // The log prefixes this stem with "halide" or "orv", depending on which side handled
            // the call.
            const char* name = fn ? "ConvertDepthu8s16" : "ConvertDepths16u8";
            const auto ctx = ::testing::Message() << name << " " << g.w << "x" << g.h << "\n" << log.dump();
            const platform_counts n = orvt::counts();
            EXPECT_EQ(log.count("Halide returned with status: 0", 1), g.halide ? 1u : 0u) << ctx;
            EXPECT_EQ(log.has(std::string("halide") + name + ":src="), g.halide) << ctx;
            EXPECT_EQ(log.has(std::string("orv") + name + ":src="), !g.halide) << ctx;
            EXPECT_EQ(n.prepares, g.halide ? 1u : 0u) << ctx;
            // The expected number of requests depends on the height's parity: 2 for 20 rows, 3 for
            // 21. Below the gate there are none.
            EXPECT_EQ(n.lockRequests[2], g.halide ? (g.h % 2 ? 3u : 2u) : 0u) << ctx;
            // The destination is off by one byte: the unaligned variant; below
            // the gate it is staged.
            EXPECT_EQ(log.has("Entering UN-ALIGNED Halide WMU Implementation"), g.halide) << ctx;
            EXPECT_EQ(log.has("WARNING: Either the source and/or destination image(s) are not 8 byte aligned"),
                      !g.halide)
                << ctx;
        }
    // With no offset on either plane the same gate leads to the aligned variant, the counterpart
    // of the one-byte offset above.
    GuardedImage a(256, 20), b(512, 20);
    orvt::LogCapture log;
    orvConvertDepthu8s16(a.data(), 256, 20, 0, 1, b.as<int16_t>(), 0);
    EXPECT_TRUE(log.has("Entering ALIGNED Halide WMU Implementation: 256 x 20", 1)) << log.dump();
}

// Bad arguments give 3 and the assertion report of the routine that checks
// them on both sides of the gate (the launcher's name above it), and write
// nothing.
TEST_F(Depth, BadArgumentsOnBothSidesOfTheGate) {
    // At height 30 the width alone decides the side: 100 goes to the kernels, 200 to the pipeline.
    for (uint32_t w : {100u, 200u}) {
        const bool halide = w >= 128;
        // All planes have room for 16-bit rows, so each can stand on either side of a conversion.
        // untouched is never passed to a call and serves as the reference for d.
        GuardedImage a(2 * w, 30), d(2 * w, 30), untouched(2 * w, 30);
        d.fill(0x42);
        untouched.fill(0x42);
        const uint8_t* u8 = a.data();
        const int16_t* s16 = a.as<int16_t>();
        int16_t* d16 = d.as<int16_t>();
        uint8_t* d8 = d.data();
        struct Bad {
            const char* what;
            std::function<orvStatus()> call;
            const char* name;  // "" when no report is due
        };
        // The table below keeps bare pointers into these two strings, so they must outlive it and
        // must not be modified while it is in use.
        const std::string widenName = halide ? "halideConvertDepthu8s16" : "orvConvertDepthu8s16";
        const std::string narrowName = halide ? "halideConvertDepths16u8" : "orvConvertDepths16u8";
        // Each entry spoils a single argument and keeps the rest valid, so a refusal can be put
        // down to that one. The short strides miss the packed row by exactly one byte. The lambdas
        // capture this iteration's locals by reference and are called within it.
        std::vector<Bad> bad = {
            {"widen shift 9", [&] { return orvConvertDepthu8s16(u8, w, 30, 0, 9, d16, 0); }, widenName.c_str()},
            {"widen null src", [&] { return orvConvertDepthu8s16(nullptr, w, 30, 0, 1, d16, 0); }, widenName.c_str()},
            {"widen null dst", [&] { return orvConvertDepthu8s16(u8, w, 30, 0, 1, nullptr, 0); }, widenName.c_str()},
            {"widen short dst stride", [&] { return orvConvertDepthu8s16(u8, w, 30, 0, 1, d16, 2 * w - 1); },
             widenName.c_str()},
            {"widen short src stride", [&] { return orvConvertDepthu8s16(u8, w, 30, w - 1, 1, d16, 0); },
             widenName.c_str()},
            {"narrow shift 16", [&] { return orvConvertDepths16u8(s16, w, 30, 0, 16, 0, d8, 0); }, narrowName.c_str()},
            {"narrow null dst", [&] { return orvConvertDepths16u8(s16, w, 30, 0, 1, 0, nullptr, 0); },
             narrowName.c_str()},
            {"narrow short src stride", [&] { return orvConvertDepths16u8(s16, w, 30, 2 * w - 1, 1, 0, d8, 0); },
             narrowName.c_str()},
            {"narrow short dst stride", [&] { return orvConvertDepths16u8(s16, w, 30, 0, 1, 0, d8, w - 1); },
             narrowName.c_str()},
        };
        // These two are errors only below the gate; the pipeline accepts such shifts and policies,
        // as the end of this test shows. The unknown policy returns 3 without an assertion report,
        // hence its empty name.
        if (!halide) {
            bad.push_back({"narrow shift 12", [&] { return orvConvertDepths16u8(s16, w, 30, 0, 12, 0, d8, 0); },
                           narrowName.c_str()});
            bad.push_back({"narrow policy 2", [&] { return orvConvertDepths16u8(s16, w, 30, 0, 1, 2, d8, 0); }, ""});
        }
        for (const Bad& c : bad) {
            orvt::LogCapture log;
            EXPECT_EQ(c.call(), ORV_BAD_ARGUMENT) << c.what << " w=" << w;
            if (*c.name) {
                EXPECT_TRUE(log.has(std::string("in: ") + c.name, 2)) << c.what << " w=" << w << "\n" << log.dump();
            } else {
                EXPECT_FALSE(log.has("Assert failure")) << c.what;
            }
            // Above the gate the pipeline's status line must appear exactly once, along with the
            // assertion report; below it, not at all.
            EXPECT_EQ(log.count("Halide returned with status: 3", 1), halide && *c.name ? 1u : 0u) << c.what;
            // d is not refilled between cases, so one stray write also fails the cases that follow
            // it. Look at the first failure.
            EXPECT_TRUE(orvt::sameRows(untouched, d)) << c.what << " w=" << w;
        }
    }
    // Above the gate the pipeline takes shifts up to 15 and saturates for any
    // policy but 0.
    GuardedImage src(400, 30), dst(200, 30);
    // A ramp from -9000 to 20850: it fits 16 bits and has both signs, so both ends of the clamp
    // are reached.
    for (uint32_t y = 0; y < 30; ++y)
        for (uint32_t x = 0; x < 200; ++x) src.row<int16_t>(y)[x] = int16_t(x * 150 - 9000);
    ASSERT_EQ(orvConvertDepths16u8(src.as<int16_t>(), 200, 30, 0, 12, 0, dst.data(), 0), 0);
    // -9000 >> 12 is -3, which wraps to 253.
    ASSERT_EQ(dst.row(5)[0], narrow(-9000, 12, 0));
    // 256 has a zero low byte, so a policy cut down to 8 bits anywhere on the way would look like
    // 0 and wrap instead of saturating.
    ASSERT_EQ(orvConvertDepths16u8(src.as<int16_t>(), 200, 30, 0, 1, 256, dst.data(), 0), 0);
    for (uint32_t x = 0; x < 200; ++x) ASSERT_EQ(dst.row(7)[x], narrow(int16_t(x * 150 - 9000), 1, 1)) << x;
}

// Packed rows of 2^32 bytes and more have no stride: below the pipeline's
// gate they are a bad argument, reported once, and nothing is written.
TEST_F(Depth, RowsBeyond32BitsAreBadArguments) {
    // 256 bytes are enough because the calls must refuse before touching memory. Height 1 keeps
    // them below the gate whatever the width.
    GuardedImage a(256, 1), d(256, 1), untouched(256, 1);
    d.fill(0x42);
    untouched.fill(0x42);
    // Doubled in 32 bits, 0x80000000 becomes 0 and 0x80000001 becomes 2, so a check on the wrapped
    // product could take the row for a tiny one.
    const std::function<orvStatus()> calls[] = {
        [&] { return orvConvertDepthu8s16(a.data(), 0x80000000u, 1, 0, 1, d.as<int16_t>(), 0); },
        [&] { return orvConvertDepths16u8(a.as<int16_t>(), 0x80000000u, 1, 0, 1, 1, d.data(), 0); },
        [&] { return orvConvertDepths16u8(a.as<int16_t>(), 0x80000001u, 1, 0, 1, 0, d.data(), 0); },
    };
    for (const auto& call : calls) {
        orvt::LogCapture log;
        EXPECT_EQ(call(), ORV_BAD_ARGUMENT) << log.dump();
        EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
        EXPECT_TRUE(orvt::sameRows(untouched, d));
    }
}

TEST_F(Depth, StagingFailureReturns5AndWritesNothing) {
    // The source starts one byte off and the calls are 100 wide, below the gate, so the data has
    // to be staged and staging needs the heap.
    GuardedImage a(200, 30, 0, 1), d(200, 30), untouched(200, 30);
    d.fill(0x42);
    untouched.fill(0x42);
    // The refusal is switched on after the images exist and off again straight after the two
    // calls, so it affects nothing else in the test.
    platform_heap_refuse_all(1);
    orvt::LogCapture log;
    EXPECT_EQ(orvConvertDepthu8s16(a.data(), 100, 30, 0, 1, d.as<int16_t>(), 0), ORV_OUT_OF_MEMORY);
    EXPECT_EQ(orvConvertDepths16u8(a.as<int16_t>(), 100, 30, 0, 1, 0, d.data(), 0), ORV_OUT_OF_MEMORY);
    platform_heap_refuse_all(0);
    // One report for each of the two calls.
    EXPECT_EQ(log.count("Assert failure encountered", 2), 2u) << log.dump();
    EXPECT_TRUE(orvt::sameRows(untouched, d));
}

// ---- the scalar-unit kernels ----

// Each kernel against its element definition (the lookup against the plain
// loop) on rows against inaccessible pages, after the last row or before the
// first: widths 1..300 and around multiples of 128, every shift, pointers and
// strides at multiples of 8 as the depth kernels require.
TEST_F(Depth, KernelsOnFencedRows) {
    alignas(256) static uint8_t lut[256];
    // 37 is odd, so i * 37 + 11 takes all 256 values modulo 256 exactly once and a wrong index
    // gives a wrong byte.
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(i * 37 + 11);
    Rng rng(0xfe);
    for (int i = 0; i < 200; ++i) {
        // Odd rounds take any width from 1 to 300, even rounds one within 3 of 128, 256, 384 or
        // 512, where whole blocks meet the tail.
        const uint32_t w = i % 2 ? uint32_t(rng.range(1, 300)) : uint32_t(128 * rng.range(1, 4) + rng.range(-3, 3));
        // The shift cycles through 0..8 with period 9, which shares no factor with the period of 4
        // behind the width and side choices, so every shift meets every combination of them.
        const uint32_t h = uint32_t(rng.range(1, 5)), shift = uint32_t(i % 9);
        const auto side = i % 4 < 2 ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
        // Rounds the row up to 8 bytes and adds 0, 8 or 16 bytes of stride, which keeps rows on
        // 8-byte multiples on either side of the fence. For w = 5 and 2-byte elements, 10 bytes
        // become 16. An access within that rounding is therefore not caught; one past it is.
        auto plane = [&](uint32_t elem) {
            const uint32_t row = (w * elem + 7) / 8 * 8;
            return std::make_unique<orvt::EdgePlane>(row, h, row + 8 * uint32_t(rng.range(0, 2)), side);
        };
        const auto u8 = plane(1), s16 = plane(2), out8 = plane(1), out16 = plane(2);
        for (uint32_t y = 0; y < h; ++y) rng.fill(u8->row(y), w), rng.fill(s16->row(y), 2 * w);
        const auto ctx = ::testing::Message() << "w=" << w << " h=" << h << " shift=" << shift;
        auto s16At = [&](uint32_t x, uint32_t y) {
            int16_t v;
            std::memcpy(&v, s16->row(y) + 2 * x, 2);
            return v;
        };

        // The kernel takes the shift last, after the destination stride, unlike
        // orvConvertDepthu8s16, which takes it before the destination.
        ConvertDepthu8s16(u8->data(), w, h, u8->stride(), reinterpret_cast<int16_t*>(out16->data()), out16->stride(),
                          shift);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                int16_t v;
                std::memcpy(&v, out16->row(y) + 2 * x, 2);
                ASSERT_EQ(v, widen(u8->row(y)[x], shift)) << ctx << " ConvertDepthu8s16 at " << x << "," << y;
            }
        // At this level the policy is a choice between two kernels, not an argument.
        for (int policy : {0, 1}) {
            (policy ? ConvertDepths16u8_sat : ConvertDepths16u8_wrap)(reinterpret_cast<const int16_t*>(s16->data()), w,
                                                                      h, s16->stride(), out8->data(), out8->stride(),
                                                                      shift);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    ASSERT_EQ(out8->row(y)[x], narrow(s16At(x, y), shift, policy))
                        << ctx << " policy " << policy << " at " << x << "," << y;
        }
        // The kernel takes the destination before the table; orvTableLookupu8 and the plain loop
        // take the table first. Both are byte pointers, so a swap can slip past the compiler.
        TableLookup(u8->data(), w, h, u8->stride(), out8->data(), lut, out8->stride());
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(out8->row(y)[x], lut[u8->row(y)[x]]) << ctx << " TableLookup at " << x << "," << y;
    }
}

// ---- table lookup ----

// Tables at any offset 0..255 past a 256-byte boundary, each one a
// bijection, so that every wrong entry shows.
struct Table {
    // 512 bytes leave a full 256-entry table at every offset up to 255, whose last entry is byte
    // 510. The contents repeat every 256 bytes and 167 is odd, so any such window holds each byte
    // value once.
    alignas(256) uint8_t bytes[512];
    explicit Table(uint32_t seed) {
        for (int i = 0; i < 512; ++i) bytes[i] = uint8_t((i % 256) * 167 + seed);
    }
    const uint8_t* at(uint32_t offset) const { return bytes + offset; }
};

// The lookup's rows against the plain loop, one row per call: the kernel
// harness's sweep of widths, offsets and fenced rows.
const Table kHarnessTable(0x3d);
// The first function is the reference and the second the kernel under test, both on one packed
// row. Offset 5 puts the table off its 256-byte boundary. The lambdas capture nothing and reach
// the table through the namespace-scope constant.
const orvt::KernelRegistrar kKernels({
    {"TableLookup", {1}, 1,
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) {
         orvTableLookupu8C(s[0], w, 1, w, kHarnessTable.at(5), d, w);
     },
     [](const uint8_t* const* s, uint8_t* d, uint32_t w) { TableLookup(s[0], w, 1, w, d, kHarnessTable.at(5), w); },
     1, 1, 1, true},
});

// Every Highway target, AVX-512 VBMI included, is its own test case.
HWY_BEFORE_TEST(LookupTargets);

// Every pool path (1..16 workers, lock failures, refused scratch and
// submissions) at any width, stride, offset and table address equals the
// plain loop, and nothing outside the rows is written.
TEST_P(LookupTargets, EveryPathEqualsThePlainLoop) {
    Rng rng(0x1a7);
    Table tables(0x11);
    for (const auto& path : orvt::pathsWithFailures())
        for (int i = 0; i < 14; ++i) {
            // Half the draws are multiples of 16 up to 320, a quarter lie within 3 of a multiple
            // of 64 up to 512, and the rest are any width up to 300.
            const uint32_t w = rng.range(0, 1) ? 16 * uint32_t(rng.range(1, 20))
                               : rng.range(0, 1) ? uint32_t(64 * rng.range(1, 8) + rng.range(-3, 3))
                                                 : uint32_t(rng.range(1, 300));
            // The index drawn below is inclusive at both ends, so its upper bound of 8 must follow
            // the number of entries, nine.
            static const uint32_t heights[] = {1, 2, 3, 7, 79, 80, 81, 300, 333};
            const uint32_t h = heights[rng.range(0, 8)];
            // Two draws in three round the stride up to 8 bytes; the others add 0 to 9 bytes and
            // are often odd.
            const uint32_t stride = rng.range(0, 2) ? (w + 7) / 8 * 8 : w + uint32_t(rng.range(0, 9));
            const uint32_t off = rng.range(0, 2) ? 0 : uint32_t(rng.range(1, 15));
            const uint32_t dstStride = rng.range(0, 1) ? stride : orvt::randomStride(rng, w);
            const uint32_t dstOff = orvt::randomOffset(rng);
            // Three tables in four start on the 256-byte boundary, the rest at an offset of 1 to
            // 255.
            const uint8_t* lut = tables.at(rng.range(0, 3) ? 0 : uint32_t(rng.range(1, 255)));
            // want and got share one geometry so that sameRows can compare them row by row.
            GuardedImage src(w, h, stride, off), want(w, h, dstStride, dstOff), got(w, h, dstStride, dstOff);
            src.fillRandom(rng);
            // Random contents in got make a row or tail that a path forgets to write show up as a
            // mismatch.
            got.fillRandom(rng);
            // The reference is computed before the path is applied, so the path's failures cannot
            // affect it.
            orvTableLookupu8C(src.data(), w, h, stride, lut, want.data(), dstStride);
            path.apply();
            const auto ctx = ::testing::Message()
                             << path.name << " " << w << "x" << h << " strides " << stride << "/" << dstStride
                             << " offsets " << off << "/" << dstOff << " table " << (lut - tables.at(0));
            ASSERT_EQ(orvTableLookupu8(src.data(), w, h, stride, lut, got.data(), dstStride), 0) << ctx;
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got) && orvt::intact(src)) << ctx;
            platform_reset();
        }
    // The plain loop is the definition.
    GuardedImage src(256, 1), dst(256, 1);
    // With the source counting 0..255, the output has to be the table itself, which ties the
    // reference used above to the definition.
    for (uint32_t x = 0; x < 256; ++x) src.data()[x] = uint8_t(x);
    orvTableLookupu8C(src.data(), 256, 1, 256, tables.at(3), dst.data(), 256);
    for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(dst.data()[x], tables.at(3)[x]);
}

// The vector rows over several rows at a stride against inaccessible pages
// after the last row or before the first, at every offset from a 64-byte
// boundary (pointers and strides), in place too.
TEST_P(LookupTargets, RowsOnFencedPages) {
    Rng rng(0xfe9);
    const Table table(0x5b);
    // Every width up to 200, then the five widths around each multiple of 64 from 256 to 1024,
    // such as 254..258.
    std::vector<uint32_t> widths;
    for (uint32_t w = 1; w <= 200; ++w) widths.push_back(w);
    for (uint32_t m = 256; m <= 1024; m += 64)
        for (uint32_t w = m - 2; w <= m + 2; ++w) widths.push_back(w);
    for (uint32_t w : widths) {
        const uint32_t h = uint32_t(rng.range(1, 3));
        // Up to 70 bytes of padding spans more than 64, so a stride can have any remainder modulo
        // 64 and later rows can start at any offset in a vector.
        const uint32_t stride = w + uint32_t(rng.range(0, 70)), dstStride = w + uint32_t(rng.range(0, 70));
        const auto side = rng.range(0, 1) ? orvt::EdgePlane::kEndAtPage : orvt::EdgePlane::kStartAtPage;
        orvt::EdgePlane in(w, h, stride, side), out(w, h, dstStride, side);
        for (uint32_t y = 0; y < h; ++y) rng.fill(in.row(y), w);
        std::vector<uint8_t> want(size_t(w) * h);
        const uint8_t* lut = table.at(uint32_t(rng.range(0, 255)));
        // The reference must be taken before the kernel runs, because an in-place call overwrites
        // the source. It is packed, with stride w.
        orvTableLookupu8C(in.data(), w, h, stride, lut, want.data(), w);
        const bool inPlace = rng.range(0, 3) == 0;
        uint8_t* d = inPlace ? in.data() : out.data();
        // In place, the destination has to use the source's stride, or rows would land on source
        // rows not yet read.
        const uint32_t ds = inPlace ? stride : dstStride;
        TableLookup(in.data(), w, h, stride, d, lut, ds);
        const auto ctx = ::testing::Message() << w << "x" << h << " strides " << stride << "/" << ds
                                              << (side == orvt::EdgePlane::kEndAtPage ? " at page end" : " at page start")
                                              << (inPlace ? " in place" : "");
        // The two sides step differently: ds for the kernel's output, w for the packed reference.
        for (uint32_t y = 0; y < h; ++y)
            ASSERT_EQ(std::memcmp(d + size_t(y) * ds, want.data() + size_t(y) * w, w), 0) << ctx << " row " << y;
        // The padding between destination rows is untouched (EdgePlane fills 0x5A).
        if (inPlace) continue;
        // Stops before the last row: what follows it is not padding and may be the inaccessible
        // page.
        for (uint32_t y = 0; y + 1 < h; ++y)
            for (uint32_t x = w; x < dstStride; ++x) ASSERT_EQ(out.row(y)[x], 0x5A) << ctx << " padding " << x;
    }
}

// Widths, strides and tables the former scalar kernel could not take run on
// the pool like any other image.
TEST_F(Depth, LookupOfAnyShapeRunsOnThePool) {
    const Table table(0x77);
    struct Shape {
        const char* what;
        // offset shifts the source only; tableOffset shifts the table from its 256-byte boundary.
        uint32_t w, h, stride, offset, tableOffset;
    };
    const Shape shapes[] = {
        {"width 40", 40, 9, 40, 0, 0},        {"width 16", 16, 9, 16, 0, 0},
        {"width 1", 1, 9, 1, 0, 0},           {"odd stride", 64, 9, 67, 0, 0},
        {"odd source", 64, 9, 64, 3, 0},      {"table off 256", 64, 9, 64, 0, 1},
        {"1920 x 3", 1920, 3, 1920, 0, 0},
    };
    Rng rng(5);
    for (const Shape& c : shapes) {
        GuardedImage src(c.w, c.h, c.stride, c.offset), want(c.w, c.h, c.stride), got(c.w, c.h, c.stride);
        src.fillRandom(rng);
        const uint8_t* lut = table.at(c.tableOffset);
        orvTableLookupu8C(src.data(), c.w, c.h, c.stride, lut, want.data(), c.stride);
        // Taken after the reference is computed, so the difference below belongs to the one call
        // under test.
        const platform_counts before = orvt::counts();
        ASSERT_EQ(orvTableLookupu8(src.data(), c.w, c.h, c.stride, lut, got.data(), c.stride), 0) << c.what;
        // Four submissions whatever the shape, even for the image with only three rows.
        EXPECT_EQ(orvt::counts().submits - before.submits, 4u) << c.what;
        EXPECT_TRUE(orvt::sameRows(want, got)) << c.what;
        EXPECT_TRUE(orvt::intact(got)) << c.what;
    }
}

// The kernel path runs on the pool at any height: more workers than rows
// gives bands of one row.
TEST_F(Depth, LookupWithMoreWorkersThanRows) {
    alignas(256) uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(255 - i);
    // Sixteen workers for two rows leaves most of them without a row of their own.
    platform_set_workers(16);
    GuardedImage src(64, 2), dst(64, 2);
    // Row 1 continues where row 0 stops, at 64, so swapped or repeated rows show. For x = 3 in row
    // 1 the source is 67 and the result 188.
    for (uint32_t x = 0; x < 64; ++x) src.row(0)[x] = uint8_t(x), src.row(1)[x] = uint8_t(x + 64);
    const platform_counts before = orvt::counts();
    ASSERT_EQ(orvTableLookupu8(src.data(), 64, 2, 0, lut, dst.data(), 0), 0);
    // The number of submissions follows the workers, not the rows.
    EXPECT_EQ(orvt::counts().submits - before.submits, 16u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(dst.row(y)[x], uint8_t(255 - (x + 64 * y)));
}

TEST_F(Depth, LookupBadArguments) {
    alignas(256) uint8_t lut[256] = {};
    GuardedImage a(64, 4), d(64, 4), untouched(64, 4);
    // The table is all zeros, so a lookup that ran in spite of its bad argument would replace the
    // 9s.
    d.fill(9);
    untouched.fill(9);
    struct Bad {
        const char* what;
        std::function<orvStatus()> call;
    };
    // Both short strides are 63 for a 64-byte row, one byte under the minimum; a stride of 0 means
    // packed and is valid.
    const Bad bad[] = {
        {"short src stride", [&] { return orvTableLookupu8(a.data(), 64, 4, 63, lut, d.data(), 0); }},
        {"zero height", [&] { return orvTableLookupu8(a.data(), 64, 0, 0, lut, d.data(), 0); }},
        {"zero width", [&] { return orvTableLookupu8(a.data(), 0, 4, 0, lut, d.data(), 0); }},
        {"null src", [&] { return orvTableLookupu8(nullptr, 64, 4, 0, lut, d.data(), 0); }},
        {"null dst", [&] { return orvTableLookupu8(a.data(), 64, 4, 0, lut, nullptr, 0); }},
        {"null table", [&] { return orvTableLookupu8(a.data(), 64, 4, 0, nullptr, d.data(), 0); }},
        {"short dst stride", [&] { return orvTableLookupu8(a.data(), 64, 4, 0, lut, d.data(), 63); }},
    };
    for (const Bad& c : bad) {
        orvt::LogCapture log;
        EXPECT_EQ(c.call(), ORV_BAD_ARGUMENT) << c.what;
        EXPECT_TRUE(log.has("in: orvTableLookupu8", 2)) << c.what;
        EXPECT_TRUE(orvt::sameRows(untouched, d)) << c.what;
    }
    // A valid call, for the log alone: the stride is logged as the caller passed it, 0, not as the
    // 64 bytes it stands for.
    orvt::LogCapture log;
    orvTableLookupu8(a.data(), 64, 4, 0, lut, d.data(), 0);
    EXPECT_TRUE(log.has("orvTableLookupu8:src=", 1));
    EXPECT_TRUE(log.has("srcWidth=64, srcHeight=4, srcStride=0, lut=", 1)) << log.dump();
}

// Widths whose 16-bit rows need more than 32 bits of bytes, on both sides of
// the Halide gate, with zero strides and with the strides a caller computing
// 2 * width in 32 bits passes: 3 after one report, nothing read or written.
TEST_F(Depth, HostileWidthsAreRefused) {
    // Only 64 bytes are accessible before the fence, so a call that acted on such a width would
    // fault instead of passing unnoticed.
    const orvt::EdgePlane src(64, 1, 0, orvt::EdgePlane::kEndAtPage), dst(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    using Stride = std::function<uint32_t(uint32_t)>;
    // Each conversion asks s for a stride by element size, 1 or 2 bytes, so one loop can drive
    // both directions with zero or computed strides.
    const std::function<orvStatus(uint32_t, uint32_t, const Stride&)> conversions[] = {
        [&](uint32_t w, uint32_t h, const Stride& s) {
            return orvConvertDepthu8s16(src.data(), w, h, s(1), 2, reinterpret_cast<int16_t*>(dst.data()), s(2));
        },
        [&](uint32_t w, uint32_t h, const Stride& s) {
            return orvConvertDepths16u8(reinterpret_cast<const int16_t*>(src.data()), w, h, s(2), 2, 1, dst.data(),
                                        s(1));
        },
    };
    // Height 1 stays below the gate and 21 passes it.
    for (const auto& convert : conversions)
        for (const uint32_t w : {0x80000001u, 0xFFFFFFFFu})
            for (const uint32_t h : {1u, 21u})
                for (const bool given : {false, true}) {
                    orvt::LogCapture log;
                    // bytes * w wraps in 32 bits on purpose: for w = 0x80000001 the 16-bit stride
                    // comes out as 2, for 0xFFFFFFFF as 0xFFFFFFFE.
                    EXPECT_EQ(convert(w, h, [&](uint32_t bytes) { return given ? bytes * w : 0; }), 3)
                        << "w=" << w << " h=" << h << " given=" << given << log.dump();
                    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
                }
    // 0x5A is the pattern EdgePlane fills in, so both planes must still hold it.
    for (uint32_t x = 0; x < 64; ++x) ASSERT_TRUE(src.row(0)[x] == 0x5A && dst.row(0)[x] == 0x5A) << x;
    // Covers every call in the test: even at height 21 the refusal comes before the pipeline
    // prepares anything.
    EXPECT_EQ(orvt::counts().prepares, 0u);
}

}  // namespace
