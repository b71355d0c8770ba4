// The three-point pose and its integer arithmetic: every fixed-point routine
// against an independent reference over its input range (exhaustively where
// the range allows), the CORDIC table regenerated from its rule, and the
// estimator on synthetic scenes whose true pose is known, against a
// double-precision run of the same method and against OpenCV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

#include "geom_support.h"
#include "geometry/p3p/p3p.h"
#include "geometry/p3p/p3p_solve.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using namespace orv;

// The largest sweeps run in the release build only.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kFull = false;
#else
constexpr bool kFull = true;
#endif

// ---- high-word product ----

TEST(P3PFixed, HighWordProductIsTheFlooredWideProduct) {
    const int32_t edges[] = {0,          1,           -1,         2,          -2,         0x7FFF,    0x8000,
                             -0x8000,    0xFFFF,      0x10000,    -0x10000,   0x7FFFFFFF, INT32_MIN, INT32_MIN + 1,
                             0x40000000, -0x40000000, 0x12345678, -0x789ABCDF};
    for (int32_t a : edges)
        for (int32_t b : edges) ASSERT_EQ(p3pHiMul(a, b), int32_t((int64_t(a) * b) >> 32)) << a << " " << b;
    EXPECT_EQ(p3pHiMul(-1, 1), -1);
    std::mt19937 g(5);
    const uint32_t n = kFull ? (1u << 24) : (1u << 18);
    for (uint32_t i = 0; i < n; ++i) {
        // Random words, and random words of few bits (small magnitudes).
        int32_t a = int32_t(g()), b = int32_t(g());
        if (i & 1) a >>= g() % 31, b >>= g() % 31;
        ASSERT_EQ(p3pHiMul(a, b), int32_t((int64_t(a) * b) >> 32)) << a << " " << b;
    }
}

// ---- reciprocal ----

int64_t recipError(uint32_t x) {
    const int32_t y = p3pRecipQ30(int16_t(x >> 16), uint16_t(x & 0xFFFF));
    // y − 2^61/x, exactly: (y·x − 2^61)/x rounded toward the larger error.
    const __int128 num = __int128(y) * x - (__int128(1) << 61);
    const __int128 q = num / x;
    return int64_t(q + (num % x != 0 ? (num < 0 ? -1 : 1) : 0));
}

TEST(P3PFixed, ReciprocalWithin64UnitsOverTheWholeRange) {
    // Every mantissa in [2^30, 2^31) at a stride, the ends, and random ones.
    const uint32_t stride = kFull ? 61 : 4099;
    int64_t worst = 0;
    for (uint64_t x = 0x40000000u; x < 0x80000000u; x += stride)
        worst = std::max(worst, int64_t(std::llabs(recipError(uint32_t(x)))));
    std::mt19937 g(7);
    for (int i = 0; i < 100000; ++i)
        worst = std::max(worst, int64_t(std::llabs(recipError(0x40000000u | (g() & 0x3FFFFFFF)))));
    EXPECT_LE(worst, 64);
    // One half: within 64 below 2^31 (the result saturates at 2^31 − 1).
    const int32_t yHalf = p3pRecipQ30(0x4000, 0);
    EXPECT_GE(yHalf, INT32_MAX - 64);
    // Just below one: within 64 of 2^30; three quarters: 2^32/3 within 64.
    EXPECT_LE(std::llabs(int64_t(p3pRecipQ30(0x7FFF, 0xFFFF)) - (1 << 30)), 64);
    EXPECT_LE(std::llabs(int64_t(p3pRecipQ30(0x6000, 0)) - 1431655765), 64);
}

// ---- square root ----

