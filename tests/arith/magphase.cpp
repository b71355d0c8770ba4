// Magnitude and phase: the kernels on every target against the element
// formulas, every path of the functions, the exact values, closeness to the
// true length and angle, the buffers' edges, the pool rule and the errors.
#include <cmath>
#include <memory>
#include <new>

#include "arith/magphase/magphase.h"
#include "kernels.h"
#include "orvik.h"
#include "orvt.h"
#include "path_support.h"

namespace {

using orvt::GuardedImage;
using orvt::Rng;

// ---- the element formulas, step by step ----

float bitsToFloat(uint32_t u) {
    float f;
    // Copying the bytes, rather than casting the pointer, reinterprets the value without breaking
    // the aliasing rules.
    std::memcpy(&f, &u, 4);
    return f;
}
uint32_t floatToBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Computes sqrt(x² + y²) as s * (1 / sqrt(s)). The kernels must match it bit for bit, so the float
// steps and their order are part of the expected result. For (3, 4), s is 25, r settles near 0.2,
// and r * 25 rounds to 5.
int16_t magnitudeOf(int16_t x, int16_t y) {
    // The squares are summed in 64 bits because (-32768, -32768) gives 2^31, one more than int32_t
    // holds. It is the only pair that the clamp changes; the next largest sum is 2147418113.
    const int64_t s = std::min<int64_t>(int64_t(x) * x + int64_t(y) * y, INT32_MAX);
    // Zero must leave here: in single precision the second refinement pass would square r to
    // infinity, and infinity times h = 0 is NaN, which has no useful rounding.
    if (s == 0) return 0;
    const float f = float(int32_t(s));
    // Shifting the float's bits right by one roughly halves its exponent, and the subtraction
    // negates it, so r starts as a coarse 1 / sqrt(f). The two passes below are Newton steps that
    // sharpen it.
    float r = bitsToFloat(0x5f3759dfu - (floatToBits(f) >> 1));
    const float h = 0.5f * f;
    for (int i = 0; i < 2; ++i) {
        // The grouping (r * r) * h matters: r * (r * h) can round differently in the last bit, and
        // the tests compare for equality.
        const float rr = r * r;
        const float t = rr * h;
        r = r * (1.5f - t);
    }
    const float m = r * f;
    // Lengths above 32767 saturate before the narrowing. (30000, 30000) has length 42426, which
    // would otherwise wrap to a negative int16_t.
    return int16_t(std::min(32767L, std::lrint(m)));  // nearest, ties to even
}

uint8_t phaseOf(int16_t pa, int16_t pb) {
    int64_t a = pa;
    const int64_t b = pb;
    // The zero pair would divide 0 by 0. Taking a as 1 makes n = 0 and d = 1, so its phase is 0.
    if (a == 0 && b == 0) a = 1;
    // The product is scaled in 16-bit fixed point, and 32768 is the half that rounds it to
    // nearest. It can reach 2^30 * 39074, so it needs 64 bits.
    const int64_t c = (std::llabs(a * b) * 39074 + 32768) >> 16;
    int64_t n = c + b * b;
    int64_t d = c + a * a + n;
    // One halving is always enough: the largest d, at (-32768, -32768), is 3427860480, and half of
    // it is 1713930240.
    if (d > INT32_MAX) n >>= 1, d >>= 1;  // the same quotient, in range of the conversion
    const float q = float(n) / float(d);
    // 4194304 is 64 * 65536, so a quarter turn is 64 units with 16 fraction bits.
    int64_t w = std::lrint(q * 4194304.0f);
    // When the signs differ, the angle is measured backwards from the half or full turn. (-1, 1)
    // gives 128 - 32 = 96 and (1, -1) gives 256 - 32 = 224.
    if ((a < 0) != (b < 0)) w = -w;
    const int64_t quadrant = a < 0 ? 128 : b < 0 ? 256 : 0;
    // Adding 32768 rounds to the nearest unit, and the narrowing takes 256 back to 0. (100, -1)
    // lies about 0.39 units below the full turn, rounds to 256 and so returns 0.
    return uint8_t((w + quadrant * 65536 + 32768) >> 16);
}

// ---- the kernels ----

// s16 pairs: random, small, the axes and diagonals, the extremes.
void fillPairs(int16_t* a, int16_t* b, size_t n, Rng& rng) {
    // The index range 0 to 11 used below spans these twelve entries; a value added here needs a
    // higher upper bound there.
    static const int16_t specials[] = {-32768, -32767, -1, 0, 1, 2, 399, 20, 23170, 32767, 100, -100};
    for (size_t i = 0; i < n; ++i) {
        switch (rng.range(0, 4)) {
        case 0: a[i] = int16_t(rng.u32()), b[i] = int16_t(rng.u32()); break;
        case 1: a[i] = int16_t(rng.range(-40, 40)), b[i] = int16_t(rng.range(-40, 40)); break;
        case 2: a[i] = specials[rng.range(0, 11)], b[i] = specials[rng.range(0, 11)]; break;
        // b becomes 0, plus or minus a / 2, or plus or minus a, so these pairs sit on an axis, a
        // diagonal or halfway by ratio. a[i] has to be assigned first, because b[i] is computed
        // from it.
        case 3: a[i] = int16_t(rng.range(-2000, 2000)), b[i] = int16_t(rng.range(-2, 2) * a[i] / 2); break;
        default: a[i] = int16_t(rng.range(-300, 300)), b[i] = int16_t(rng.u32()); break;
        }
    }
}

// The row kernels in the kernel harness, against the formulas: one row of
// each source, one row of D out.
template <class D>
orvt::KernelRow formulaRow(D (*f)(int16_t, int16_t)) {
    // The harness hands over plain byte rows, so elements are read and written with memcpy, which
    // assumes no alignment. The function pointer is captured by value, since the returned closure
    // outlives this call.
    return [f](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        for (uint32_t x = 0; x < w; ++x) {
            int16_t a, b;
            std::memcpy(&a, s[0] + 2 * x, 2);
            std::memcpy(&b, s[1] + 2 * x, 2);
            const D r = f(a, b);
            std::memcpy(d + sizeof(D) * x, &r, sizeof(D));
        }
    };
}
template <class D>
orvt::KernelRow kernelRow(void (*k)(const int16_t*, uint32_t, uint32_t, uint32_t, const int16_t*, uint32_t, D*,
                                    uint32_t)) {
    // Adapts a kernel that takes a whole image to the one-row harness: height 1, with each stride
    // equal to its packed row, 2 * w for the sources and sizeof(D) * w for the output.
    return [k](const uint8_t* const* s, uint8_t* d, uint32_t w) {
        k(reinterpret_cast<const int16_t*>(s[0]), w, 1, 2 * w, reinterpret_cast<const int16_t*>(s[1]), 2 * w,
          reinterpret_cast<D*>(d), uint32_t(sizeof(D)) * w);
    };
}
// D is deduced from each function's result type, so a formula and its kernel must agree on it:
// int16_t for the magnitude, with 2 output bytes per element, and uint8_t for the phase, with 1.
const orvt::KernelRegistrar kKernels({
    {"Magnitudes16", {2, 2}, 2, formulaRow(magnitudeOf), kernelRow(Magnitudes16), 1, 1, 2},
    {"Phases16", {2, 2}, 1, formulaRow(phaseOf), kernelRow(Phases16), 1, 1, 2},
});

// The row kernels and the functions on every vector target.
HWY_BEFORE_TEST(MagPhaseTargets);

// Every width 1..100 over three rows: each element by the formulas, exactly
// the rows written.
TEST_P(MagPhaseTargets, EveryWidthOverRows) {
    Rng rng(17);
    for (uint32_t w = 1; w <= 100; ++w) {
        // The padding is 0, 8 or 16 bytes, which keeps the stride even for the s16 rows. The phase
        // image shares this stride although its rows hold only w bytes, so it has at least w bytes
        // of padding to check.
        const uint32_t s = 2 * w + 8 * uint32_t(rng.range(0, 2));
        GuardedImage a(2 * w, 3, s), b(2 * w, 3, s), mag(2 * w, 3, s), ph(w, 3, s);
        for (uint32_t y = 0; y < 3; ++y) fillPairs(a.row<int16_t>(y), b.row<int16_t>(y), w, rng);
        Magnitudes16(a.as<int16_t>(), w, 3, s, b.as<int16_t>(), s, mag.as<int16_t>(), s);
        Phases16(a.as<int16_t>(), w, 3, s, b.as<int16_t>(), s, ph.data(), s);
        for (uint32_t y = 0; y < 3; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                const int16_t va = a.row<int16_t>(y)[x], vb = b.row<int16_t>(y)[x];
                ASSERT_EQ(mag.row<int16_t>(y)[x], magnitudeOf(va, vb)) << "(" << va << "," << vb << ")";
                ASSERT_EQ(ph.row(y)[x], phaseOf(va, vb)) << "(" << va << "," << vb << ")";
            }
        ASSERT_TRUE(orvt::intact(mag) && orvt::intact(ph)) << "w=" << w;
    }
}

// The formulas stay within one unit of the true length (rounded) and of the
// true angle (rounded, modulo 256).
TEST(MagPhaseKernels, CloseToTrueLengthAndAngle) {
    Rng rng(5);
    constexpr uint32_t n = 1 << 16;
    std::vector<int16_t> a(n), b(n), m(n);
    std::vector<uint8_t> p(n);
    fillPairs(a.data(), b.data(), n, rng);
    Magnitudes16(a.data(), n, 1, 2 * n, b.data(), 2 * n, m.data(), 2 * n);
    Phases16(a.data(), n, 1, 2 * n, b.data(), 2 * n, p.data(), n);
    for (uint32_t i = 0; i < n; ++i) {
        const double len = std::hypot(double(a[i]), double(b[i]));
        // The true length is capped at 32767 as well, because the kernel saturates there and
        // longer vectors would otherwise appear far off.
        ASSERT_LE(std::fabs(m[i] - std::min(32767.0, std::nearbyint(len))), 1.0) << a[i] << "," << b[i];
        if (a[i] == 0 && b[i] == 0) continue;
        const double angle = std::atan2(double(b[i]), double(a[i])) * 128.0 / M_PI;
        // atan2 yields -128 to 128 in these units, and the mask folds the negative half into 128
        // to 255: -64 becomes 192.
        const int want = int(std::lround(angle)) & 255;
        const int diff = std::abs(int(p[i]) - want);
        // The distance is taken around the circle, so 255 against 0 counts as 1 rather than 255.
        ASSERT_LE(std::min(diff, 256 - diff), 1) << a[i] << "," << b[i] << " angle=" << angle;
    }
}

// ---- the functions ----

class MagPhasePaths : public orvt::PlatformTest {};

// One input pair with its expected results. A phase of -1 means that the phase is not checked,
// which cannot clash with a real one, as those are 0 to 255.
struct Pair {
    int a, b, magnitude, phase;
};

TEST_F(MagPhasePaths, ExactValues) {
    const Pair pairs[] = {
        {0, 0, 0, 0},        {3, 4, 5, -1},          {-3, -4, 5, -1},       {1, 1, 1, 32},
        {100, 100, 141, 32}, {-32768, -32768, 32767, 160}, {23170, 23170, 32767, -1}, {399, 20, 399, -1},
        {1, 0, 1, 0},        {0, 1, 1, 64},          {-1, 1, 1, 96},        {-1, 0, 1, 128},
        {-1, -1, 1, 160},    {0, -1, 1, 192},        {1, -1, 1, 224},       {10, 3, 10, 12},
        {3, 10, 10, 52},     {100, -1, 100, 0},      {32767, 0, 32767, 0},  {0, -32768, 32767, 192},
        {30000, 30000, 32767, 32}, {-30000, -30000, 32767, 160}, {30000, -30000, 32767, 224},
    };
    // One row of the pairs, also repeated over 25 rows (the pool path) with
    // a width that is no multiple of 4.
    const uint32_t w = sizeof pairs / sizeof pairs[0];
    for (uint32_t h : {1u, 25u}) {
        GuardedImage a(2 * w, h), b(2 * w, h), mag(2 * w, h), ph(w, h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                a.row<int16_t>(y)[x] = int16_t(pairs[x].a);
                b.row<int16_t>(y)[x] = int16_t(pairs[x].b);
            }
        ASSERT_EQ(orvMagnitudes16(a.as<int16_t>(), w, h, 0, b.as<int16_t>(), 0, mag.as<int16_t>(), 0), 0);
        ASSERT_EQ(orvPhases16(a.as<int16_t>(), w, h, 0, b.as<int16_t>(), 0, ph.data(), 0), 0);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                EXPECT_EQ(mag.row<int16_t>(y)[x], pairs[x].magnitude) << "(" << pairs[x].a << "," << pairs[x].b << ")";
                if (pairs[x].phase >= 0) {
                    EXPECT_EQ(ph.row(y)[x], pairs[x].phase) << "(" << pairs[x].a << "," << pairs[x].b << ")";
                }
            }
        EXPECT_TRUE(orvt::intact(mag) && orvt::intact(ph));
    }
}

