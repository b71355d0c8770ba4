// Weighted and squared accumulation: every path (Halide, kernels on the
// caller's thread and in bands, plain loop) against the plain loop and an
// exact definition, the gate, the log, bad arguments and the kernels.
#include <cmath>
#include <limits>

#include "arith/accumulate/accumulate.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// The values of an exact definition.
int64_t q8(double w) {
    // Computes the Q8 form of a weight, with 256 standing for 1.0, without using orv::q8Weight, so
    // the tests have a second opinion on it. Ties round away from zero: 0.001953125 * 256 is 0.5,
    // adding 0.5 gives 1, and the negative weight gives -1. The half is added in double, where it
    // is exact for magnitudes within the 32-bit range.
    const float p = float(w) * 256.0f;
    const double r = double(p) + (p >= 0 ? 0.5 : -0.5);
    // NaN has to leave here: it would pass through clamp unchanged, and converting it to an
    // integer is undefined. Infinities need no such exit, since the clamp turns them into the
    // 32-bit limits.
    if (std::isnan(r)) return 0;
    const double t = std::trunc(std::clamp(r, -2147483648.0, 2147483647.0));
    // Keeps the low 16 bits and reads them as signed, so large weights wrap instead of saturating
    // at 16 bits. 200 gives 51200, which becomes 51200 - 65536 = -14336, and -1e10 clamps to
    // -2^31, whose low half is 0.
    return int16_t(uint16_t(uint32_t(int64_t(t))));
}
int64_t weighted(int64_t a, int64_t b, int64_t A, int64_t B) {
    // Adding 128 before the shift rounds halves up. For 100 and 101 with both weights 128 the sum
    // is 25728, plus 128 is 25856, and the shift gives 101. A negative sum shifts to a negative
    // number, which the clamp turns into 0.
    return std::clamp<int64_t>((A * a + B * b + 128) >> 8, 0, 255);
}
int64_t squared(int64_t a, int64_t b, int64_t s) {
    // The square is at most 65025, so it fits 16 bits. That bound is what makes the cutoffs below
    // exact.
    const int64_t q = a * a;
    int64_t v;
    // A positive scale is a rounding right shift, zero or a negative one a saturating left shift.
    // From 17 up the rounded result is 0 for each byte value, and from -16 down a nonzero square
    // exceeds 65535, so the cutoffs at 40 and -20 change no result and merely keep the shift
    // counts valid. Zero is tested first on the left side because it must stay 0 however far it is
    // shifted.
    if (s > 0)
        v = s >= 40 ? 0 : (q + (int64_t(1) << (s - 1))) >> s;
    else
        v = q == 0 ? 0 : (-s >= 20 ? 65535 : std::min<int64_t>(q << -s, 65535));
    // Saturates a second time, after the add: the shifted square and b may each fit 16 bits while
    // their sum does not, as with 65025 + 1000.
    return std::min<int64_t>(b + v, 65535);
}

class Accumulate : public orvt::PlatformTest {};

// ---- orvAddWeightedu8 ----

float pickWeight(Rng& rng) {
    // Mixes ordinary weights with the edges of the Q8 conversion: exact ties (0.001953125), the
    // last values that fit 16 bits (127.998 gives 32767, -128 gives -32768), one that wraps (200),
    // and saturating and NaN inputs.
    static const float w[] = {0.5f,     1.0f,    -1.0f, 0.0f,   0.001953125f, -0.001953125f, 200.0f,
                              127.998f, -128.0f, 1e10f, -1e10f, NAN,          INFINITY,      0.25f};
    // About half the draws come from the table. The upper index is inclusive and must follow the
    // table's 14 entries.
    return rng.range(0, 1) ? w[rng.range(0, 13)] : rng.f32(-3.0f, 3.0f);
}

