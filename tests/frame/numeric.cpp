// Scalar numerics: dspfloat against exact double arithmetic, the float
// helpers, and every fixed-point approximation against a double reference
// within its stated error, with the exact values at the edges.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "orv_numeric.h"
#include "orvik/frame/numeric.h"
#include "orvt.h"

namespace {

// Zero has a single form here, mantissa 0 with this exponent. isZero and same compare the fields,
// so a zero mantissa with another exponent fails both.
constexpr int32_t kZeroExp = -(1 << 29);
// Marks the reciprocal of 0. It lies above 0x7FFFFFFF, the ceiling the tests hold real mantissas
// to, so it cannot pass for a result.
constexpr uint32_t kNoRecip = 0xFFFFFFFFu;

// The mantissa is a signed fraction of 2^31: {0x40000000, 1} is 2^30 * 2^(1 - 31) = 1. A 32-bit
// mantissa fits a double without rounding, so comparisons through this are exact while the
// exponent stays in a double's range.
double value(dspfloat a) { return std::ldexp(double(a.m), a.e - 31); }
// No redundant sign bit: m lies in [2^30, 2^31 - 1] or [-2^31, -2^30 - 1]. The value -2^30 repeats
// its sign bit once and does not count.
bool normalised(dspfloat a) { return a.m != 0 && __builtin_clrsb(a.m) == 0; }
bool isZero(dspfloat a) { return a.m == 0 && a.e == kZeroExp; }

::testing::AssertionResult same(dspfloat want, dspfloat got) {
    // Compares the encoding, not the value: {-0x40000000, 1} and {INT32_MIN, 0} are both -1 and
    // still differ here.
    if (want.m == got.m && want.e == got.e) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "want {" << want.m << ", " << want.e << "} got {" << got.m << ", " << got.e
                                         << "}";
}

// A normalised number with an exponent in [-lim, lim].
dspfloat randomDsp(orvt::Rng& rng, int lim = 60) {
    // Forcing bit 30 on and bit 31 off puts m in [2^30, 2^31 - 1], so the negation cannot
    // overflow. INT32_MIN never comes out, and tests that need that mantissa write it by hand.
    int32_t m = int32_t(0x40000000u | (rng.u32() & 0x3FFFFFFFu));
    if (rng.u32() & 1) m = -m;
    return {m, int32_t(rng.range(-lim, lim))};
}

// A u32 with a random number of leading zeros.
uint32_t randomMagnitude(orvt::Rng& rng) { return rng.u32() >> rng.range(0, 31); }

// A full circle is 2^32 units, so 1u << 30 becomes pi / 2.
double turnToRad(uint32_t a) { return a / 4294967296.0 * 2 * M_PI; }

}  // namespace

// ---------------------------------------------------------------- dspfloat