TEST(P3PFixed, SquareRootIsExactWithItsRemainder) {
    auto check = [](uint32_t x) {
        // The digit-by-digit method: one root bit for each two operand bits.
        const uint64_t v = uint64_t(x) << 16;
        uint64_t r = 0, rem = 0;
        for (int i = 23; i >= 0; --i) {
            rem = (rem << 2) | ((v >> (2 * i)) & 3);
            const uint64_t trial = (r << 2) | 1;
            r <<= 1;
            if (rem >= trial) rem -= trial, r |= 1;
        }
        const SqrtRem s = p3pSqrtQ24(x);
        ASSERT_EQ(s.root, r) << x;
        ASSERT_EQ(s.rem, v - r * r) << x;
    };
    // Exhaustive over the normalised top 2^24 mantissa patterns (every
    // 64th operand of [2^30, 2^31)) and over the small operands.
    const uint32_t n = kFull ? (1u << 24) : (1u << 14);
    for (uint32_t i = 0; i < n; ++i) {
        check(0x40000000u + i * (0x40000000u / n));
        check(i);
    }
    for (uint32_t x : {0u, 1u, 0x3FFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) check(x);
    std::mt19937 g(9);
    for (int i = 0; i < 200000; ++i) check(g());
    // The fixtures: 2^30 is 2^23 exactly; 2^30 + 2^10 rounds up.
    EXPECT_EQ(p3pSqrtQ24(0x40000000u).root, 1u << 23);
    EXPECT_EQ(p3pSqrtQ24(0x40000000u).rem, 0u);
    const SqrtRem s = p3pSqrtQ24(0x40000400u);
    EXPECT_EQ(s.root, (1u << 23) + 3);
    EXPECT_GT(s.rem, s.root);
    const Bf r = bfSqrt(bfFromQ(0x40000400, 30));  // ≈ 1 + 2^−21
    EXPECT_NEAR(double(r.m) * std::ldexp(1.0, -r.e), std::sqrt(1 + std::ldexp(1.0, -20)), std::ldexp(1.0, -31));
}

// ---- CORDIC ----

TEST(P3PFixed, CordicTableFollowsItsRule) {
    for (int j = 0; j < 28; ++j) {
        const long double v = std::ldexp(std::atan(std::ldexp(1.0L, -(j + 1))), 29);
        EXPECT_EQ(atanTab28Q29[j], int32_t(std::llround(v))) << j;
    }
    EXPECT_EQ(atanTab28Q29[27], 2);
}

// The vectoring iteration in 64-bit arithmetic with floor division.
int32_t cordicRef(int i0, int64_t z, int64_t y, int64_t x) {
    auto floorDiv = [](int64_t v, int64_t d) { return v >= 0 ? v / d : -((-v + d - 1) / d); };
    static const std::vector<int64_t> angles = [] {
        std::vector<int64_t> v(29);
        for (int i = 1; i <= 28; ++i) v[i] = std::llround(std::ldexp(std::atan(std::ldexp(1.0L, -i)), 29));
        return v;
    }();
    for (int i = i0 + 1; i <= 28; ++i) {
        const int64_t a = angles[i];
        const int64_t xs = floorDiv(x, int64_t(1) << i), ys = floorDiv(y, int64_t(1) << i);
        if (y >= 0)
            x += ys, y -= xs, z += a;
        else
            x -= ys, y += xs, z -= a;
    }
    return int32_t(z);
}

TEST(P3PFixed, CordicAgainstItsDefinitionAndTheArctangent) {
    std::mt19937 g(13);
    const int n = kFull ? 2000000 : 50000;
    for (int i = 0; i < n; ++i) {
        const int bits = 1 + int(g() % 29);
        const int32_t x = int32_t(g() & ((1u << bits) - 1)) | 1, y = int32_t(int64_t(g() % (2 * uint64_t(x) + 1)) - x);
        const int32_t z = p3pCordicAtanQ29(atanTab28Q29, 0, 0, y, x);
        ASSERT_EQ(z, cordicRef(0, 0, y, x)) << y << " " << x;
        // Each of the 28 shifts truncates: about one unit of x per step.
        ASSERT_NEAR(z, std::ldexp(std::atan2(double(y), double(x)), 29), 16 + std::ldexp(16.0, 29) / x)
            << y << " " << x;
    }
    // Other start steps and start angles.
    for (int i0 = 0; i0 < 28; ++i0) {
        const int32_t x = 300000000, y = -123456789;
        EXPECT_EQ(p3pCordicAtanQ29(atanTab28Q29 + i0, i0, 777, y, x), cordicRef(i0, 777, y, x)) << i0;
    }
    // y = x lies 5 units above π/4.
    EXPECT_EQ(p3pCordicAtanQ29(atanTab28Q29, 0, 0, 1 << 28, 1 << 28), 0x1921FB54 + 5);
}

TEST(P3PFixed, TwoArgumentArctangentOverEveryQuadrant) {
    const double q29 = std::ldexp(1.0, 29);
    struct Case {
        int32_t y, x;
        double want;
    } cases[] = {
        {1, -1, 3 * M_PI / 4},
        {-1, -1, -3 * M_PI / 4},
        {1, 1, M_PI / 4},
        {-1, 1, -M_PI / 4},
        {0, 5, 0},
        {5, 0, M_PI / 2},
        {-5, 0, -M_PI / 2},
        {0, -5, M_PI},
        {INT32_MIN, INT32_MIN, -3 * M_PI / 4},
        {INT32_MAX, -1, M_PI / 2},
    };
    for (const Case& c : cases) EXPECT_NEAR(p3pAtan2Q29(c.y, c.x), c.want * q29, 16) << c.y << " " << c.x;
    // (Y, X) scaled alike give the same angle; every result in (−π, π].
    std::mt19937 g(17);
    const int n = kFull ? 1000000 : 30000;
    for (int i = 0; i < n; ++i) {
        const int32_t Y = int32_t(g()) >> (g() % 31), X = int32_t(g()) >> (g() % 31);
        if (Y == 0 && X == 0) continue;
        const int32_t a = p3pAtan2Q29(Y, X);
        ASSERT_GT(a, -kPiQ29);
        ASSERT_LE(a, kPiQ29);
        // Significant bits are dropped to 29 at most: a few units of angle.
        const double m = std::max(std::fabs(double(Y)), std::fabs(double(X)));
        const double tol = 24 + q29 * 8 / m;
        double want = std::atan2(double(Y), double(X)) * q29;
        if (std::fabs(want - a) > q29 * M_PI) want = -want;  // the ±π seam
        ASSERT_NEAR(a, want, tol) << Y << " " << X;
    }
}

// ---- cosine lookup ----

TEST(P3PFixed, TableCosineOverEveryTableAngle) {
    EXPECT_EQ(p3pCosTableQ31(0), 32767 * 65536);
    EXPECT_EQ(p3pCosTableQ31(256u << 15), -(32767 * 65536));
    // Exhaustive over 2π (nine index bits and fifteen of fraction): at the
    // knots the table entry itself, between them within the table's unit
    // and the interpolation error of a π/256 step.
    const uint32_t n = 1u << 24, step = kFull ? 1 : 97;
    for (uint32_t v = 0; v < n; v += step) {
        const int32_t c = p3pCosTableQ31(v);
        const uint32_t k = v >> 15;
        if ((v & 0x7FFF) == 0) {
            const int32_t e = cosSinTab257Q15[2 * (k & 0xFF)] * 65536;
            ASSERT_EQ(c, k & 0x100 ? -e : e) << v;
        }
        const double want = std::cos(double(v) * std::ldexp(M_PI / 256, -15)) * 2147483648.0;
        ASSERT_NEAR(c, want, 65536 * 1.5 + 42000) << v;
    }
}

TEST(P3PFixed, CosineOfAThirdOfAnAngle) {
    const double q29 = std::ldexp(1.0, 29);
    std::mt19937 g(19);
    const int n = kFull ? 1000000 : 30000;
    for (int i = 0; i < n; ++i) {
        const int32_t phi = int32_t(int64_t(g() % (2 * uint64_t(kPiQ29))) - kPiQ29 + 1);
        const double want = std::cos(double(phi) / q29 / 3) * 2147483648.0;
        ASSERT_NEAR(p3pCosThirdQ31(phi), want, 65536 * 1.5 + 42000 + 1024) << phi;
    }
    EXPECT_EQ(p3pCosThirdQ31(0), 32767 * 65536);
}

// ---- block-floating numbers ----

double val(Bf a) { return std::ldexp(double(a.m), -a.e); }

Bf randomBf(std::mt19937& g, int span = 120) {
    const int32_t m = int32_t(g()) >> (g() % 8);
    return bfNorm(m == 0 ? 1 : m, int32_t(g() % (2 * span + 1)) - span);
}

bool normalised(Bf a) { return a.m == 0 || __builtin_clrsb(a.m) == 0; }

TEST(P3PFixed, BlockFloatingArithmetic) {
    std::mt19937 g(23);
    const double eps = std::ldexp(1.0, -27);
    for (int i = 0; i < 200000; ++i) {
        const Bf a = randomBf(g), b = randomBf(g, 20);
        const Bf s = bfAdd(a, b), p = bfMul(a, b), q = bfRecip(a), r = bfSqrt(a), c = bfCbrt(a);
        ASSERT_TRUE(normalised(s) && normalised(p) && normalised(q) && normalised(r) && normalised(c));
        const double av = val(a), bv = val(b);
        ASSERT_NEAR(val(s), av + bv, eps * std::max(std::fabs(av), std::fabs(bv)) + 1e-300);
        ASSERT_NEAR(val(p), av * bv, eps * std::fabs(av * bv));
        ASSERT_NEAR(val(q), 1 / av, eps * std::fabs(1 / av));
        if (av > 0)
            ASSERT_NEAR(val(r), std::sqrt(av), eps * std::sqrt(av));
        else
            ASSERT_EQ(r.m, 0);
        ASSERT_NEAR(val(c), std::cbrt(av), std::ldexp(1.0, -29) * std::fabs(std::cbrt(av)));
    }
    // Equal values cancel; a value 2^40 below the other leaves it as it is.
    EXPECT_EQ(bfSub(bfFromQ(123456789, 7), bfFromQ(123456789, 7)).m, 0);
    const Bf big = bfFromQ(0x50000000, 0);
    const Bf sum = bfAdd(big, bfFromQ(0x50000000, 40));
    EXPECT_EQ(val(sum), val(big));
    // The most negative mantissa negates and inverts soundly.
    EXPECT_EQ(val(bfNeg(Bf{INT32_MIN, 3})), std::ldexp(1.0, 28));
    EXPECT_NEAR(val(bfRecip(Bf{INT32_MIN, 31})), -1.0, 1e-9);
    // The output conversion's limits.
    EXPECT_EQ(bfToFloat(Bf{0x40000000, 118}), 0.0f);
    EXPECT_EQ(bfToFloat(Bf{0x40000000, -96}), 1.0e38f);
    EXPECT_EQ(bfToFloat(Bf{-0x40000000, -100}), -1.0e38f);
    EXPECT_EQ(bfToFloat(Bf{0x40000000, 30}), 1.0f);
    EXPECT_EQ(bfToFloat(Bf{0x60000000, -40}), 1.5f * std::ldexp(1.0f, 70));
}

TEST(P3PFixed, CubeRootIsExactToItsLastBit) {
    // The cube of the root mantissa (at its 2^−20 scale) brackets the operand.
    std::mt19937 g(29);
    for (int i = 0; i < 300000; ++i) {
        const Bf a = randomBf(g, 300);
        const Bf c = bfCbrt(a);
        int32_t q = a.e / 3;  // toward zero
        const int r = a.e - 3 * q;
        // |a| = M·2^−(3q + 60), M = |m|·2^(60 − r); root y·2^−(q + 20).
        using i128 = __int128;
        const i128 M = i128(std::llabs(int64_t(a.m))) << (60 - r);
        const int sh = c.e - (q + 20);  // c.m = y·2^sh
        ASSERT_GE(sh, 0);
        const i128 y = i128(std::llabs(int64_t(c.m))) >> sh;
        ASSERT_EQ(i128(std::llabs(int64_t(c.m))), y << sh);
        ASSERT_LE(y * y * y, M);
        ASSERT_GT((y + 1) * (y + 1) * (y + 1), M);
        ASSERT_EQ(c.m < 0, a.m < 0);
    }
}

// ---- the quartic ----

TEST(P3PFixed, QuarticRootsInBlockFloatingNumbers) {
    using p3p::Fx;
    auto fx = [](double d) {
        int e;
        const double m = std::frexp(d, &e);
        return d == 0 ? Fx{} : Fx{bfNorm(int32_t(std::llround(std::ldexp(m, 30))), 30 - e)};
    };
    // Monic products (x − r)… times a leading factor, and their real roots.
    struct Case {
        const char* what;
        double lead;
        std::vector<double> real;  // the real roots
        double re, im;             // a complex pair, if im ≠ 0
    } cases[] = {
        {"four distinct", -3.0, {-1.5, -0.2, 0.4, 1.9}, 0, 0},      {"biquadratic", 1.0, {-2, -1, 1, 2}, 0, 0},
        {"two real, one complex pair", 0.5, {-0.7, 0.3}, 0.2, 0.9}, {"no real root", 2.0, {}, -0.3, 0.4},
        {"wide spread", -0.01, {-40, -0.05, 0.02, 7}, 0, 0},
    };
    for (const Case& c : cases) {
        // Coefficients of lead·Π(x − r)·(x² − 2·re·x + re² + im²).
        std::vector<double> p = {c.lead};
        auto times = [&](std::vector<double> q) {
            std::vector<double> r(p.size() + q.size() - 1, 0.0);
            for (size_t i = 0; i < p.size(); ++i)
                for (size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
            p = r;
        };
        for (double r : c.real) times({1, -r});
        if (c.im != 0) times({1, -2 * c.re, c.re * c.re + c.im * c.im});
        if (c.real.empty()) times({1, 0, 1.0});  // a second complex pair (±i)
        ASSERT_EQ(p.size(), 5u) << c.what;
        Fx a[5];
        for (int i = 0; i < 5; ++i) a[i] = fx(p[i]);
        Fx roots[4];
        const int n = p3p::quarticRoots(a, roots);
        ASSERT_EQ(size_t(n), c.real.size()) << c.what;
        // Each found root near a true one (the table cosine of the
        // three-root branch leaves some 1e−4; the estimator polishes after).
        std::vector<double> got;
        for (int k = 0; k < n; ++k) got.push_back(std::ldexp(double(roots[k].v.m), -roots[k].v.e));
        std::sort(got.begin(), got.end());
        for (int k = 0; k < n; ++k)
            EXPECT_NEAR(got[k], c.real[k], 2e-3 * (1 + std::fabs(c.real[k]))) << c.what << " " << k;
    }
}

// ---- the estimator ----

struct Scene {
    double R[9], t[3];
    double X[3][3];  // world points
    float from[9];   // the same, f32
    float to[6];     // their projections
    orvCorrespondences corrs() const {
        static const uint16_t idx[3] = {0, 1, 2};
        return {from, to, 3, 2, 3, idx, 3};
    }
};

void rotation(std::mt19937& g, double R[9], double maxAngle) {
    std::uniform_real_distribution<double> u(-1, 1);
    double a[3] = {u(g), u(g), u(g)};
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (double& v : a) v /= n;
    const double th = u(g) * maxAngle, c = std::cos(th), s = std::sin(th), C = 1 - c;
    const double r[9] = {c + a[0] * a[0] * C,        a[0] * a[1] * C - a[2] * s, a[0] * a[2] * C + a[1] * s,
                         a[1] * a[0] * C + a[2] * s, c + a[1] * a[1] * C,        a[1] * a[2] * C - a[0] * s,
                         a[2] * a[0] * C - a[1] * s, a[2] * a[1] * C + a[0] * s, c + a[2] * a[2] * C};
    std::memcpy(R, r, sizeof r);
}

// Points given in the camera frame (xc, yc, zc) under the pose (R, t).
Scene sceneFromCamera(const double R[9], const double t[3], const double cam[3][3]) {
    Scene s;
    std::memcpy(s.R, R, sizeof s.R);
    std::memcpy(s.t, t, sizeof s.t);
    for (int i = 0; i < 3; ++i) {
        const double d[3] = {cam[i][0] - t[0], cam[i][1] - t[1], cam[i][2] - t[2]};
        for (int r = 0; r < 3; ++r) {
            s.X[i][r] = R[r] * d[0] + R[3 + r] * d[1] + R[6 + r] * d[2];
            s.from[3 * i + r] = float(s.X[i][r]);
        }
    }
    // Projections of the f32 world points (so that the data are exact).
    for (int i = 0; i < 3; ++i) {
        double c[3];
        for (int r = 0; r < 3; ++r)
            c[r] =
                R[3 * r] * s.from[3 * i] + R[3 * r + 1] * s.from[3 * i + 1] + R[3 * r + 2] * s.from[3 * i + 2] + t[r];
        s.to[2 * i] = float(c[0] / c[2]);
        s.to[2 * i + 1] = float(c[1] / c[2]);
    }
    return s;
}

// A random pose and three points at depths [z0, z1] within a cone of the
// given half-extent in normalised coordinates.
Scene randomScene(std::mt19937& g, double extent, double z0, double z1, double tRange) {
    std::uniform_real_distribution<double> u(-1, 1), z(z0, z1);
    double R[9], t[3] = {u(g) * tRange, u(g) * tRange, u(g) * tRange}, cam[3][3];
    rotation(g, R, M_PI);
    for (auto& c : cam) {
        const double d = z(g);
        c[0] = u(g) * extent * d, c[1] = u(g) * extent * d, c[2] = d;
    }
    return sceneFromCamera(R, t, cam);
}

// Twice the area of the image triangle after the input scaling (image
// coordinates divided by the largest magnitude when that exceeds 1). Below
// about 3.5e−4 the estimator returns nothing (its squared test in Q24).
double scaledTwiceArea(const Scene& s) {
    double m = 1;
    for (float v : s.to) m = std::max(m, double(std::fabs(v)));
    const double ax = s.to[2] - s.to[0], ay = s.to[3] - s.to[1], bx = s.to[4] - s.to[0], by = s.to[5] - s.to[1];
    return std::fabs(ax * by - ay * bx) / (m * m);
}
constexpr double kSmallTriangle = 4e-4;

// The thinness of the image triangle on the sphere of rays: det(f0, f1, f2)
// over the square of the largest |fi × fj| (about twice the area over the
// square of the longest side). Below about 0.03 (image points nearly
// collinear) the quartic has two or three roots merging near cos θ = ±1,
// which the errors of 32-bit coefficients (some 1e−6 of the largest term)
// split by up to 1e−2.
double triangleAspect(const Scene& s) {
    double f[3][3];
    for (int i = 0; i < 3; ++i) {
        const double n = std::sqrt(double(s.to[2 * i]) * s.to[2 * i] + double(s.to[2 * i + 1]) * s.to[2 * i + 1] + 1);
        f[i][0] = s.to[2 * i] / n, f[i][1] = s.to[2 * i + 1] / n, f[i][2] = 1 / n;
    }
    auto cross = [&](int a, int b, double c[3]) {
        c[0] = f[a][1] * f[b][2] - f[a][2] * f[b][1], c[1] = f[a][2] * f[b][0] - f[a][0] * f[b][2],
        c[2] = f[a][0] * f[b][1] - f[a][1] * f[b][0];
    };
    double c01[3], c12[3], c02[3];
    cross(0, 1, c01), cross(1, 2, c12), cross(0, 2, c02);
    auto sq = [](const double c[3]) { return c[0] * c[0] + c[1] * c[1] + c[2] * c[2]; };
    const double det = std::fabs(c01[0] * f[2][0] + c01[1] * f[2][1] + c01[2] * f[2][2]);
    return det / std::max({sq(c01), sq(c12), sq(c02)});
}
constexpr double kThin = 0.03;
bool nearlyCollinear(const Scene& s) { return scaledTwiceArea(s) < kSmallTriangle || triangleAspect(s) < kThin; }

struct Poses {
    float p[48 + 16];
    uint32_t n = 12345;
    Poses() { std::fill(std::begin(p), std::end(p), -777.0f); }
    const float* pose(uint32_t k) const { return p + 8 + 12 * k; }
    bool guardsIntact() const {
        for (int i = 0; i < 8; ++i)
            if (p[i] != -777.0f || p[56 + i] != -777.0f) return false;
        return true;
    }
};

Poses estimate(const orvCorrespondences& c) {
    Poses out;
    orvGeom3PointPoseEstimatef32(&c, out.p + 8, &out.n);
    return out;
}

// Largest entry difference between a [R | t] record and (R, t).
double poseError(const float* p, const double R[9], const double t[3]) {
    double e = 0;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) e = std::max(e, std::fabs(p[4 * r + c] - R[3 * r + c]));
        e = std::max(e, std::fabs(p[4 * r + 3] - t[r]));
    }
    return e;
}