// Works in two stages. Each platform path is compared with the plain loop on random geometries,
// then the plain loop itself is compared with weighted(), so a mistake shared by the plain loop
// and the paths still shows.
TEST_F(Accumulate, WeightedRoadsEqualThePlainLoop) {
    Rng rng(0xadd);
    for (const auto& path : orvt::standardPaths())
        for (int i = 0; i < 14; ++i) {
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1, 1}, {1, 1}, {1, 1}});
            const float alpha = pickWeight(rng), beta = pickWeight(rng);
            GuardedImage a = orvt::planeOf(g, 0, 1), b = orvt::planeOf(g, 1, 1);
            a.fillRandom(rng);
            b.fillRandom(rng);
            // Both destinations are built from plane 2 of the geometry, so they share stride and
            // offset and differ just in who writes them.
            GuardedImage want = orvt::planeOf(g, 2, 1), got = orvt::planeOf(g, 2, 1);
            // The plain loop takes weights already in Q8 while the entry takes floats. The
            // conversion is therefore checked first, so a wrong weight is reported as such and not
            // as a pixel mismatch.
            const int16_t A = orv::q8Weight(alpha), B = orv::q8Weight(beta);
            ASSERT_EQ(A, q8(alpha));
            ASSERT_EQ(B, q8(beta));
            orv::addWeightedu8C(a.data(), g.w, g.h, a.stride(), b.data(), b.stride(), A, B, want.data(), want.stride());
            // Applied after the reference has been computed, and undone by the reset at the end of
            // the iteration, so one path's settings do not reach the next reference.
            path.apply();
            const auto ctx = ::testing::Message()
                             << path.name << " " << g.w << "x" << g.h << " strides " << a.stride() << "/" << b.stride()
                             << "/" << got.stride() << " offsets " << g.offset[0] << "/" << g.offset[1] << "/"
                             << g.offset[2] << " weights " << alpha << "," << beta;
            ASSERT_EQ(orvAddWeightedu8(a.data(), g.w, g.h, a.stride(), b.data(), b.stride(), alpha, beta, got.data(),
                                       got.stride()),
                      ORV_SUCCESS)
                << ctx;
            ASSERT_TRUE(orvt::sameRows(want, got)) << ctx;
            ASSERT_TRUE(orvt::intact(got) && orvt::intact(a) && orvt::intact(b)) << ctx;
            platform_reset();
        }
    // The plain loop is the definition.
    GuardedImage a(256, 256), b(256, 256), d(256, 256);
    // With x in one plane and y in the other, the 256 by 256 image holds each pair of byte values
    // exactly once.
    for (uint32_t y = 0; y < 256; ++y)
        for (uint32_t x = 0; x < 256; ++x) a.row(y)[x] = uint8_t(x), b.row(y)[x] = uint8_t(y);
    // The pairs cover rounding, both clamps and the 16-bit extremes. With {1, -1} the result hangs
    // on the rounding term alone: a difference of 128 gives 256 >> 8 = 1, and 127 gives 0.
    for (auto [A, B] : {std::pair<int16_t, int16_t>{128, 128}, {256, -256}, {-14336, 3}, {32767, -32768}, {1, -1}}) {
        orv::addWeightedu8C(a.data(), 256, 256, 256, b.data(), 256, A, B, d.data(), 256);
        for (uint32_t y = 0; y < 256; ++y)
            for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(d.row(y)[x], weighted(x, y, A, B)) << A << "," << B;
    }
}