// Every path (in place, staged sources or destination, the caller's thread
// or the pool with any worker count) equals the formulas, any width,
// stride and offset.
TEST_P(MagPhaseTargets, EveryPathEqualsFormulas) {
    // The heights surround 20, where the pool starts, and also surround 100.
    static const uint32_t heights[] = {1, 2, 3, 19, 20, 21, 99, 100, 161};
    Rng rng(23);
    orvt::forEachPath([&](const orvt::PathConfig& path) {
        for (int i = 0; i < 6; ++i) {
            const uint32_t w = uint32_t(rng.range(1, 300)), h = heights[rng.range(0, 8)];
            const bool magnitude = rng.range(0, 1);
            const uint32_t e = magnitude ? 2 : 1;
            // Picks a packed row, one rounded up to 8, a multiple of 128 plus 8, or a row with 1
            // to 20 spare elements. A 10-byte row gives 10, 16, 136, or 12 and up in steps of 2.
            // Counting the spare part in elements keeps s16 strides even.
            auto stride = [&](uint32_t row, uint32_t elem) {
                switch (rng.range(0, 3)) {
                case 0: return row;
                case 1: return (row + 7) / 8 * 8;
                case 2: return (row + 127) / 128 * 128 + 8;
                default: return row + elem * uint32_t(rng.range(1, 20));
                }
            };
            static const uint32_t offs[] = {0, 0, 8, 2, 6, 1, 3};  // odd ones for byte planes only
            const uint32_t as = stride(2 * w, 2), bs = stride(2 * w, 2), ds = stride(e * w, e);
            GuardedImage a(2 * w, h, as, offs[rng.range(0, 4)]), b(2 * w, h, bs, offs[rng.range(0, 4)]);
            GuardedImage d(e * w, h, ds, offs[rng.range(0, magnitude ? 4 : 6)]);
            for (uint32_t y = 0; y < h; ++y) fillPairs(a.row<int16_t>(y), b.row<int16_t>(y), w, rng);
            // The path is applied once the planes are built and filled, and the reset follows the
            // call directly, so the configuration surrounds just the function under test.
            path.apply();
            const orvStatus st =
                magnitude ? orvMagnitudes16(a.as<int16_t>(), w, h, as, b.as<int16_t>(), bs, d.as<int16_t>(), ds)
                          : orvPhases16(a.as<int16_t>(), w, h, as, b.as<int16_t>(), bs, d.data(), ds);
            platform_reset();
            const auto ctx = ::testing::Message() << path.name << (magnitude ? " magnitude" : " phase") << " w=" << w
                                                  << " h=" << h << " strides=" << as << "/" << bs << "/" << ds;
            ASSERT_EQ(st, 0) << ctx;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    const int16_t va = a.row<int16_t>(y)[x], vb = b.row<int16_t>(y)[x];
                    if (magnitude)
                        ASSERT_EQ(d.row<int16_t>(y)[x], magnitudeOf(va, vb)) << ctx << " at " << x << "," << y;
                    else
                        ASSERT_EQ(d.row(y)[x], phaseOf(va, vb)) << ctx << " at " << x << "," << y;
                }
            ASSERT_TRUE(orvt::intact(d)) << ctx;
            ASSERT_TRUE(orvt::intact(a) && orvt::intact(b)) << ctx;
        }
    });
}