double bestError(const Poses& got, const double R[9], const double t[3]) {
    double best = 1e30;
    for (uint32_t k = 0; k < got.n; ++k) best = std::min(best, poseError(got.pose(k), R, t));
    return best;
}

// Every returned pose: a rotation, the first two points in front of the
// camera and on their rays, the third on its ray (in front or behind)
// within the 1% of angle that separates a solution from a root of the
// quartic's other branch.
void expectConsistent(const Scene& s, const Poses& got) {
    ASSERT_TRUE(got.guardsIntact());
    ASSERT_LE(got.n, 4u);
    for (uint32_t k = 0; k < got.n; ++k) {
        const float* p = got.pose(k);
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                double d = 0;
                for (int c = 0; c < 3; ++c) d += double(p[4 * a + c]) * p[4 * b + c];
                ASSERT_NEAR(d, a == b, 1e-5) << "pose " << k;
            }
        for (int i = 0; i < 3; ++i) {
            double c[3];
            for (int r = 0; r < 3; ++r)
                c[r] = p[4 * r] * s.X[i][0] + p[4 * r + 1] * s.X[i][1] + p[4 * r + 2] * s.X[i][2] + p[4 * r + 3];
            if (i < 2) {
                ASSERT_GT(c[2], 0) << "pose " << k << " point " << i;
            }
            const double f[3] = {s.to[2 * i], s.to[2 * i + 1], 1};
            const double x[3] = {c[1] * f[2] - c[2] * f[1], c[2] * f[0] - c[0] * f[2], c[0] * f[1] - c[1] * f[0]};
            const double sine =
                std::sqrt((x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) /
                          ((c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * (f[0] * f[0] + f[1] * f[1] + 1)));
            EXPECT_LT(sine, i < 2 ? 1e-3 : 1.05e-2) << "pose " << k << " point " << i;
        }
    }
}