TEST(Dspfloat, Conversions) {
    // A zero exponent field with a nonzero fraction; the conversion is expected to flush it to
    // zero.
    const float denormal = std::bit_cast<float>(0x00000123u);
    // With exponent field E the result's exponent is E - 126, since the mantissa is read as a
    // fraction from 0.5 up. Infinity and NaN get no special treatment: E = 255 gives 129, and the
    // NaN's top fraction bit turns 0x40000000 into 0x60000000.
    struct F {
        float f;
        dspfloat want;
    } floats[] = {
        {1.0f, {0x40000000, 1}},     {-2.0f, {-0x40000000, 2}}, {0.75f, {0x60000000, 0}},
        {0.0f, {0, kZeroExp}},       {-0.0f, {0, kZeroExp}},    {denormal, {0, kZeroExp}},
        {INFINITY, {0x40000000, 129}}, {-INFINITY, {-0x40000000, 129}},
        {std::bit_cast<float>(0x7FC00000u), {0x60000000, 129}},
        {std::numeric_limits<float>::min(), {0x40000000, -125}},
    };
    for (const F& c : floats) {
        EXPECT_TRUE(same(c.want, float_to_dspfloat_asm(c.f))) << c.f;
    }

    // Negative powers of two use the full negative mantissa here: -2 is {INT32_MIN, 1}, because
    // -2^31 * 2^(1 - 31) = -2. The float conversion above gives the same number as {-0x40000000,
    // 2}, so the two tables must not share expected values.
    struct I {
        int32_t i;
        dspfloat want;
    } ints[] = {
        {1, {0x40000000, 1}},   {-1, {INT32_MIN, 0}},           {0, {0, kZeroExp}},
        {3, {0x60000000, 2}},   {INT32_MAX, {INT32_MAX, 31}},   {INT32_MIN, {INT32_MIN, 31}},
        {-3, {-0x60000000, 2}}, {-2, {INT32_MIN, 1}},
    };
    for (const I& c : ints) {
        EXPECT_TRUE(same(c.want, int_to_dspfloat_asm(c.i))) << c.i;
    }

    // Conversion floors (-2.5 gives -3, -0.5 gives -1), but a number with a negative exponent
    // gives 0 whatever its sign: -0.25 has exponent -1 and becomes 0, not -1. Exponents too large
    // for an int32_t saturate by sign.
    struct T {
        dspfloat a;
        int32_t want;
    } toInt[] = {
        {float_to_dspfloat_asm(2.5f), 2},    {float_to_dspfloat_asm(-2.5f), -3}, {float_to_dspfloat_asm(0.99f), 0},
        {float_to_dspfloat_asm(-0.25f), 0},  {float_to_dspfloat_asm(-0.5f), -1}, {{0x40000000, 40}, INT32_MAX},
        {{-0x40000000, 40}, INT32_MIN},      {{0x40000000, 1000}, INT32_MAX},    {{-0x40000000, 1000}, INT32_MIN},
        {{0x40000000, 31}, 0x40000000},      {{0, kZeroExp}, 0},
    };
    for (const T& c : toInt) {
        EXPECT_EQ(dspfloat_to_int_asm(c.a), c.want) << c.a.m << " " << c.a.e;
    }

    // A dspfloat mantissa has 31 magnitude bits and a float 24, so seven bits are rounded off: one
    // float unit is 0x80 and the tie is 0x40. Results below the smallest normal become +0,
    // negative ones too, not denormals.
    struct B {
        dspfloat a;
        uint32_t bits;
    } toFloat[] = {
        {{0x40000000, 1}, 0x3F800000u},   // 1
        {{0x40000040, 1}, 0x3F800001u},   // half a unit rounds up
        {{0x4000003F, 1}, 0x3F800000u},
        {{-0x40000040, 1}, 0xBF800001u},  // and away from zero
        {{0x7FFFFFFF, 1}, 0x3FFFFFFFu},   // the rounding carry is held below the next power
        {{0x40000000, 129}, 0x7F800000u}, // overflow
        {{-0x40000000, 129}, 0xFF800000u},
        {{0x40000000, -125}, 0x00800000u}, // smallest normal
        {{0x40000000, -126}, 0x00000000u}, // underflow: +0
        {{-0x40000000, -126}, 0x00000000u},
        {{0, kZeroExp}, 0x00000000u},
    };
    // Compared as bits because == on floats would take -0 for +0.
    for (const B& c : toFloat)
        EXPECT_EQ(std::bit_cast<uint32_t>(dspfloat_to_float_asm(c.a)), c.bits) << c.a.m << " " << c.a.e;

    // Round trips are exact.
    orvt::Rng rng(109);
    for (int k = 0; k < 20000; ++k) {
        const uint32_t bits = rng.u32();
        const float f = std::bit_cast<float>(bits);
        // Denormals flush to zero, so they would not come back with the same bits; zeros,
        // infinities and NaNs are left to the tables above.
        if (!std::isnormal(f)) continue;
        const dspfloat d = float_to_dspfloat_asm(f);
        ASSERT_TRUE(normalised(d));
        ASSERT_EQ(value(d), double(f));
        ASSERT_EQ(std::bit_cast<uint32_t>(dspfloat_to_float_asm(d)), bits);
        // The arithmetic shift keeps the sign and spreads the magnitudes, so short numbers, 0 and
        // -1 turn up as well as full-width ones.
        const int32_t i = int32_t(rng.u32()) >> rng.range(0, 31);
        ASSERT_EQ(dspfloat_to_int_asm(int_to_dspfloat_asm(i)), i);
        ASSERT_EQ(value(int_to_dspfloat_asm(i)), double(i));
        // Conversion to int floors.
        const dspfloat r = randomDsp(rng, 31);
        // Below exponent 0 the conversion gives 0 even for negative numbers, where floor would
        // give -1. The upper limit of 31 keeps the floor within an int32_t.
        if (r.e >= 0) {
            ASSERT_EQ(dspfloat_to_int_asm(r), int32_t(std::floor(value(r)))) << r.m << " " << r.e;
        }
    }
}