// A plane allocated to its exact size: under the address sanitizer any
// access past its last row's end is reported.
struct ExactPlane {
    // The last row carries no padding: 5 s16 elements over 2 rows at stride 16 take 16 + 10 = 26
    // bytes. The height must be at least 1, and bytes must stay declared before p, whose
    // initializer reads it.
    ExactPlane(uint32_t rowBytes, uint32_t height, uint32_t stride)
        : bytes(size_t(stride) * (height - 1) + rowBytes), p(new (std::align_val_t(128)) uint8_t[bytes]) {}
    // Memory from the aligned new has to go back through the delete with the same alignment.
    ~ExactPlane() { ::operator delete[](p, std::align_val_t(128)); }
    size_t bytes;
    uint8_t* p;
};

// Widths that are no multiple of 4, planes that end with their last row:
// in place (8-byte-aligned rows, exact-size buffers) and staged (against an
// inaccessible page), the elements past the last row are neither read nor
// written, and the row padding is kept.
TEST_F(MagPhasePaths, NothingPastTheLastRow) {
    Rng rng(6);
    for (uint32_t w = 1; w <= 9; ++w)
        for (uint32_t h : {1u, 2u, 25u}) {
            const uint32_t s = (2 * w + 7) / 8 * 8;
            {
                ExactPlane a(2 * w, h, s), b(2 * w, h, s), m(2 * w, h, s), ph(w, h, s);
                std::memset(m.p, 0x5A, m.bytes);
                std::memset(ph.p, 0x5A, ph.bytes);
                for (uint32_t y = 0; y < h; ++y)
                    fillPairs(reinterpret_cast<int16_t*>(a.p + y * s), reinterpret_cast<int16_t*>(b.p + y * s), w, rng);
                auto* ra = reinterpret_cast<int16_t*>(a.p);
                auto* rb = reinterpret_cast<int16_t*>(b.p);
                ASSERT_EQ(orvMagnitudes16(ra, w, h, s, rb, s, reinterpret_cast<int16_t*>(m.p), s), 0);
                ASSERT_EQ(orvPhases16(ra, w, h, s, rb, s, ph.p, s), 0);
                for (uint32_t y = 0; y < h; ++y)
                    for (uint32_t x = 0; x < s / 2 && y * s + 2 * x < m.bytes; ++x) {
                        const int16_t va = ra[y * s / 2 + x], vb = rb[y * s / 2 + x];
                        int16_t got;
                        std::memcpy(&got, m.p + y * s + 2 * x, 2);
                        if (x < w) {
                            ASSERT_EQ(got, magnitudeOf(va, vb)) << w << "x" << h;
                            ASSERT_EQ(ph.p[y * s + x], phaseOf(va, vb)) << w << "x" << h;
                        } else {
                            ASSERT_EQ(uint16_t(got), 0x5A5A) << "padding of row " << y << " w=" << w;
                        }
                    }
            }
            {
                // A packed plane that ends at the page starts 2 * w * h bytes before it, so its
                // start is often not 8-byte aligned: for w = 3 and h = 1 it lies six bytes before
                // the page.
                orvt::EdgePlane a(2 * w, h, 0, orvt::EdgePlane::kEndAtPage), b(2 * w, h, 0, orvt::EdgePlane::kEndAtPage);
                orvt::EdgePlane m(2 * w, h, 0, orvt::EdgePlane::kEndAtPage), ph(w, h, 0, orvt::EdgePlane::kEndAtPage);
                for (uint32_t y = 0; y < h; ++y)
                    fillPairs(reinterpret_cast<int16_t*>(a.row(y)), reinterpret_cast<int16_t*>(b.row(y)), w, rng);
                auto* ra = reinterpret_cast<int16_t*>(a.data());
                auto* rb = reinterpret_cast<int16_t*>(b.data());
                ASSERT_EQ(orvMagnitudes16(ra, w, h, 0, rb, 0, reinterpret_cast<int16_t*>(m.data()), 0), 0);
                ASSERT_EQ(orvPhases16(ra, w, h, 0, rb, 0, ph.data(), 0), 0);
                for (uint32_t i = 0; i < w * h; ++i) {
                    int16_t got;
                    std::memcpy(&got, m.data() + 2 * i, 2);
                    int16_t va, vb;
                    std::memcpy(&va, a.data() + 2 * i, 2);
                    std::memcpy(&vb, b.data() + 2 * i, 2);
                    ASSERT_EQ(got, magnitudeOf(va, vb));
                    ASSERT_EQ(ph.data()[i], phaseOf(va, vb));
                }
            }
        }
}