// The largest reprojection error of the three points under a pose.
double reprojError(const Scene& s, const float* p) {
    double e = 0;
    for (int i = 0; i < 3; ++i) {
        double c[3];
        for (int r = 0; r < 3; ++r)
            c[r] = p[4 * r] * s.X[i][0] + p[4 * r + 1] * s.X[i][1] + p[4 * r + 2] * s.X[i][2] + p[4 * r + 3];
        e = std::max({e, std::fabs(c[0] / c[2] - s.to[2 * i]), std::fabs(c[1] / c[2] - s.to[2 * i + 1])});
    }
    return e;
}

// The same method in double precision on the f32 data.
struct RefSolutions {
    int n = 0;
    double R[4][9], t[4][3];
};
RefSolutions referenceSolve(const Scene& s) {
    using p3p::V3;
    V3<double> f[3], P[3];
    for (int i = 0; i < 3; ++i) {
        const double x = s.to[2 * i], y = s.to[2 * i + 1], n = std::sqrt(x * x + y * y + 1);
        f[i] = {x / n, y / n, 1 / n};
        P[i] = {s.from[3 * i], s.from[3 * i + 1], s.from[3 * i + 2]};
    }
    p3p::Solution<double> sol[4];
    RefSolutions out;
    out.n = p3p::solveKneip(f, P, sol);
    for (int k = 0; k < out.n; ++k) {
        std::memcpy(out.R[k], sol[k].R, sizeof out.R[k]);
        for (int r = 0; r < 3; ++r)
            out.t[k][r] =
                -(sol[k].R[3 * r] * sol[k].C.x + sol[k].R[3 * r + 1] * sol[k].C.y + sol[k].R[3 * r + 2] * sol[k].C.z);
    }
    return out;
}