TEST(Dspfloat, Arithmetic) {
    const dspfloat zero = {0, kZeroExp};
    const dspfloat two = int_to_dspfloat_asm(2), three = int_to_dspfloat_asm(3);
    EXPECT_TRUE(same(int_to_dspfloat_asm(5), dspfloat_add_asm(two, three)));
    EXPECT_TRUE(same(int_to_dspfloat_asm(-1), dspfloat_sub_asm(two, three)));
    EXPECT_TRUE(same(int_to_dspfloat_asm(1), dspfloat_sub_asm(three, two)));
    EXPECT_TRUE(same(int_to_dspfloat_asm(6), dspfloat_mpy_asm(two, three)));
    EXPECT_TRUE(same(int_to_dspfloat_asm(11), dspfloat_mac_asm(int_to_dspfloat_asm(5), two, three)));
    EXPECT_TRUE(same(zero, dspfloat_mpy_asm(zero, three)));
    EXPECT_TRUE(same(zero, dspfloat_mpy_asm(three, zero)));
    // Products hold at 2^29 and underflow at -2^29.
    EXPECT_EQ(dspfloat_mpy_asm({0x40000000, 1 << 28}, {0x40000000, 1 << 28}).e, 1 << 29);
    // The exponents add up to -2^29, where the product turns into the canonical zero instead of a
    // tiny number.
    EXPECT_TRUE(same(zero, dspfloat_mpy_asm({0x40000000, -(1 << 28)}, {0x40000000, -(1 << 28)})));
    // The extreme mantissas: (-1) * (-1) saturates just below 1.
    EXPECT_TRUE(same({0x7FFFFFFF, 0}, dspfloat_mpy_asm({INT32_MIN, 0}, {INT32_MIN, 0})));
    // mac leaves acc alone when the product is zero or underflows.
    const dspfloat acc = {0x40000001, 3};
    // The odd mantissa of acc tells the paths apart: adding a zero would clear its lowest bit, as
    // the add checks below show, so 0x40000001 survives only if acc is returned as it came.
    EXPECT_TRUE(same(acc, dspfloat_mac_asm(acc, zero, three)));
    EXPECT_TRUE(same(acc, dspfloat_mac_asm(acc, {0x40000000, -(1 << 28)}, {0x40000000, -(1 << 28)})));
    // x + (-x) and x - x are zero, odd mantissas too.
    for (dspfloat x : {dspfloat{0x40000001, 5}, dspfloat{-0x7FFFFFFF, -9}, dspfloat{0x55555555, 0}}) {
        EXPECT_TRUE(isZero(dspfloat_add_asm(x, {-x.m, x.e})));
        EXPECT_TRUE(isZero(dspfloat_sub_asm(x, x)));
    }
    // INT32_MIN has no positive counterpart. A difference built from the saturating negate would
    // add INT32_MAX instead and leave a remainder.
    EXPECT_TRUE(isZero(dspfloat_sub_asm({INT32_MIN, 2}, {INT32_MIN, 2})));
    // Adding zero keeps the number but its lowest mantissa bit.
    EXPECT_TRUE(same({0x40000000, 3}, dspfloat_add_asm(acc, zero)));
    EXPECT_TRUE(same({0x40000000, 3}, dspfloat_add_asm(zero, acc)));
    // Clearing the lowest bit of -0x40000001 in two's complement gives -0x40000002, so a negative
    // number grows in magnitude where a positive one shrinks.
    EXPECT_TRUE(same({-0x40000002, 3}, dspfloat_sub_asm(zero, acc)));  // toward -infinity
    // abs and negate saturate the most negative mantissa.
    EXPECT_TRUE(same({INT32_MAX, 4}, dspfloat_abs_asm({INT32_MIN, 4})));
    EXPECT_TRUE(same({INT32_MAX, 4}, dspfloat_negate_asm({INT32_MIN, 4})));
    EXPECT_TRUE(same({0x40000000, 4}, dspfloat_abs_asm({-0x40000000, 4})));
    EXPECT_TRUE(same({-0x50000000, -7}, dspfloat_negate_asm({0x50000000, -7})));

    orvt::Rng rng(1091);
    for (int k = 0; k < 100000; ++k) {
        // Every seventh b is the exact negative of a, since random pairs would hardly ever cancel
        // completely.
        const dspfloat a = randomDsp(rng), b = k % 7 ? randomDsp(rng) : dspfloat{-a.m, a.e};
        const double va = value(a), vb = value(b);
        // Each operand loses its last bit, the smaller one its bits below the
        // larger one's unit: at most 4 units of the larger's last bit.
        const double unit = std::ldexp(1.0, std::max(a.e, b.e) - 31);
        const dspfloat sum = dspfloat_add_asm(a, b), diff = dspfloat_sub_asm(a, b);
        // Even after heavy cancellation a result has to be shifted back to full mantissa width, or
        // be the one canonical zero.
        ASSERT_TRUE(normalised(sum) || isZero(sum));
        ASSERT_TRUE(normalised(diff) || isZero(diff));
        ASSERT_LE(std::fabs(value(sum) - (va + vb)), 4 * unit) << k;
        ASSERT_LE(std::fabs(value(diff) - (va - vb)), 4 * unit) << k;
        if (va + vb == 0) {
            ASSERT_TRUE(isZero(sum));
        }

        const dspfloat prod = dspfloat_mpy_asm(a, b);
        ASSERT_TRUE(normalised(prod));
        // Exponents of at most 60 either way keep the product far from both the hold and the
        // underflow, so the relative error is well defined.
        ASSERT_LE(std::fabs(value(prod) / (va * vb) - 1), std::ldexp(1.0, -28));
        const dspfloat c = randomDsp(rng);
        const dspfloat mac = dspfloat_mac_asm(c, a, b);
        // The addition inside mac aligns to the larger of the accumulator and the product, hence
        // the product's own exponent here. The bound then adds the product's rounding error, which
        // is relative to a * b, to the addition's 4 units.
        const double unitMac = std::ldexp(1.0, std::max(c.e, prod.e) - 31);
        ASSERT_LE(std::fabs(value(mac) - (value(c) + va * vb)), 4 * unitMac + std::fabs(va * vb) * std::ldexp(1.0, -28));

        ASSERT_EQ(dspfloat_less_asm(a, b), va < vb ? 1 : 0) << va << " " << vb;
        ASSERT_EQ(dspfloat_less_asm(b, a), vb < va ? 1 : 0) << va << " " << vb;
        // Zero has a far smaller exponent than the random numbers, yet a negative number must
        // still sort below it, so the sign has to be decided before the exponents.
        ASSERT_EQ(dspfloat_less_asm(zero, a), va > 0 ? 1 : 0);
        ASSERT_EQ(dspfloat_less_asm(a, zero), va < 0 ? 1 : 0);
        ASSERT_EQ(dspfloat_less_asm(a, a), 0);
        // abs and negate are exact here because randomDsp never yields INT32_MIN, the one mantissa
        // they saturate.
        ASSERT_EQ(value(dspfloat_abs_asm(a)), std::fabs(va));
        ASSERT_EQ(value(dspfloat_negate_asm(a)), -va);
    }
    EXPECT_EQ(dspfloat_less_asm(zero, zero), 0);
}