TEST_F(Accumulate, WeightedValues) {
    EXPECT_EQ(orv::q8Weight(0.5f), 128);
    EXPECT_EQ(orv::q8Weight(0.001953125f), 1);
    EXPECT_EQ(orv::q8Weight(-0.001953125f), -1);
    EXPECT_EQ(orv::q8Weight(200.0f), -14336);
    EXPECT_EQ(orv::q8Weight(NAN), 0);
    EXPECT_EQ(orv::q8Weight(1e10f), -1);  // saturates to 2^31 - 1, whose low 16 bits are all ones
    struct V {
        float alpha, beta;
        uint8_t a, b, out;
    };
    // The first row is a tie: 128 * 255 + 128 = 32768, and the shift gives 128, so 127.5 rounds
    // up. The third is -2560 + 128, which shifts to -10 and clamps to 0.
    static const V values[] = {{0.5f, 0.5f, 255, 0, 128},
                               {0.5f, 0.5f, 255, 255, 255},
                               {1.0f, -1.0f, 10, 20, 0},
                               {1.0f, -1.0f, 20, 10, 10},
                               {0.5f, 0.5f, 100, 101, 101}};
    // Below the gate on the kernel road (rows at multiples of 4; 5 and 9
    // columns: formula only, kernel and formula), and above it on the
    // Halide road (packed rows).
    for (uint32_t w : {5u, 9u, 130u})
        for (const V& v : values) {
            // Width 130 with 20 rows passes the 128 by 20 gate, and its stride of 0 asks for
            // packed rows. The narrow widths stay below the gate in both dimensions. The
            // destination starts 3 bytes off its boundary in each case.
            const uint32_t h = w > 128 ? 20 : 3, stride = w > 128 ? 0 : 16;
            GuardedImage a(w, h, stride), b(w, h, stride), d(w, h, stride, 3);
            a.fill(v.a);
            b.fill(v.b);
            ASSERT_EQ(orvAddWeightedu8(a.data(), w, h, stride, b.data(), stride, v.alpha, v.beta, d.data(), stride), 0);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) ASSERT_EQ(d.row(y)[x], v.out) << w << " at " << x << "," << y;
            EXPECT_TRUE(orvt::intact(d));
        }
}

// The kernel writes the first width & ~3 elements and nothing else.
TEST_F(Accumulate, WeightedKernelWritesWholeGroups) {
    Rng rng(5);
    // Starting at 8 and running to 40 takes in each remainder modulo 4 several times.
    for (uint32_t w = 8; w <= 40; ++w) {
        GuardedImage a(w, 1), b(w, 1), d(w, 1);
        a.fillRandom(rng);
        b.fillRandom(rng);
        // A marker for the tail the kernel must leave alone. At width 11 the kernel owns columns 0
        // to 7, and columns 8 to 10 must still read 0x77.
        d.fill(0x77);
        AddWeightedu8_asm(a.data(), b.data(), d.data(), w, 0x10000 + 100, -77);  // the weights' low 16 bits count
        for (uint32_t x = 0; x < w; ++x)
            ASSERT_EQ(d.data()[x], x < (w & ~3u) ? weighted(a.data()[x], b.data()[x], 100, -77) : 0x77)
                << w << " " << x;
        ASSERT_TRUE(orvt::intact(d));
    }
}

// ---- orvAddSquaredu8u16 ----

int32_t pickScale(Rng& rng) {
    // The values sit around the points where a shift goes wrong: 16 and 17, where the square
    // rounds away, 31 to 33 around the 32-bit width, and 255 to 257, where a count cut to 8 bits
    // would turn 257 into 1. INT32_MIN has no 32-bit negation.
    static const int32_t s[] = {INT32_MIN, -1000, -257, -256, -255, -17, -16, -15,      16,
                                17,        31,    32,   33,   255,  256, 257, INT32_MAX};
    // Roughly three draws in four fall within -15 to 15, where the result still depends on the
    // pixel values. The rest come from the 17 table entries.
    return rng.range(0, 3) ? int32_t(rng.range(-15, 15)) : s[rng.range(0, 16)];
}