// The best of the reference solutions against (R, t), translations divided
// by scale.
double refError(const RefSolutions& ref, const double R[9], const double t[3], double scale) {
    double best = 1e30;
    for (int k = 0; k < ref.n; ++k) {
        double e = 0;
        for (int q = 0; q < 9; ++q) e = std::max(e, std::fabs(ref.R[k][q] - R[q]));
        for (int q = 0; q < 3; ++q) e = std::max(e, std::fabs(ref.t[k][q] - t[q]) / scale);
        best = std::min(best, e);
    }
    return best;
}

// How far a solution moves (in the double-precision method) when the image
// points move by 1e−7: scenes that amplify input errors more than about 2000
// times (two roots of the quartic merging, or the back-substitution's
// denominator near 0) lie beyond 32-bit arithmetic.
bool illConditioned(const Scene& s, const double R[9], const double t[3], double scale) {
    Scene p = s;
    for (int i = 0; i < 6; ++i) p.to[i] = float(double(s.to[i]) + ((i * 7 + 3) % 5 - 2) * 0.5e-7);
    const RefSolutions ref = referenceSolve(p);
    return refError(ref, R, t, scale) > 2e-4;
}
bool illConditioned(const Scene& s, double scale) { return illConditioned(s, s.R, s.t, scale); }