TEST_F(MagPhasePaths, PoolFromTwentyRowsInTwelveJobsAtMost) {
    GuardedImage a(2 * 64, 100), d(2 * 64, 100);
    for (uint32_t h : {19u, 20u, 100u}) {
        platform_reset();
        platform_set_workers(3);
        ASSERT_EQ(orvMagnitudes16(a.as<int16_t>(), 64, h, 0, a.as<int16_t>(), 0, d.as<int16_t>(), 0), 0);
        // The submits equal the three workers set above, not the number of jobs, which is 10 for
        // 20 rows and 12 for 100.
        EXPECT_EQ(orvt::counts().submits, h < 20 ? 0u : 3u) << h;
        EXPECT_EQ(orvt::counts().prepares, 0u);
        EXPECT_EQ(orvt::counts().lockRequests[0] + orvt::counts().lockRequests[1] + orvt::counts().lockRequests[2], 0u);
    }
    // The expected values are the height divided by 12, rounded up. At 100 rows, 8 per job would
    // need 13 jobs, so 9 is the smallest that fits.
    EXPECT_EQ(orv::phaseMagRowsPerJob(20), 2u);   // 10 jobs
    EXPECT_EQ(orv::phaseMagRowsPerJob(100), 9u);  // 12 jobs, the last of one row
    EXPECT_EQ(orv::phaseMagRowsPerJob(1080), 90u);
}