// Same two stages as the weighted test: paths against the plain loop, then the plain loop against
// squared().
TEST_F(Accumulate, SquaredRoadsEqualThePlainLoop) {
    Rng rng(0x5a);
    for (const auto& path : orvt::standardPaths())
        for (int i = 0; i < 14; ++i) {
            // u16 planes at even strides and offsets.
            const orvt::Geometry g = orvt::randomGeometry(rng, {{1, 1}, {2, 2}, {2, 2}});
            const int32_t s = pickScale(rng);
            GuardedImage a = orvt::planeOf(g, 0, 1), b = orvt::planeOf(g, 1, 2);
            a.fillRandom(rng);
            b.fillRandom(rng);
            GuardedImage want = orvt::planeOf(g, 2, 2), got = orvt::planeOf(g, 2, 2);
            orv::addSquaredu8u16C(a.data(), g.w, g.h, a.stride(), b.as<uint16_t>(), b.stride(), s, want.as<uint16_t>(),
                                  want.stride());
            path.apply();
            const auto ctx = ::testing::Message()
                             << path.name << " " << g.w << "x" << g.h << " strides " << a.stride() << "/" << b.stride()
                             << "/" << got.stride() << " offsets " << g.offset[0] << "/" << g.offset[1] << "/"
                             << g.offset[2] << " scale " << s;
            ASSERT_EQ(orvAddSquaredu8u16(a.data(), g.w, g.h, a.stride(), b.as<uint16_t>(), b.stride(), s,
                                         got.as<uint16_t>(), got.stride()),
                      ORV_SUCCESS)
                << ctx;
            ASSERT_TRUE(orvt::sameRows(want, got, 2)) << ctx;
            ASSERT_TRUE(orvt::intact(got) && orvt::intact(a) && orvt::intact(b)) << ctx;
            platform_reset();
        }
    // The plain loop is the exact definition for every scale.
    GuardedImage a(256, 1), b(512, 1), d(512, 1);
    // Multiplying by 257 spreads b over the full range, 0 to 65535, in step with a, so the large
    // squares meet large addends and the final saturation is exercised.
    for (uint32_t x = 0; x < 256; ++x) a.data()[x] = uint8_t(x), b.as<uint16_t>()[x] = uint16_t(x * 257);
    for (int32_t s :
         {INT32_MIN, -40, -17, -16, -15, -8, -1, 0, 1, 2, 8, 9, 10, 15, 16, 17, 18, 31, 32, 40, INT32_MAX}) {
        // Strides are in bytes, hence 512 for 256 elements of 16 bits.
        orv::addSquaredu8u16C(a.data(), 256, 1, 256, b.as<uint16_t>(), 512, s, d.as<uint16_t>(), 512);
        // Clamping the scale to 40 either way before calling squared() loses nothing, because its
        // result no longer changes beyond 17 and -16.
        for (uint32_t x = 0; x < 256; ++x)
            ASSERT_EQ(d.as<uint16_t>()[x], squared(x, x * 257, std::clamp<int64_t>(s, -40, 40))) << s << " " << x;
    }
}

TEST_F(Accumulate, SquaredValues) {
    struct V {
        int32_t s;
        uint8_t a;
        uint16_t b, out;
    };
    // Each row can be traced by hand. Scale 15 with 255 is (65025 + 16384) >> 15 = 2, plus 7 is 9.
    // Scale 16 gives 97793 >> 16 = 1, and scale 17 gives 130561 >> 17 = 0. On the left side, 1 <<
    // 15 is 32768 and still fits, while 1 << 16 saturates.
    static const V values[] = {
        {2, 255, 0, 16256}, {0, 255, 1000, 65535}, {-1, 200, 0, 65535}, {-1, 100, 0, 20000},
        {10, 255, 0, 64},  // 63.5 rounds up: the rounding term is added in 32 bits
        {9, 16, 0, 1},      {15, 255, 7, 9},       {16, 255, 0, 1},     {17, 255, 0, 0},
        {-16, 1, 0, 65535}, {-16, 0, 9, 9},        {-15, 1, 0, 32768},
    };
    // Aligned 8-column rows (the kernels), odd addresses (the plain loop),
    // and 128 × 20 (the pipeline).
    for (uint32_t w : {8u, 128u})
        for (uint32_t off : {0u, 1u})
            for (const V& v : values) {
                // The 8-column images stay below the gate whatever their height, because the width
                // alone rules them out.
                const uint32_t h = w == 128 ? 20 : 41;
                // The offset moves just the byte source. Rows of the two u16 planes take 2 * w
                // bytes.
                GuardedImage a(w, h, 0, off), b(2 * w, h), d(2 * w, h);
                a.fill(v.a);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x) b.row<uint16_t>(y)[x] = v.b;
                ASSERT_EQ(orvAddSquaredu8u16(a.data(), w, h, 0, b.as<uint16_t>(), 0, v.s, d.as<uint16_t>(), 0), 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < w; ++x)
                        ASSERT_EQ(d.row<uint16_t>(y)[x], v.out) << "scale " << v.s << " a " << int(v.a) << " w " << w;
            }
}