TEST(P3PEstimate, EveryTruePoseOfRandomScenesIsFound) {
    // Scenes of several kinds: wide and narrow views, near and far points,
    // small and large worlds (the input scaling), any rotation.
    struct Kind {
        const char* what;
        double extent, z0, z1, tRange;
        int count;
    } kinds[] = {
        {"ordinary", 0.6, 1, 4, 1, 3000},
        {"wide view", 2.5, 0.5, 3, 1, 1000},
        {"narrow view", 0.15, 5, 10, 2, 1000},
        {"large world", 0.5, 100, 400, 300, 1000},
        {"small world", 0.5, 0.01, 0.05, 0.02, 1000},
        {"far camera", 0.1, 20, 25, 3, 1000},
    };
    std::mt19937 g(31);
    int solutions[5] = {};
    for (const Kind& kd : kinds) {
        int missed = 0, refMissed = 0, tried = 0, small = 0;
        for (int i = 0; i < kd.count; ++i) {
            // Every scene is drawn, so the sanitizer builds check the first
            // tenth of each kind's scenes of the full run.
            const Scene s = randomScene(g, kd.extent, kd.z0, kd.z1, kd.tRange);
            if (!kFull && i >= kd.count / 10) continue;
            const RefSolutions ref = referenceSolve(s);
            const double scale = std::max(1.0, kd.z1);
            // Scenes the double-precision method itself cannot resolve to
            // 1e−6 (two roots merging) are not held against the integer one.
            const double refBest = refError(ref, s.R, s.t, scale);
            const Poses got = estimate(s.corrs());
            expectConsistent(s, got);
            if (nearlyCollinear(s)) {
                ++small;
                continue;
            }
            if (refBest > 1e-5 || illConditioned(s, scale)) {
                ++refMissed;
                continue;
            }
            ++tried;
            solutions[got.n]++;
            // Translations compared relative to the depth of the scene.
            double best = 1e30, bestReproj = 1e30;
            for (uint32_t k = 0; k < got.n; ++k) {
                float rel[12];
                std::memcpy(rel, got.pose(k), sizeof rel);
                for (int r = 0; r < 3; ++r) rel[4 * r + 3] /= float(scale);
                const double t[3] = {s.t[0] / scale, s.t[1] / scale, s.t[2] / scale};
                const double e = poseError(rel, s.R, t);
                if (e < best) best = e, bestReproj = reprojError(s, got.pose(k));
            }
            EXPECT_LT(bestReproj, 1e-3 * (1 + kd.extent)) << kd.what << " scene " << i;
            if (best > 5e-3) {
                ++missed;
                ADD_FAILURE() << kd.what << " scene " << i << ": best " << best << " of " << got.n;
            }
        }
        EXPECT_EQ(missed, 0) << kd.what;
        EXPECT_LE(refMissed, tried / 50 + 1) << kd.what;
        EXPECT_LE(small, tried / 10 + 1) << kd.what;
    }
    // Scenes with two and with four solutions were among them.
    EXPECT_GT(solutions[2], 0);
    EXPECT_GT(solutions[4], 0);
}

TEST(P3PEstimate, SolutionSetsMatchTheDoublePrecisionMethod) {
    // Every well-separated solution of the double-precision method is
    // returned, and nothing else.
    std::mt19937 g(37);
    int four = 0, solutions = 0, lost = 0, extra = 0;
    for (int i = 0; i < (kFull ? 3000 : 300); ++i) {
        const Scene s = randomScene(g, 0.7, 1, 3, 1);
        const RefSolutions ref = referenceSolve(s);
        double minSep = 1e30;
        for (int a = 0; a < ref.n; ++a)
            for (int b = a + 1; b < ref.n; ++b) {
                double e = 0;
                for (int q = 0; q < 9; ++q) e = std::max(e, std::fabs(ref.R[a][q] - ref.R[b][q]));
                minSep = std::min(minSep, e);
            }
        if (minSep < 0.05 || nearlyCollinear(s)) continue;
        bool ill = false;
        for (int k = 0; k < ref.n; ++k) ill = ill || illConditioned(s, ref.R[k], ref.t[k], 1);
        if (ill) continue;
        const Poses got = estimate(s.corrs());
        expectConsistent(s, got);
        four += got.n == 4;
        // Where two roots of the quartic lie close, or the back-substitution
        // divides two small values, 32 bits may lose a solution: rarely.
        for (int k = 0; k < ref.n; ++k) {
            ++solutions;
            lost += bestError(got, ref.R[k], ref.t[k]) >= 5e-3;
        }
        extra += got.n > uint32_t(ref.n);
    }
    EXPECT_GT(four, 0);
    EXPECT_LE(lost, solutions / 500 + 1) << "of " << solutions;
    EXPECT_LE(extra, solutions / 500 + 1) << "of " << solutions;
}

TEST(P3PEstimate, IdentityPoseFixtures) {
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t0[3] = {0, 0, 0};
    {
        // Points one to three units in front of the camera.
        const double cam[3][3] = {{0.2, -0.1, 1.0}, {-0.5, 0.3, 2.0}, {0.4, 0.6, 3.0}};
        const Scene s = sceneFromCamera(I, t0, cam);
        const Poses got = estimate(s.corrs());
        EXPECT_LT(bestError(got, I, t0), 5e-3);
        expectConsistent(s, got);
        for (uint32_t k = 0; k < got.n; ++k) EXPECT_LT(reprojError(s, got.pose(k)), 2e-4) << k;
    }
    {
        // Image coordinates up to 2.5 (rays far off the axis).
        const double cam[3][3] = {{2.25, 0.9, 0.9}, {-1.1, 2.5, 1.0}, {0.6, -3.0, 1.2}};
        const Scene s = sceneFromCamera(I, t0, cam);
        const Poses got = estimate(s.corrs());
        EXPECT_LT(bestError(got, I, t0), 1e-3);
        expectConsistent(s, got);
    }
    {
        // Collinear image points have no pose; moved off the line, they do.
        double cam[3][3] = {{0.1, 0.1, 1}, {-0.3, -0.3, 2}, {0.4, 0.4, 1.5}};
        Scene s = sceneFromCamera(I, t0, cam);
        s.to[0] = 0.1f, s.to[1] = 0.1f, s.to[2] = -0.15f, s.to[3] = -0.15f, s.to[4] = 0.4f / 1.5f, s.to[5] = s.to[4];
        EXPECT_EQ(estimate(s.corrs()).n, 0u);
        cam[2][1] = 0.41;
        s = sceneFromCamera(I, t0, cam);
        const Poses got = estimate(s.corrs());
        EXPECT_LT(bestError(got, I, t0), 5e-3);
    }
}

TEST(P3PEstimate, WorldScaleMovesOnlyTranslations) {
    std::mt19937 g(41);
    for (int i = 0; i < 50; ++i) {
        Scene s = randomScene(g, 0.5, 2, 5, 1);
        const Poses a = estimate(s.corrs());
        for (float& v : s.from) v *= 10;
        const Poses b = estimate(s.corrs());
        ASSERT_EQ(a.n, b.n);
        for (uint32_t k = 0; k < a.n; ++k) {
            // Matched by rotation (the order may differ).
            double best = 1e30;
            for (uint32_t j = 0; j < b.n; ++j) {
                double e = 0;
                for (int r = 0; r < 3; ++r) {
                    for (int c = 0; c < 3; ++c)
                        e = std::max(e, std::fabs(double(a.pose(k)[4 * r + c]) - b.pose(j)[4 * r + c]));
                    e = std::max(e, std::fabs(10.0 * a.pose(k)[4 * r + 3] - b.pose(j)[4 * r + 3]) / 10);
                }
                best = std::min(best, e);
            }
            EXPECT_LT(best, 1e-4) << i;
        }
    }
}