TEST_F(MagPhasePaths, EntryTrace) {
    int16_t a[4] = {}, d[4];
    orvt::LogCapture log;
    ASSERT_EQ(orvMagnitudes16(a, 4, 1, 0, a, 8, d, 0), 0);
    // The trace shows the strides as passed: src1Stride stays 0 although it means the same packed
    // row as the explicit 8 of src2.
    char want[256];
    std::snprintf(want, sizeof want,
                  "orvMagnitudes16:src1=%p, width=4, height=1, src1Stride=0, src2=%p, src2Stride=8, dst=%p, dstStride=0",
                  (void*)a, (void*)a, (void*)d);
    EXPECT_EQ(log.count(want, 1), 1u) << log.dump();
    EXPECT_STREQ(log.records()[0].file, "orvikArithmZ.cpp");
}

// ---- errors ----

struct Bad {
    const char* label;
    bool magnitude;
    uint32_t w, h, as, bs, ds;
    int nullArg;  // 1 src1, 2 src2, 3 dst
};

class MagPhaseBadArguments : public orvt::PlatformTest, public ::testing::WithParamInterface<Bad> {};

TEST_P(MagPhaseBadArguments, ThreeWithOneReportNothingWritten) {
    const Bad& r = GetParam();
    GuardedImage a(256, 40), d(256, 40);
    d.fill(0x5A);
    const int16_t* s1 = r.nullArg == 1 ? nullptr : a.as<int16_t>();
    const int16_t* s2 = r.nullArg == 2 ? nullptr : a.as<int16_t>();
    orvt::LogCapture log;
    const orvStatus st =
        r.magnitude ? orvMagnitudes16(s1, r.w, r.h, r.as, s2, r.bs, r.nullArg == 3 ? nullptr : d.as<int16_t>(), r.ds)
                    : orvPhases16(s1, r.w, r.h, r.as, s2, r.bs, r.nullArg == 3 ? nullptr : d.data(), r.ds);
    EXPECT_EQ(st, 3);
    EXPECT_EQ(log.count("Assert failure encountered", 2), 1u) << log.dump();
    // Both functions report under this shared name, not under their own.
    EXPECT_EQ(log.count("in: PhaseMagWrapper", 2), 1u) << log.dump();
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 0; x < 256; ++x) ASSERT_EQ(d.row(y)[x], 0x5A);
}