TEST(Dspfloat, RecipSqrt) {
    for (int i = 0; i < 256; ++i) {
        // Entry i covers the mantissas around X = (1 + (i + 0.5) / 256) / 2, the middle of its
        // bucket in [0.5, 1). It holds 1 / sqrt(X) in 1/256 units without the leading 1. For i = 0
        // that is 256 * (1.4128 - 1) = 105.7, rounded to 106; for i = 255 it is 0.13, rounded to
        // 0.
        const double exact = 256 * (std::sqrt(2 / (1 + (i + 0.5) / 256)) - 1);
        EXPECT_LE(std::fabs(dspfloat_invsqrt_tbl[i] - exact), 0.5) << i;
    }
    EXPECT_EQ(dspfloat_invsqrt_tbl[0], 106);
    EXPECT_EQ(dspfloat_invsqrt_tbl[255], 0);

    orvt::Rng rng(1092);
    for (int k = 0; k < 50000; ++k) {
        // The exponents run over odd and even values, and an odd one brings in a factor of sqrt(2)
        // that the mantissa alone does not show.
        dspfloat a = randomDsp(rng, 100);
        a.m = k < 64 ? 0x40000000 + k : std::abs(a.m);  // include the smallest mantissas, where y * sqrt(2) is largest
        const dspfloat r = dspfloat_recipsqrt_asm(a);
        ASSERT_TRUE(normalised(r) && r.m > 0) << a.m << " " << a.e;
        ASSERT_LE(std::fabs(value(r) * std::sqrt(value(a)) - 1), 1e-8) << a.m << " " << a.e;
    }
    EXPECT_NEAR(value(dspfloat_recipsqrt_asm(float_to_dspfloat_asm(4.0f))), 0.5, 1e-9);
    EXPECT_NEAR(value(dspfloat_recipsqrt_asm(float_to_dspfloat_asm(2.0f))), std::sqrt(0.5), 1e-9);
    // Zero and negative numbers give the largest number.
    EXPECT_TRUE(same({INT32_MAX, 1 << 29}, dspfloat_recipsqrt_asm({0, kZeroExp})));
    EXPECT_TRUE(same({INT32_MAX, 1 << 29}, dspfloat_recipsqrt_asm({-0x40000000, 1})));
}

// ---------------------------------------------------------------- float helpers

TEST(MathFloat, FastInvSqrt) {
    EXPECT_NEAR(fastInvSqrtf32(4.0f), 0.5f, 1e-5f);
    orvt::Rng rng(110);
    for (int k = 0; k < 20000; ++k) {
        // Scaling by up to 2^120 either way keeps x a normal float. The reference root is taken in
        // double, so the error measured is the helper's.
        const float x = std::ldexp(rng.f32(1.0f, 2.0f), int(rng.range(-120, 120)));
        ASSERT_LE(std::fabs(fastInvSqrtf32(x) * std::sqrt(double(x)) - 1), 5e-6) << x;
    }
}

TEST(MathFloat, Powi) {
    // The edges pinned are a zero base with a negative power, which gives +infinity even for -0
    // and an odd power (std::pow would give -infinity), and n = INT32_MIN, whose magnitude does
    // not fit an int32_t. As 2^31 is even, -1 to that power is 1, while INT32_MAX is odd and gives
    // -1.
    struct C {
        float x;
        int32_t n;
        float want;
    } cases[] = {
        {2.0f, -3, 0.125f},       {0.0f, -2, INFINITY},   {-0.0f, -3, INFINITY}, {2.0f, 10, 1024.0f},
        {-2.0f, 3, -8.0f},        {1.5f, 5, 7.59375f},    {3.0f, 1, 3.0f},       {3.0f, -1, 1.0f / 3.0f},
        {2.0f, INT32_MIN, 0.0f},  {0.5f, INT32_MIN, INFINITY}, {-1.0f, INT32_MIN, 1.0f}, {-1.0f, INT32_MAX, -1.0f},
    };
    for (const C& c : cases) {
        EXPECT_EQ(powiFloat(c.x, c.n), c.want) << c.x << "^" << c.n;
    }
    // The power 0 gives 1 for every base in this list, NaN and infinity included.
    for (float x : {0.0f, -0.0f, 3.0f, INFINITY, NAN}) {
        EXPECT_EQ(powiFloat(x, 0), 1.0f);
    }

    orvt::Rng rng(1101);
    for (int k = 0; k < 20000; ++k) {
        const float x = rng.f32(-3.0f, 3.0f);
        const int32_t n = int32_t(rng.range(-24, 24));
        const double want = std::pow(double(x), n);
        // A zero or infinite reference has no relative error, and outside 1e-30 to 1e30 the result
        // or its reciprocal nears the limits of a float, where a relative bound of 2e-6 need not
        // hold.
        if (!std::isfinite(want) || want == 0 || std::fabs(want) < 1e-30 || std::fabs(want) > 1e30) continue;
        ASSERT_LE(std::fabs(powiFloat(x, n) / want - 1), 2e-6) << x << "^" << n;
    }
}

// ---------------------------------------------------------------- reciprocals

// Q30 mantissa of 1/X, X = x normalised to [0.5, 1), held below 2^31.
double exactMantissa(uint32_t x) {
    // x must not be 0, for which __builtin_clz is undefined; callers skip zero or set a bit first.
    const int c = __builtin_clz(x);
    // x << c is X * 2^32, so 2^30 / X is 2^62 / (x << c). For x = 3, c is 30 and the result is
    // 2^32 / 3 = 1431655765.3. A power of two gives exactly 2^31, which the limit lowers to 2^31 -
    // 1.
    return std::min(std::ldexp(1.0, 62) / double(uint64_t(x) << c), 2147483647.0);
}