TEST(P3PEstimate, FrontTestCoversOnlyTheFirstTwoPoints) {
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t0[3] = {0, 0, 0};
    // The third point behind the camera: its image point is the projection
    // through the centre all the same, and the true pose is returned.
    const double cam[3][3] = {{0.3, 0.1, 2.0}, {-0.4, 0.2, 1.5}, {0.5, 0.7, -2.0}};
    const Scene s = sceneFromCamera(I, t0, cam);
    const Poses got = estimate(s.corrs());
    EXPECT_LT(bestError(got, I, t0), 5e-3);
    // The same with the first point behind: never that pose, and every
    // returned pose keeps the first two points in front.
    const double cam2[3][3] = {{0.5, 0.7, -2.0}, {0.3, 0.1, 2.0}, {-0.4, 0.2, 1.5}};
    const Scene s2 = sceneFromCamera(I, t0, cam2);
    const Poses got2 = estimate(s2.corrs());
    EXPECT_GT(bestError(got2, I, t0), 0.1);
    expectConsistent(s2, got2);
}

TEST(P3PEstimate, NearDegenerateConfigurations) {
    std::mt19937 g(43);
    std::uniform_real_distribution<double> u(-1, 1);
    struct Case {
        const char* what;
        double cam[3][3];
    } cases[] = {
        // The third point 5% of the point spread off the line of the others.
        {"nearly collinear world", {{-0.5, 0.0, 2.0}, {0.5, 0.0, 2.0}, {0.0, 0.05, 2.3}}},
        // The first two rays 0.6° apart.
        {"close first rays", {{0.0, 0.0, 3.0}, {0.03, 0.0, 3.0}, {0.3, 0.9, 3.5}}},
        // A plane of points seen almost edge-on.
        {"grazing plane", {{-0.5, 0.0, 2.0}, {0.5, 0.02, 2.0}, {0.1, 0.3, 12.0}}},
        // A small triangle far away.
        {"distant triangle", {{0.0, 0.0, 40.0}, {1.0, 0.2, 40.5}, {0.3, 1.1, 39.8}}},
        // A plane of points steep to the view, through near and far.
        {"steep plane", {{-1.0, 0.05, 2.0}, {1.0, 0.15, 3.0}, {0.2, 0.5, 5.0}}},
    };
    for (const Case& c : cases) {
        int tested = 0;
        for (int i = 0; i < 20; ++i) {
            double R[9], t[3] = {u(g), u(g), u(g)};
            rotation(g, R, M_PI);
            // The camera-frame points, rotated alike so the world frame varies.
            const Scene s = sceneFromCamera(R, t, c.cam);
            const double scale = std::max(1.0, c.cam[2][2]);
            const RefSolutions ref = referenceSolve(s);
            const double refBest = refError(ref, s.R, s.t, scale);
            if (refBest > 1e-5 || illConditioned(s, scale)) continue;  // beyond 32 bits
            ++tested;
            const Poses got = estimate(s.corrs());
            double best = 1e30;
            for (uint32_t k = 0; k < got.n; ++k) {
                float rel[12];
                std::memcpy(rel, got.pose(k), sizeof rel);
                for (int r = 0; r < 3; ++r) rel[4 * r + 3] /= float(scale);
                const double ts[3] = {t[0] / scale, t[1] / scale, t[2] / scale};
                best = std::min(best, poseError(rel, R, ts));
            }
            EXPECT_LT(best, 5e-3) << c.what << " " << i;
        }
        EXPECT_GE(tested, 10) << c.what;
    }
}

TEST(P3PEstimate, DegenerateInputsGiveNoPose) {
    const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t0[3] = {0, 0, 0};
    const double cam[3][3] = {{0.2, -0.1, 1.0}, {-0.5, 0.3, 2.0}, {0.4, 0.6, 3.0}};
    const Scene base = sceneFromCamera(I, t0, cam);
    struct Case {
        const char* what;
        void (*edit)(Scene&);
    } cases[] = {
        {"identical first two image points", [](Scene& s) { s.to[2] = s.to[0], s.to[3] = s.to[1]; }},
        {"identical last two image points", [](Scene& s) { s.to[4] = s.to[2], s.to[5] = s.to[3]; }},
        {"coincident world points", [](Scene& s) { std::memcpy(s.from + 3, s.from, 3 * sizeof(float)); }},
        {"collinear world points",
         [](Scene& s) {
             for (int c = 0; c < 3; ++c) s.from[6 + c] = 2 * s.from[3 + c] - s.from[c];
         }},
        {"tiny image triangle",
         [](Scene& s) { s.to[2] = s.to[0] + 1e-4f, s.to[5] = s.to[1] + 1e-4f, s.to[4] = s.to[0]; }},
        {"NaN world coordinate", [](Scene& s) { s.from[4] = NAN; }},
        {"infinite image coordinate", [](Scene& s) { s.to[1] = INFINITY; }},
        {"huge world coordinate", [](Scene& s) { s.from[0] = 3e38f, s.from[1] = -3e38f; }},
    };
    for (const Case& c : cases) {
        Scene s = base;
        c.edit(s);
        const Poses got = estimate(s.corrs());
        EXPECT_EQ(got.n, 0u) << c.what;
        for (int i = 0; i < 64; ++i) ASSERT_EQ(got.p[i], -777.0f) << c.what;
    }
}