// Both kernels take the shift as a non-negative count, so a left shift is compared with squared()
// at the negated scale. Shift 0 must give the same sum from either kernel.
TEST_F(Accumulate, SquaredKernelsEqualTheFormula) {
    Rng rng(3);
    for (int32_t shift = 0; shift < 40; ++shift)
        for (bool left : {false, true}) {
            // Unlike the weighted kernel, these must finish the whole row, so widths that are no
            // multiple of a group are drawn too and each element is compared.
            const uint32_t w = uint32_t(rng.range(1, 70));
            GuardedImage a(w, 1), b(2 * w, 1), d(2 * w, 1);
            a.fillRandom(rng);
            b.fillRandom(rng);
            (left ? RowAddSquaredu8u16SLeft : RowAddSquaredu8u16SRight)(a.data(), b.as<uint16_t>(), d.as<uint16_t>(),
                                                                        shift, w);
            for (uint32_t x = 0; x < w; ++x)
                ASSERT_EQ(d.as<uint16_t>()[x], squared(a.data()[x], b.as<uint16_t>()[x], left ? -shift : shift))
                    << shift << (left ? " left" : " right");
            ASSERT_TRUE(orvt::intact(d));
        }
}

// ---- gate, log, job, locks ----

struct Call {
    const char* name;
    bool variantNote;  // the launcher notes its variant
    // Builds its own images and drops the results, since the gate test looks at the status, the
    // log and the platform counters. The offset applies to the first source.
    std::function<orvStatus(uint32_t w, uint32_t h, uint32_t off)> run;
};

const std::vector<Call>& calls() {
    static const std::vector<Call> all = {
        {"orvAddWeightedu8", true,
         [](uint32_t w, uint32_t h, uint32_t off) {
             GuardedImage a(w, h, 0, off), b(w, h), d(w, h);
             return orvAddWeightedu8(a.data(), w, h, 0, b.data(), 0, 0.5f, 0.25f, d.data(), 0);
         }},
        {"orvAddSquaredu8u16", false,
         [](uint32_t w, uint32_t h, uint32_t off) {
             GuardedImage a(w, h, 0, off), b(2 * w, h), d(2 * w, h);
             return orvAddSquaredu8u16(a.data(), w, h, 0, b.as<uint16_t>(), 0, 3, d.as<uint16_t>(), 0);
         }},
    };
    return all;
}

TEST_F(Accumulate, HalideRoadFrom128By20) {
    struct G {
        uint32_t w, h, off;
        bool halide;
    };
    // Two cases on the gate and two just short of it, one in width and one in height. The 21-row
    // case shows that neither an odd height nor an unaligned source keeps a call off the Halide
    // road. The expected strip counts and log texts below are written for these sizes, so a new
    // row here needs them extended.
    static const G gates[] = {{128, 20, 0, true}, {128, 21, 1, true}, {127, 20, 0, false}, {128, 19, 0, false}};
    for (const Call& c : calls())
        for (const G& g : gates) {
            // Counters are compared as absolute numbers, so each call has to start from a reset
            // platform.
            platform_reset();
            orvt::LogCapture log;
            ASSERT_EQ(c.run(g.w, g.h, g.off), ORV_SUCCESS);
            const platform_counts n = orvt::counts();
            const auto ctx = ::testing::Message() << c.name << " " << g.w << "x" << g.h << "\n" << log.dump();
            EXPECT_EQ(log.count("Halide returned with status: 0", 1), g.halide ? 1u : 0u) << ctx;
            // The pipeline's strips, one WMU lock in 128-byte mode each, inside one job preparation.
            EXPECT_EQ(n.lockRequests[2], g.halide ? (g.h % 2 ? 3u : 2u) : 0u) << ctx;
            EXPECT_EQ(n.prepares, g.halide ? 1u : 0u) << ctx;
            // Submits are constrained just on the Halide road, where there must be none. Below the
            // gate any count is accepted.
            EXPECT_EQ(n.submits, g.halide ? 0u : n.submits) << ctx;
            if (g.halide && c.variantNote) {
                EXPECT_TRUE(log.has(g.off ? "Entering UN-ALIGNED Halide WMU Implementation: 128 x 21"
                                          : "Entering ALIGNED Halide WMU Implementation: 128 x 20",
                                    1))
                    << ctx;
            }
            if (!c.variantNote) {
                EXPECT_FALSE(log.has("Halide WMU Implementation")) << ctx;
            }
        }
}