TEST(MathRecip, NewtonEdges) {
    const orvUMantExp z = approx_uinv_newt(0, 3);
    EXPECT_EQ(z.mantissa, kNoRecip);
    EXPECT_EQ(z.exponent, 0);
    // The exponent is 30 - clz(x), and 1/x is about mantissa * 2^-(32 + exponent): it grows with
    // x. For x = 1 that is nearly 2^31 * 2^-31, for x = 3 it is 2^32 / 3 * 2^-32.
    const orvUMantExp one = approx_uinv_newt(1, 3), two = approx_uinv_newt(2, 3), three = approx_uinv_newt(3, 3);
    EXPECT_EQ(one.exponent, -1);
    EXPECT_LE(one.mantissa, 0x7FFFFFFFu);
    EXPECT_GE(one.mantissa, 0x7FFFFFFFu - 16);
    // 1 and 2 normalise to the same X, so only the exponent may differ.
    EXPECT_EQ(two.mantissa, one.mantissa);
    EXPECT_EQ(two.exponent, 0);
    EXPECT_EQ(three.exponent, 0);
    EXPECT_NEAR(double(three.mantissa), 4294967296.0 / 3, 16);
    EXPECT_EQ(dspfloat_uinv_newt(0).mantissa, kNoRecip);
    EXPECT_EQ(approx_uinv_newt(0x80000000u, 3).exponent, 30);
    EXPECT_EQ(approx_uinv_newt(0xFFFFFFFFu, 3).exponent, 30);
}

TEST(MathRecip, NewtonConverges) {
    // Relative error bound after 0..3 iterations (the seed is within 0.086),
    // and no fault for any count.
    const double bound[] = {0.09, 0.0075, 6e-5, 16.0 / (1 << 30)};
    orvt::Rng rng(1102);
    for (int k = 0; k < 20000; ++k) {
        // The extra bit keeps x from being 0, which exactMantissa cannot take.
        const uint32_t x = randomMagnitude(rng) | 1u << rng.range(0, 31);
        const double want = exactMantissa(x);
        // Each Newton step squares the relative error: 0.086 becomes 0.0074, then about 5.5e-5. A
        // third would reach 3e-9, but by then fixed-point rounding dominates, so the last bound is
        // 16 mantissa units.
        for (uint32_t it = 0; it <= 3; ++it) {
            const orvUMantExp r = approx_uinv_newt(x, it);
            ASSERT_EQ(r.exponent, 30 - __builtin_clz(x));
            ASSERT_LE(std::fabs(r.mantissa / want - 1), bound[it]) << x << " iterations " << it;
        }
        // The dspfloat version has to match three iterations bit for bit, not just within the
        // bound.
        const orvUMantExp d = dspfloat_uinv_newt(x), n3 = approx_uinv_newt(x, 3);
        ASSERT_EQ(d.mantissa, n3.mantissa);
        ASSERT_EQ(d.exponent, n3.exponent);
        ASSERT_LE(std::fabs(n3.mantissa - want), 16) << x;
        // Larger counts are held only to the mantissa's ceiling, not to an accuracy. The values 32
        // and 0xFFFFFFFF reach past the width of a word.
        for (uint32_t it : {4u, 9u, 31u, 32u, 0xFFFFFFFFu}) {
            ASSERT_LE(approx_uinv_newt(x, it).mantissa, 0x7FFFFFFFu);
        }
    }
}

TEST(MathRecip, Tables) {
    // A bound of 0 switches its check off, so each routine in the table is held to one of the two.
    struct R {
        const char* name;
        orvUMantExp (*fn)(uint32_t);
        double relative;  // bound of the relative error, or
        double units;     // of the absolute error in mantissa units
    } routines[] = {
        {"linlut8", approx_uinv_linlut8, 2e-3, 0},
        {"cubelut8", approx_uinv_cubelut8, 2e-6, 0},
        {"tylr", approx_uinv_tylr, 0, 4},
    };
    orvt::Rng rng(1103);
    for (const R& r : routines) {
        SCOPED_TRACE(r.name);
        const orvUMantExp z = r.fn(0);
        EXPECT_EQ(z.mantissa, kNoRecip);
        EXPECT_EQ(z.exponent, 0);
        for (int k = 0; k < 50000; ++k) {
            // The first 32 inputs are the powers of two, where X is 0.5 and the mantissa meets its
            // upper limit; the next 32 are runs of ones, which bring X up close to 1. Random
            // magnitudes follow.
            const uint32_t x = k < 32 ? 1u << k : k < 64 ? 0xFFFFFFFFu >> (k - 32) : randomMagnitude(rng);
            if (!x) continue;
            const orvUMantExp got = r.fn(x);
            const double want = exactMantissa(x);
            ASSERT_EQ(got.exponent, 30 - __builtin_clz(x));
            // 1/X lies in (1, 2] for X in [0.5, 1), so a Q30 mantissa is never below 2^30, and the
            // value 2 itself is held at 2^31 - 1.
            ASSERT_GE(got.mantissa, 1u << 30);
            ASSERT_LE(got.mantissa, 0x7FFFFFFFu);
            if (r.relative) {
                ASSERT_LE(std::fabs(got.mantissa / want - 1), r.relative) << x;
            }
            if (r.units) {
                ASSERT_LE(std::fabs(got.mantissa - want), r.units) << x;
            }
        }
    }
}