// The short strides miss their row by one or two bytes, such as 127 against 128. In the last two
// cases 2 * width is 2^32 and 2^32 + 2, which 32-bit arithmetic would turn into 0 and 2; for the
// phase it is the s16 source rows that do not fit, not the byte output.
INSTANTIATE_TEST_SUITE_P(All, MagPhaseBadArguments,
                         ::testing::Values(Bad{"ShortSrc2Stride", true, 64, 40, 0, 127, 0, 0},
                                           Bad{"ShortSrc1Stride", false, 64, 40, 126, 0, 0, 0},
                                           Bad{"ZeroHeight", true, 64, 0, 0, 0, 0, 0},
                                           Bad{"ZeroWidth", false, 0, 40, 0, 0, 0, 0},
                                           Bad{"NullSrc1", true, 64, 40, 0, 0, 0, 1},
                                           Bad{"NullSrc2", false, 64, 40, 0, 0, 0, 2},
                                           Bad{"NullDst", true, 64, 40, 0, 0, 0, 3},
                                           Bad{"MagnitudeShortDstStride", true, 64, 40, 0, 0, 127, 0},
                                           Bad{"PhaseShortDstStride", false, 64, 40, 0, 0, 63, 0},
                                           // Packed rows of 2^32 bytes and more have no stride.
                                           Bad{"MagnitudeRowsBeyond32Bits", true, 0x80000000u, 1, 0, 0, 0, 0},
                                           Bad{"PhaseRowsBeyond32Bits", false, 0x80000001u, 1, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MagPhasePaths, StagingRefusalIsOutOfMemory) {
    for (uint32_t nth : {1u, 2u}) {
        platform_reset();
        // Starting the sources 2 and 6 bytes off alignment makes the call allocate staging memory.
        GuardedImage a(2 * 30, 25, 0, 2), b(2 * 30, 25, 0, 6), d(30, 25);
        d.fill(0x5A);
        // The count is taken, and the refusal armed, after the images exist, so both concern only
        // what the call allocates. An equal count afterwards shows that a block obtained before
        // the second request was refused has been released.
        const int64_t live = platform_heap_live_blocks();
        platform_heap_refuse_nth(nth);
        orvt::LogCapture log;
        EXPECT_EQ(orvPhases16(a.as<int16_t>(), 30, 25, 0, b.as<int16_t>(), 0, d.data(), 0), 5);
        EXPECT_EQ(log.count("in: PhaseMagWrapper", 2), 1u) << log.dump();
        EXPECT_EQ(platform_heap_live_blocks(), live);
        for (uint32_t y = 0; y < 25; ++y)
            for (uint32_t x = 0; x < 30; ++x) ASSERT_EQ(d.row(y)[x], 0x5A);
    }
}

// Widths whose s16 rows need more than 32 bits of bytes, below and above the
// pool's height, with zero strides and with the strides a caller computing
// 2 * width in 32 bits passes: 3 after one report, nothing read or written.
TEST_F(MagPhasePaths, HostileWidthsAreRefused) {
    const orvt::EdgePlane a(64, 1, 0, orvt::EdgePlane::kEndAtPage), b(64, 1, 0, orvt::EdgePlane::kEndAtPage),
        d(64, 1, 0, orvt::EdgePlane::kEndAtPage);
    const auto* pa = reinterpret_cast<const int16_t*>(a.data());
    const auto* pb = reinterpret_cast<const int16_t*>(b.data());
    for (const bool magnitude : {true, false})
        for (const uint32_t w : {0x80000001u, 0xFFFFFFFFu})
            for (const uint32_t h : {1u, 40u})
                for (const bool given : {false, true}) {
                    // 2 * w wraps on purpose: 0x80000001 gives a stride of 2 and 0xFFFFFFFF gives
                    // 0xFFFFFFFE. The phase output has one byte per element, so its stride is w
                    // itself and does not wrap.
                    const uint32_t s = given ? 2 * w : 0, ds = given ? (magnitude ? 2 * w : w) : 0;
                    orvt::LogCapture log;
                    const orvStatus st = magnitude
                                             ? orvMagnitudes16(pa, w, h, s, pb, s, reinterpret_cast<int16_t*>(d.data()), ds)
                                             : orvPhases16(pa, w, h, s, pb, s, d.data(), ds);
                    EXPECT_EQ(st, 3) << "magnitude=" << magnitude << " w=" << w << " h=" << h << " given=" << given;
                    EXPECT_EQ(log.count("in: PhaseMagWrapper", 2), 1u) << log.dump();
                }
    for (const orvt::EdgePlane* p : {&a, &b, &d})
        for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(p->row(0)[x], 0x5A) << x;
    // Half of the calls use 40 rows, enough for the pool, so the refusal has to come before any
    // job is submitted.
    EXPECT_EQ(orvt::counts().submits, 0u);
}

}  // namespace