// The entry logs its arguments as passed, while the Halide launcher logs them resolved: the
// strides go in as 0 and appear as 200 in the launcher's line.
TEST_F(Accumulate, EntryTraces) {
    orvt::LogCapture log;
    GuardedImage a(200, 20), b(400, 20), d(400, 20);
    orvAddWeightedu8(a.data(), 200, 20, 0, a.data(), 0, 0.5f, -2.0f, d.data(), 0);
    EXPECT_TRUE(log.has("orvAddWeightedu8:src1=", 1));
    EXPECT_TRUE(log.has("alpha=0.500000, beta=-2.000000", 1)) << log.dump();
    EXPECT_TRUE(log.has("orvAddWeightedu8:dst=", 1));
    EXPECT_TRUE(log.has("halideAddWeightedu8:src1=", 1));
    EXPECT_TRUE(log.has("srcWidth=200, srcHeight=20, src1Stride=200, src2Stride=200", 1)) << log.dump();
    log.clear();
    orvAddSquaredu8u16(a.data(), 200, 20, 0, b.as<uint16_t>(), 0, -3, d.as<uint16_t>(), 0);
    EXPECT_TRUE(log.has("orvAddSquaredu8u16:src1=", 1));
    EXPECT_TRUE(log.has("scaleFactor=-3, dst=", 1)) << log.dump();
    EXPECT_TRUE(log.has("orvAddSquaredu8u16:dstStride=0", 1));
}