TEST(MathRecip, Signed) {
    // Exact values.
    struct E {
        // The value is mantissa * 2^(exponent - 15): 1/3 is 21845 * 2^-16. dsplib_invert reads its
        // argument as Q15 instead, so 16384 is 0.5 and its inverse, 2, comes out as 32767 * 2^-14.
        // A zero or negative divisor gives {-1, -1}.
        orvSMantExp got, want;
    } exact[] = {
        {dsplib_approx_invert(1), {32768, 0}},       {dsplib_approx_invert(3), {21845, -1}},
        {dsplib_approx_invert(1 << 20), {32768, -20}}, {dsplib_approx_invert(0), {-1, -1}},
        {dsplib_approx_invert(-5), {-1, -1}},        {dsplib_approx_invert_simple(0), {-1, -1}},
        {dsplib_approx_divide(0, 7), {0, 0}},        {dsplib_approx_divide(5, 0), {-1, -1}},
        {dsplib_approx_divide(5, -3), {-1, -1}},     {dsplib_invert(16384), {32767, 1}},
        {dsplib_invert(1), {32767, 15}},             {dsplib_invert(0), {-1, -1}},
        {dsplib_invert(INT32_MIN), {-1, -1}},
    };
    for (const E& e : exact) {
        EXPECT_EQ(e.got.mantissa, e.want.mantissa);
        EXPECT_EQ(e.got.exponent, e.want.exponent);
    }
    for (int32_t x : {0, -1, INT32_MIN}) {
        const orvShiftMant n = dsplib_newtons_invert(x);
        EXPECT_EQ(n.shift, -1);
        EXPECT_EQ(n.mantissa, -1);
    }
    // Here the mantissa is about 2^(45 - shift) / x, with shift the redundant sign bits of x: for
    // x = 1 it is 2^15, for x = 3 shift is 29 and it is 2^16 / 3 = 21845.
    const orvShiftMant one = dsplib_newtons_invert(1);
    EXPECT_EQ(one.shift, 30);
    EXPECT_EQ(one.mantissa, 32768);

    auto val = [](orvSMantExp r) { return std::ldexp(double(r.mantissa), r.exponent - 15); };
    orvt::Rng rng(1104);
    for (int k = 0; k < 50000; ++k) {
        // The extra shift keeps the number within a positive int32_t; zero can still occur and is
        // skipped.
        const int32_t x = int32_t(randomMagnitude(rng) >> 1);
        if (x <= 0) continue;
        const orvSMantExp a = dsplib_approx_invert(x), s = dsplib_approx_invert_simple(x);
        ASSERT_EQ(a.mantissa, s.mantissa);
        ASSERT_EQ(a.exponent, s.exponent);
        ASSERT_GE(a.mantissa, 1 << 14);
        ASSERT_LE(a.mantissa, 1 << 15);
        ASSERT_LE(std::fabs(val(a) * x - 1), 5e-3) << x;

        const int32_t num = int32_t(rng.u32()) >> rng.range(0, 31);
        const orvSMantExp d = dsplib_approx_divide(num, x);
        // A zero numerator has no relative error; the table above pins 0/7 instead.
        if (num) {
            ASSERT_LE(std::fabs(val(d) / (double(num) / x) - 1), 6e-3) << num << "/" << x;
        }

        // x read as Q15: 15 truncated quotient bits.
        const orvSMantExp inv = dsplib_invert(x);
        const double wantInv = 32768.0 / x;
        // Truncation can only lower the quotient, so the error is checked on one side: never above
        // the true inverse, and short of it by at most 2^-14 of its value.
        ASSERT_LE(val(inv), wantInv);
        ASSERT_LE(1 - val(inv) / wantInv, std::ldexp(1.0, -14)) << x;

        const orvShiftMant n = dsplib_newtons_invert(x);
        ASSERT_EQ(n.shift, __builtin_clrsb(x));
        ASSERT_LE(std::fabs(n.mantissa - std::ldexp(1.0 / x, 45 - n.shift)), 1.0) << x;
    }
}

// ---------------------------------------------------------------- roots, logs, powers