TEST(P3PEstimate, TranslationsBeyondSinglePrecisionAreDropped) {
    // A camera 4.2e38 from the world origin (each world coordinate below
    // 3.2e38) turned so that its translation lies along x: −4.2e38 does not
    // fit a float, and that pose is left out. A tenth of the scene keeps it.
    const double c = std::sqrt(0.5);
    const double R[9] = {c, c, 0, -c, c, 0, 0, 0, 1};
    for (double k : {1.0, 0.1}) {
        const double t[3] = {-k * 3e38 * std::sqrt(2.0), 0, 0};
        const double cam[3][3] = {{0.2 * k * 1e37, -0.1 * k * 1e37, k * 1e37},
                                  {-0.5 * k * 1e37, 0.3 * k * 1e37, 2 * k * 1e37},
                                  {0.4 * k * 1e37, 0.6 * k * 1e37, 3 * k * 1e37}};
        const Scene s = sceneFromCamera(R, t, cam);
        const Poses got = estimate(s.corrs());
        if (k == 1.0) {
            EXPECT_EQ(got.n, 0u);
            for (float v : got.p) ASSERT_EQ(v, -777.0f);
        } else {
            ASSERT_GT(got.n, 0u);
            for (uint32_t j = 0; j < got.n; ++j)
                for (int q = 0; q < 12; ++q) ASSERT_TRUE(std::isfinite(got.pose(j)[q]));
            float rel[12];
            double best = 1e30;
            for (uint32_t j = 0; j < got.n; ++j) {
                std::memcpy(rel, got.pose(j), sizeof rel);
                for (int r = 0; r < 3; ++r) rel[4 * r + 3] /= float(3e37);
                const double ts[3] = {t[0] / 3e37, 0, 0};
                best = std::min(best, poseError(rel, R, ts));
            }
            EXPECT_LT(best, 5e-3);
        }
    }
}

TEST(P3PEstimate, IndexListAndCountsAreNotRead) {
    std::mt19937 g(47);
    const Scene s = randomScene(g, 0.5, 1, 3, 1);
    const Poses a = estimate(s.corrs());
    ASSERT_GT(a.n, 0u);
    const uint16_t junk[1] = {999};
    const orvCorrespondences c = {s.from, s.to, 3, 2, 0, junk, 0};
    const Poses b = estimate(c);
    ASSERT_EQ(a.n, b.n);
    EXPECT_EQ(std::memcmp(a.p, b.p, sizeof a.p), 0);
    // Strides beyond the point size select the first three pairs.
    std::vector<float> from(3 * 7, 55.f), to(3 * 5, -3.f);
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&from[7 * i], s.from + 3 * i, 3 * sizeof(float));
        std::memcpy(&to[5 * i], s.to + 2 * i, 2 * sizeof(float));
    }
    const orvCorrespondences d = {from.data(), to.data(), 7, 5, 3, junk, 3};
    const Poses e = estimate(d);
    ASSERT_EQ(a.n, e.n);
    EXPECT_EQ(std::memcmp(a.p, e.p, sizeof a.p), 0);
}

TEST(P3PEstimate, BadArgumentsWriteNothing) {
    std::mt19937 g(53);
    const Scene s = randomScene(g, 0.5, 1, 3, 1);
    const uint16_t idx[3] = {0, 1, 2};
    const orvCorrespondences good = {s.from, s.to, 3, 2, 3, idx, 3};
    orvCorrespondences noFrom = good, noTo = good, noIdx = good;
    noFrom.from = nullptr, noTo.to = nullptr, noIdx.indices = nullptr;
    struct Case {
        const orvCorrespondences* c;
        bool poses, count;
    } cases[] = {{nullptr, true, true}, {&noFrom, true, true}, {&noTo, true, true},
                 {&good, true, false},  {&good, false, true},  {&noIdx, true, true}};
    for (const Case& c : cases) {
        Poses out;
        orvt::LogCapture log;
        orvGeom3PointPoseEstimatef32(c.c, c.poses ? out.p + 8 : nullptr, c.count ? &out.n : nullptr);
        EXPECT_EQ(out.n, 12345u);
        for (float v : out.p) ASSERT_EQ(v, -777.0f);
        EXPECT_TRUE(log.has("orvGeom3PointPoseEstimatef32")) << log.dump();
        EXPECT_TRUE(log.has("Assert failure encountered at line no.", 2)) << log.dump();
    }
    // A good call logs nothing.
    orvt::LogCapture log;
    const Poses out = estimate(good);
    EXPECT_GT(out.n, 0u);
    EXPECT_TRUE(log.records().empty()) << log.dump();
}

#if ORVIK_HAVE_OPENCV
TEST(P3PEstimate, AgreesWithOpenCV) {
    // OpenCV's three-point solver (another method, the same set): each of its
    // solutions that keeps all three points in front is among ours.
    std::mt19937 g(59);
    int compared = 0, lost = 0;
    for (int i = 0; i < (kFull ? 500 : 50); ++i) {
        const Scene s = randomScene(g, 0.6, 1, 4, 1);
        std::vector<cv::Point3f> obj;
        std::vector<cv::Point2f> img;
        for (int k = 0; k < 3; ++k) {
            obj.emplace_back(s.from[3 * k], s.from[3 * k + 1], s.from[3 * k + 2]);
            img.emplace_back(s.to[2 * k], s.to[2 * k + 1]);
        }
        if (nearlyCollinear(s)) continue;
        std::vector<cv::Mat> rv, tv;
        const int n = cv::solveP3P(obj, img, cv::Mat::eye(3, 3, CV_64F), cv::Mat(), rv, tv, cv::SOLVEPNP_P3P);
        const Poses got = estimate(s.corrs());
        for (int k = 0; k < n; ++k) {
            cv::Mat R;
            cv::Rodrigues(rv[k], R);
            double Rd[9], td[3];
            for (int q = 0; q < 9; ++q) Rd[q] = R.at<double>(q / 3, q % 3);
            for (int q = 0; q < 3; ++q) td[q] = tv[k].at<double>(q);
            bool front = true;
            for (int p = 0; p < 3; ++p)
                front = front && Rd[6] * s.X[p][0] + Rd[7] * s.X[p][1] + Rd[8] * s.X[p][2] + td[2] > 0;
            // OpenCV's own answers near a double root are rough.
            double reproj = 0;
            for (int p = 0; p < 3; ++p) {
                double c[3];
                for (int r = 0; r < 3; ++r)
                    c[r] = Rd[3 * r] * s.X[p][0] + Rd[3 * r + 1] * s.X[p][1] + Rd[3 * r + 2] * s.X[p][2] + td[r];
                reproj =
                    std::max({reproj, std::fabs(c[0] / c[2] - s.to[2 * p]), std::fabs(c[1] / c[2] - s.to[2 * p + 1])});
            }
            if (!front || reproj > 1e-6) continue;
            ++compared;
            lost += bestError(got, Rd, td) >= 5e-3;
        }
    }
    EXPECT_GT(compared, kFull ? 400 : 40);
    EXPECT_LE(lost, compared / 200 + 1) << "of " << compared;
}
#endif

}  // namespace