// Bad arguments on both sides of the gate: status 3, the function's
// assertion report, nothing written.
TEST_F(Accumulate, BadArguments) {
    // With 30 rows, width 100 falls below the gate and 200 above it, so both sides have to refuse
    // the same calls.
    for (uint32_t w : {100u, 200u}) {
        GuardedImage a(w, 30), b(2 * w, 30), d(2 * w, 30);
        // The buffer is sized for u16 rows and also serves the byte entry, so a single comparison
        // with the untouched twin covers both functions.
        d.fill(0x42);
        GuardedImage untouched(2 * w, 30);
        untouched.fill(0x42);
        const uint8_t* pa = a.data();
        uint8_t* pd = d.data();
        const uint16_t* pb = b.as<uint16_t>();
        uint16_t* pd16 = d.as<uint16_t>();
        struct Bad {
            const char* what;
            std::function<orvStatus()> call;
            const char* name;
        };
        // The short strides miss by one byte where possible: w - 1 for byte rows, 2 * w - 1 for
        // u16 rows. For the width 0x80000000 a u16 row is 2^32 bytes, which would wrap to 0 in 32
        // bits.
        const Bad bad[] = {
            {"weighted null src1", [&] { return orvAddWeightedu8(nullptr, w, 30, 0, pa, 0, 1, 1, pd, 0); },
             "orvAddWeightedu8"},
            {"weighted null dst", [&] { return orvAddWeightedu8(pa, w, 30, 0, pa, 0, 1, 1, nullptr, 0); },
             "orvAddWeightedu8"},
            {"weighted zero height", [&] { return orvAddWeightedu8(pa, w, 0, 0, pa, 0, 1, 1, pd, 0); },
             "orvAddWeightedu8"},
            {"weighted zero width", [&] { return orvAddWeightedu8(pa, 0, 30, 0, pa, 0, 1, 1, pd, 0); },
             "orvAddWeightedu8"},
            {"weighted short src2 stride", [&] { return orvAddWeightedu8(pa, w, 30, 0, pa, w - 1, 1, 1, pd, 0); },
             "orvAddWeightedu8"},
            {"weighted short dst stride", [&] { return orvAddWeightedu8(pa, w, 30, 0, pa, 0, 1, 1, pd, w - 1); },
             "orvAddWeightedu8"},
            {"squared null src2", [&] { return orvAddSquaredu8u16(pa, w, 30, 0, nullptr, 0, 1, pd16, 0); },
             "orvAddSquaredu8u16"},
            {"squared short src1 stride", [&] { return orvAddSquaredu8u16(pa, w, 30, w - 1, pb, 0, 1, pd16, 0); },
             "orvAddSquaredu8u16"},
            {"squared short src2 stride", [&] { return orvAddSquaredu8u16(pa, w, 30, 0, pb, 2 * w - 1, 1, pd16, 0); },
             "orvAddSquaredu8u16"},
            {"squared short dst stride", [&] { return orvAddSquaredu8u16(pa, w, 30, 0, pb, 0, 1, pd16, w); },
             "orvAddSquaredu8u16"},
            {"squared zero width", [&] { return orvAddSquaredu8u16(pa, 0, 30, 0, pb, 0, 1, pd16, 0); },
             "orvAddSquaredu8u16"},
            // Packed u16 rows that do not fit 32 bits: the zero strides have no default.
            {"squared row beyond 4 GiB", [&] { return orvAddSquaredu8u16(pa, 0x80000000u, 1, 0, pb, 0, 1, pd16, 0); },
             "orvAddSquaredu8u16"},
            {"squared row beyond 4 GiB, Halide size",
             [&] { return orvAddSquaredu8u16(pa, 0x80000000u, 30, 0, pb, 0, 1, pd16, 0); }, "orvAddSquaredu8u16"},
        };
        for (const Bad& c : bad) {
            // A fresh capture per case, so that a report from an earlier call cannot satisfy this
            // one.
            orvt::LogCapture log;
            EXPECT_EQ(c.call(), ORV_BAD_ARGUMENT) << c.what << " w=" << w;
            EXPECT_TRUE(log.has(std::string("Assert failure encountered at line no. "), 2)) << c.what;
            EXPECT_TRUE(log.has(std::string("in: ") + c.name, 2)) << c.what << log.dump();
            EXPECT_FALSE(log.has("Halide returned")) << c.what;
            EXPECT_TRUE(orvt::sameRows(untouched, d)) << c.what;
        }
    }
}

// Widths whose u16 rows need more than 32 bits of bytes, on both sides of the
// gate, with zero strides and with the strides a caller computing 2 * width
// in 32 bits passes: 3, the report, nothing read or written. (The weighted
// sum has byte rows, which always fit.)
TEST_F(Accumulate, HostileWidthsAreRefused) {
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* pb = reinterpret_cast<const uint16_t*>(b.data());
    auto* pd = reinterpret_cast<uint16_t*>(d.data());
    // Doubling either width overflows 32 bits. The heights 1 and 21 put the calls below and above
    // the gate.
    for (const uint32_t w : {0x80000001u, 0xFFFFFFFFu})
        for (const uint32_t h : {1u, 21u})
            for (const bool given : {false, true}) {
                // The product 2 * w wraps on purpose: 0x80000001 gives a stride of 2 and
                // 0xFFFFFFFF gives 0xFFFFFFFE, both shorter than the real row. A check that
                // computed the row size in 32 bits would accept them.
                const uint32_t s1 = given ? w : 0, s2 = given ? 2 * w : 0;
                orvt::LogCapture log;
                EXPECT_EQ(orvAddSquaredu8u16(a.data(), w, h, s1, pb, s2, 1, pd, s2), ORV_BAD_ARGUMENT)
                    << "w=" << w << " h=" << h << " given=" << given;
                EXPECT_EQ(log.count("in: orvAddSquaredu8u16", 2), 1u) << log.dump();
            }
    // The test never fills these planes, so 0x5A is what they held from the start, and any other
    // byte means a refused call wrote to them.
    for (const orvt::EdgePlane* p : {&a, &b, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    // Nothing resets the counters inside the loops, so this one check covers all the calls above:
    // none got as far as preparing a job.
    EXPECT_EQ(orvt::counts().prepares, 0u);
}

}  // namespace