TEST(MathFixed, RootsAndLogs) {
    // The second argument is added to the root, but an input of 0 or below returns its fixed
    // answer without it, as the 5 here shows.
    EXPECT_EQ(dsplib_sqrt_lut(-1, 5), -1);
    EXPECT_EQ(dsplib_sqrt_lut(0, 5), 0);
    // Input and root are both Q16: 4 * 65536 is 4.0 and gives 2.0, or 2 * 65536. The sum with the
    // second argument saturates at INT32_MAX.
    EXPECT_EQ(dsplib_sqrt_lut(65536, 0), 65536);
    EXPECT_EQ(dsplib_sqrt_lut(4 * 65536, 100), 2 * 65536 + 100);
    EXPECT_EQ(dsplib_sqrt_lut(INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(dsplib_inv_sqrt_lut(0, 5), -1);
    EXPECT_EQ(dsplib_inv_sqrt_lut(-9, 5), -1);
    // The inverse root takes a plain integer and returns Q30, so 4 gives 0.5, or 1 << 29.
    EXPECT_EQ(dsplib_inv_sqrt_lut(1, 0), 1 << 30);
    EXPECT_EQ(dsplib_inv_sqrt_lut(4, 7), (1 << 29) + 7);
    EXPECT_EQ(dsplib_inv_sqrt_lut(1, INT32_MIN), INT32_MIN + (1 << 30));
    EXPECT_EQ(dsplib_log10(0), -1);
    EXPECT_EQ(dsplib_log10(-10), -1);
    EXPECT_EQ(dsplib_log10(1), 0);

    orvt::Rng rng(1105);
    for (int k = 0; k < 50000; ++k) {
        const int32_t x = int32_t(randomMagnitude(rng) >> 1);
        if (x <= 0) continue;
        // Small enough that the sum never saturates (the largest inverse root is 2^30), so
        // subtracting acc gives back the bare root.
        const int32_t acc = int32_t(rng.range(-1000000, 1000000));
        const double root = std::sqrt(x / 65536.0) * 65536;
        // The second term allows half a unit of rounding, which matters for small inputs: x = 1
        // has a root of only 256 units, where half a unit is 0.2%.
        ASSERT_LE(std::fabs((dsplib_sqrt_lut(x, acc) - acc) / root - 1), 1e-3 + 0.5 / root) << x;
        const double inv = 1073741824.0 / std::sqrt(double(x));
        ASSERT_LE(std::fabs((dsplib_inv_sqrt_lut(x, acc) - acc) / inv - 1), 2e-3) << x;
        // Despite its name the result is 10 * log10(x), in units of 2^-23.
        ASSERT_LE(std::fabs(dsplib_log10(x) / 8388608.0 - 10 * std::log10(double(x))), 0.005) << x;
    }
}

TEST(MathFixed, Exp10) {
    // The argument is Q26 and the result a 64-bit Q15, so 0 gives 32768 and 1 << 26 gives ten
    // times that.
    EXPECT_NEAR(double(dsplib_exp10(0)), 32768, 32768 * 3e-3);
    EXPECT_NEAR(double(dsplib_exp10(1 << 26)), 327680, 327680 * 3e-3);
    EXPECT_NEAR(double(dsplib_exp10(-(1 << 26))), 3276.8, 3276.8 * 3e-3 + 0.5);
    EXPECT_EQ(dsplib_exp10(INT32_MAX), INT64_MAX);
    // 10^15 in Q15 is about 3.3e19, beyond INT64_MAX at 9.2e18, so it saturates. 10^14 still fits,
    // which is why the random range below stops at 14.
    EXPECT_EQ(dsplib_exp10(15 << 26), INT64_MAX);
    EXPECT_EQ(dsplib_exp10(INT32_MIN), 0);
    orvt::Rng rng(1106);
    for (int k = 0; k < 50000; ++k) {
        const int32_t x = int32_t(rng.range(-(int64_t(2) << 26), int64_t(14) << 26));
        const double want = 32768 * std::pow(10.0, x / 67108864.0);
        ASSERT_LE(std::fabs(double(dsplib_exp10(x)) - want), want * 3e-3 + 0.5) << x;
    }
}

TEST(MathFixed, Decibels) {
    struct G {
        const char* name;
        orvUMantExp (*fn)(int32_t);
        double relative;
    } toLin[] = {
        {"linlut8", approx_dB_to_ulin_linlut8, 6e-4},
        {"cubefit", approx_dB_to_ulin_cubefit, 1.2e-4},
        {"quadlut8", approx_dB_to_ulin_quadlut8, 1e-5},
    };
    struct L {
        const char* name;
        int32_t (*fn)(uint32_t, int32_t);
        double dB;
    } toDB[] = {
        {"linlut8", approx_ulin_to_dB_linlut8, 0.005},
        {"cubelut8", approx_ulin_to_dB_cubelut8, 1e-5},
    };
    orvt::Rng rng(1107);
    for (const G& g : toLin) {
        SCOPED_TRACE(g.name);
        const orvUMantExp ten = g.fn(10 << 24);  // 10 = 1.25 * 2^3
        EXPECT_EQ(ten.exponent, 3);
        EXPECT_NEAR(ten.mantissa / 1073741824.0, 1.25, 1.25 * g.relative);
        // Requiring exponent 0 rules out the neighbouring form of 1, a mantissa just under 2^31
        // with exponent -1.
        const orvUMantExp unity = g.fn(0);
        EXPECT_EQ(unity.exponent, 0);
        for (int k = 0; k < 50000; ++k) {
            // The argument is dB in Q24, which holds a little under 128 either way in 32 bits.
            const int32_t dB = int32_t(rng.range(-(int64_t(120) << 24), int64_t(120) << 24));
            const orvUMantExp r = g.fn(dB);
            ASSERT_GE(r.mantissa, 1u << 30);
            ASSERT_LE(r.mantissa, 0x7FFFFFFFu);
            const double want = std::pow(10.0, dB / 16777216.0 / 10);
            // The value is mantissa * 2^(exponent - 30), so a larger exponent means a larger
            // number, the reverse of the reciprocals that use the same type.
            ASSERT_LE(std::fabs(std::ldexp(double(r.mantissa), r.exponent - 30) / want - 1), g.relative) << dB;
        }
    }
    for (const L& l : toDB) {
        SCOPED_TRACE(l.name);
        // The input stands for x * 2^-q and the result is dB in Q24. Zero has no logarithm and
        // gives the lowest value for any q tried. The next two leave the range of about 128 dB and
        // saturate: 2^132 is about 397 dB, 2^-100 about -301 dB.
        EXPECT_EQ(l.fn(0, 0), INT32_MIN);
        EXPECT_EQ(l.fn(0, -5), INT32_MIN);
        EXPECT_EQ(l.fn(0xFFFFFFFFu, -100), INT32_MAX);
        EXPECT_EQ(l.fn(1, 100), INT32_MIN);
        EXPECT_NEAR(l.fn(10, 0) / 16777216.0, 10.0, l.dB);
        EXPECT_NEAR(l.fn(1, 0) / 16777216.0, 0.0, l.dB);
        for (int k = 0; k < 50000; ++k) {
            const uint32_t x = randomMagnitude(rng);
            // With q from -10 to 40 the input lies between 2^-40 and 2^42, or -120.4 to 126.4 dB,
            // inside what Q24 can hold.
            const int32_t q = int32_t(rng.range(-10, 40));
            if (!x) continue;
            const double want = 10 * std::log10(std::ldexp(double(x), -q));
            if (std::fabs(want) > 127) continue;
            ASSERT_LE(std::fabs(l.fn(x, q) / 16777216.0 - want), l.dB) << x << " q " << q;
        }
    }
}

// ---------------------------------------------------------------- angles

TEST(MathAngles, Atan2) {
    // Angles are unsigned with 2^32 to the turn, so the negative y axis is 3u << 30, not a
    // negative angle, and (0, 0) gives 0. INT32_MIN appears because its magnitude does not fit an
    // int32_t.
    struct C {
        int32_t y, x;
        uint32_t want;
    } exact[] = {
        {0, 0, 0},          {0, 1, 0},           {1, 0, 1u << 30},  {0, -1, 1u << 31},
        {-1, 0, 3u << 30},  {0, INT32_MIN, 1u << 31}, {INT32_MIN, 0, 3u << 30}, {0, INT32_MAX, 0},
    };
    for (const C& c : exact) {
        EXPECT_EQ(approx_atan2_poly7(c.y, c.x), c.want) << c.y << "," << c.x;
    }

    orvt::Rng rng(1108);
    for (int k = 0; k < 100000; ++k) {
        // Separate shifts for y and x give very uneven ratios too, which puts angles close to the
        // axes.
        const int32_t y = int32_t(rng.u32()) >> rng.range(0, 31), x = int32_t(rng.u32()) >> rng.range(0, 31);
        if (!x && !y) continue;
        double want = std::atan2(double(y), double(x));
        // std::atan2 returns -pi to pi; this brings it to the unsigned turn of the result.
        if (want < 0) want += 2 * M_PI;
        double d = std::fabs(turnToRad(approx_atan2_poly7(y, x)) - want);
        // The distance is taken the short way round, or an angle just below a full turn would seem
        // nearly 2 * pi away from 0.
        d = std::min(d, 2 * M_PI - d);
        ASSERT_LE(d, 1.2e-4) << y << "," << x;
    }
}

TEST(MathAngles, SinCosAtan) {
    for (int k = 0; k < 256; ++k) {
        // The table covers half a turn in 256 steps, cosine first and sine second, in Q15 with 1.0
        // held at 32767.
        const double a = k * M_PI / 256;
        EXPECT_LE(std::fabs(orv::cosSinTable[k][0] - std::min(32767.0, 32768 * std::cos(a))), 0.5) << k;
        EXPECT_LE(std::fabs(orv::cosSinTable[k][1] - std::min(32767.0, 32768 * std::sin(a))), 0.5) << k;
    }
    struct C {
        // A turn is 2^24, so 1 << 22 is a quarter and INT32_MIN is -128 whole turns, the same as
        // 0. The peaks are 32767 and -32767, never -32768.
        int32_t x, sin, cos;
    } exact[] = {
        {0, 0, 32767},          {1 << 22, 32767, 0},     {1 << 23, 0, -32767},   {3 << 22, -32767, 0},
        {-(1 << 22), -32767, 0}, {1 << 24, 0, 32767},    {INT32_MIN, 0, 32767},
    };
    for (const C& c : exact) {
        EXPECT_EQ(dsplib_sin(c.x), c.sin) << c.x;
        EXPECT_EQ(dsplib_cos(c.x), c.cos) << c.x;
    }
    orvt::Rng rng(1109);
    for (int k = 0; k < 100000; ++k) {
        const int32_t x = int32_t(rng.u32());
        const double a = x / 16777216.0 * 2 * M_PI;
        // One of the two units allowed is already used up at the peaks, where 32768 is held at
        // 32767.
        ASSERT_LE(std::fabs(dsplib_sin(x) - 32768 * std::sin(a)), 2.0) << x;
        ASSERT_LE(std::fabs(dsplib_cos(x) - 32768 * std::cos(a)), 2.0) << x;
    }
    EXPECT_EQ(dsplib_atan(0), 0);
    for (int32_t x = -32768; x <= 32767; ++x) {
        ASSERT_LE(std::fabs(dsplib_atan(x) / 32768.0 - std::atan(x / 32768.0)), 7e-4) << x;
        // The negative of -32768 is outside Q15 and would be saturated, so it has no exact mirror.
        if (x > -32768) {
            ASSERT_LE(std::abs(dsplib_atan(-x) + dsplib_atan(x)), 1) << x;  // odd but for rounding
        }
    }
    EXPECT_EQ(dsplib_atan(1 << 20), dsplib_atan(32767));  // saturated to Q15
}

TEST(MathTables, FollowTheirRules) {
    for (int i = 0; i <= 32; ++i) {
        // Q10 logarithms of 1 to 2 in 32 steps, offset by 30: the entries run from 30720 to 31744,
        // both ends included.
        EXPECT_LE(std::fabs(orv::log2table[i] - 1024 * (30 + std::log2(1 + i / 32.0))), 0.5);
    }
    for (int i = 0; i <= 8; ++i) {
        EXPECT_LE(std::fabs(orv::invTable[i] - 32768 / (1 + i / 8.0)), 0.5);
    }
    for (int i = 0; i < 8; ++i) {
        // Each entry packs a value of invTable in its high half and the drop to the next one in
        // its low half: entry 0 holds 32768 and 32768 - 29127 = 3641. Eight entries therefore need
        // nine in invTable, and a change to one table has to be carried into the other.
        EXPECT_EQ(orv::invTable1[i] >> 16, orv::invTable[i]);
        EXPECT_EQ(orv::invTable1[i] & 0xFFFF, uint32_t(orv::invTable[i] - orv::invTable[i + 1]));
    }
    for (int j = 0; j <= 24; ++j) {
        // The arguments run from 1 to 4 in steps of 1/8, over which the root doubles: from 16384
        // to 32768 in Q14, while the inverse root falls from 32768 to 16384 in Q15.
        EXPECT_LE(std::fabs(orv::sqRootLut[j] - 16384 * std::sqrt(1 + j / 8.0)), 0.5);
        EXPECT_LE(std::fabs(orv::invSqRootLut[j] - 32768 / std::sqrt(1 + j / 8.0)), 0.5);
    }
}
