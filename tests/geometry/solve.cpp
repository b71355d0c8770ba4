// Dense solvers: the documented cases (identity, N = 1, refusals, pivots,
// ties, triangles never read, zero LDL pivots, the dot products' order), random systems against a double-precision
// reference within a bound from their condition, OpenCV's solve as a second
// opinion, and guard slots around every output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

#include "geom_support.h"
#include "orvik.h"
#include "orvt.h"

namespace {

using geomt::Guarded;
using orvt::Rng;

TEST(Cholesky, IdentityAndSingleElement) {
    float A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b[3] = {1, 2, 3}, diag[3], x[3];
    ASSERT_EQ(orvSolveCholeskyf32(A, b, diag, 3, x), 1);
    EXPECT_EQ(x[0], 1.f);
    EXPECT_EQ(x[1], 2.f);
    EXPECT_EQ(x[2], 3.f);
    float a1 = 4, b1 = 8, d1, x1;
    ASSERT_EQ(orvSolveCholeskyf32(&a1, &b1, &d1, 1, &x1), 1);
    EXPECT_EQ(x1, 2.f);
    EXPECT_EQ(d1, 0.5f);
    EXPECT_EQ(a1, 4.f);  // the diagonal keeps the pivot
}

// Refusals write nothing to x: non-positive diagonal, a spread of square
// roots above 1e4 (a well-posed diag(1, 1e9)), a non-positive pivot, bad
// arguments (logged).
TEST(Cholesky, RefusalsWriteNothing) {
    struct Case {
        std::vector<float> A;
        bool logged;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 1}, false},  {{1, 0, 0, -2}, false}, {{1, 0, 0, 1e9f}, false},
        {{1, 2, 2, 1}, false},  // indefinite: the second pivot is -3
    };
    for (const Case& c : cases) {
        std::vector<float> A = c.A;
        float b[2] = {1, 1}, diag[2];
        Guarded<float> x(2);
        EXPECT_EQ(orvSolveCholeskyf32(A.data(), b, diag, 2, x.data()), 0);
        EXPECT_TRUE(x.untouched());
    }
    float A[4] = {1, 0, 0, 1}, b[2] = {1, 1}, diag[2];
    Guarded<float> x(2);
    orvt::LogCapture log;
    EXPECT_EQ(orvSolveCholeskyf32(A, b, diag, 0, x.data()), 0);
    EXPECT_EQ(orvSolveCholeskyf32(nullptr, b, diag, 2, x.data()), 0);
    EXPECT_EQ(orvSolveCholeskyf32(A, nullptr, diag, 2, x.data()), 0);
    EXPECT_EQ(orvSolveCholeskyf32(A, b, nullptr, 2, x.data()), 0);
    EXPECT_EQ(orvSolveCholeskyf32(A, b, diag, 2, nullptr), 0);
    EXPECT_EQ(log.count("in: orvSolveCholeskyf32", 2), 5u);
    EXPECT_TRUE(x.untouched());
}

// The 2x2 case by hand, every rounding as documented.
TEST(Cholesky, TwoByTwoByHand) {
    const float a = 4.1f, c = 1.3f, d = 3.7f, b0 = 0.9f, b1 = -2.3f;
    float A[4] = {a, c, 123.f, d}, b[2] = {b0, b1}, diag[2], x[2];
    ASSERT_EQ(orvSolveCholeskyf32(A, b, diag, 2, x), 1);
    const float r0 = 1.f / std::sqrt(a), u01 = c * r0, p1 = std::fma(-u01, u01, d), r1 = 1.f / std::sqrt(p1);
    const float y0 = b0 * r0, y1 = std::fma(-u01, y0, b1) * r1;
    const float x1 = y1 * r1, x0 = std::fma(-u01, x1, y0) * r0;
    EXPECT_EQ(x[0], x0);
    EXPECT_EQ(x[1], x1);
    EXPECT_EQ(diag[0], r0);
    EXPECT_EQ(diag[1], r1);
    EXPECT_EQ(A[1], u01);
    EXPECT_EQ(A[3], p1);
    EXPECT_EQ(A[2], 123.f);  // below the diagonal: never written
}

// Random SPD systems against the double reference; the lower triangle full
// of garbage changes nothing.
TEST(Cholesky, RandomSystemsMatchDouble) {
    Rng rng(61);
    for (int it = 0; it < 300; ++it) {
        const uint32_t n = uint32_t(rng.range(1, 12));
        std::vector<float> B(n * n);
        for (float& v : B) v = rng.f32(-1, 1);
        std::vector<float> A(n * n);
        std::vector<double> Ad(n * n), bd(n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) {
                double s = i == j ? double(n) : 0.0;
                for (uint32_t k = 0; k < n; ++k) s += double(B[i * n + k]) * B[j * n + k];
                A[i * n + j] = float(s);
            }
        std::vector<float> b(n);
        for (uint32_t i = 0; i < n; ++i) bd[i] = b[i] = rng.f32(-10, 10);
        for (uint32_t i = 0; i < n * n; ++i) Ad[i] = A[i];
        const auto ref = geomt::solveDouble(Ad, bd, n);
        std::vector<float> A2 = A;
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j) A2[i * n + j] = rng.f32(-1e6f, 1e6f);
        Guarded<float> x(n), x2(n), diag(n);
        std::vector<float> b2 = b;
        ASSERT_EQ(orvSolveCholeskyf32(A.data(), b.data(), diag.data(), n, x.data()), 1);
        ASSERT_EQ(orvSolveCholeskyf32(A2.data(), b2.data(), diag.data(), n, x2.data()), 1);
        ASSERT_TRUE(x.intact() && x2.intact() && diag.intact());
        EXPECT_EQ(b, b2);
        // The matrix's eigenvalues lie in [n, n + n^2]: condition <= n + 1.
        const double tol = 64 * (n + 1.0) * 1.2e-7 * (geomt::maxAbs(ref) + 1);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(x[i], ref[i], tol) << "n=" << n << " i=" << i;
            EXPECT_EQ(std::memcmp(&x[i], &x2[i], 4), 0);
        }
    }
}

TEST(LU, IdentitySingleAndPivots) {
    float A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b[3] = {1, 2, 3}, x[3];
    uint8_t piv[3];
    ASSERT_EQ(orvSolveLUf32(A, b, 3, piv, x), 0);
    EXPECT_EQ(x[0], 1.f);
    EXPECT_EQ(x[1], 2.f);
    EXPECT_EQ(x[2], 3.f);
    EXPECT_EQ(piv[0], 0);
    EXPECT_EQ(piv[1], 1);
    EXPECT_EQ(piv[2], 2);
    EXPECT_EQ(b[0], 1.f);
    EXPECT_EQ(b[2], 3.f);

    float a1 = 3, b1 = 7, x1;
    ASSERT_EQ(orvSolveLUf32(&a1, &b1, 1, piv, &x1), 0);
    EXPECT_EQ(x1, 7.f / 3.f);
    EXPECT_EQ(piv[0], 0);

    float S[4] = {0, 1, 1, 0}, bs[2] = {5, 6}, xs[2];
    ASSERT_EQ(orvSolveLUf32(S, bs, 2, piv, xs), 0);
    EXPECT_EQ(piv[0], 1);
    EXPECT_EQ(piv[1], 1);
    EXPECT_EQ(xs[0], 6.f);
    EXPECT_EQ(xs[1], 5.f);
    EXPECT_EQ(bs[0], 5.f);  // b back in the caller's order
    EXPECT_EQ(bs[1], 6.f);

    // Equal magnitudes in column 0: the upper row stays.
    float T[4] = {-2, 1, 2, 3}, bt[2] = {1, 1}, xt[2];
    ASSERT_EQ(orvSolveLUf32(T, bt, 2, piv, xt), 0);
    EXPECT_EQ(piv[0], 0);
}

TEST(LU, SingularAndOversizeWriteNothing) {
    float Z[4] = {1, 0, 2, 0}, b[2] = {1, 1};
    uint8_t piv[2];
    Guarded<float> x(2);
    EXPECT_EQ(orvSolveLUf32(Z, b, 2, piv, x.data()), 1);
    EXPECT_TRUE(x.untouched());
    float one = 1, bz = 1;
    EXPECT_EQ(orvSolveLUf32(&one, &bz, 0, piv, x.data()), 0);
    EXPECT_EQ(orvSolveLUf32(&one, &bz, -3, piv, x.data()), 0);
    EXPECT_TRUE(x.untouched());

    const int32_t n = 257;
    std::vector<float> A(size_t(n) * n, 0.f), bb(n, 1.f);
    for (int32_t i = 0; i < n; ++i) A[size_t(i) * n + i] = 1.f;
    Guarded<float> xb(n);
    Guarded<uint8_t> pb(n, 0xEE);
    orvt::LogCapture log;
    EXPECT_EQ(orvSolveLUf32(A.data(), bb.data(), n, pb.data(), xb.data()), 1);
    EXPECT_TRUE(log.has("in: orvSolveLUf32", 2));
    EXPECT_TRUE(xb.untouched() && pb.untouched());
    // 256 is the largest size the pivot entries hold.
    std::vector<float> I(256 * 256, 0.f);
    for (int32_t i = 0; i < 256; ++i) I[size_t(i) * 256 + i] = 1.f;
    Guarded<float> x256(256);
    EXPECT_EQ(orvSolveLUf32(I.data(), bb.data(), 256, pb.data(), x256.data()), 0);
    EXPECT_TRUE(x256.intact());
}

// Random general systems, condition estimated from the double reference's
// sensitivity; OpenCV's LU as a second opinion.
TEST(LU, RandomSystemsMatchDouble) {
    Rng rng(62);
    for (int it = 0; it < 300; ++it) {
        const int32_t n = int32_t(rng.range(1, 16));
        std::vector<float> A(size_t(n) * n), b(n);
        for (int32_t i = 0; i < n; ++i)
            for (int32_t j = 0; j < n; ++j) A[size_t(i) * n + j] = rng.f32(-1, 1) + (i == j ? 2.f * n : 0.f);
        for (float& v : b) v = rng.f32(-5, 5);
        const std::vector<double> ref =
            geomt::solveDouble(std::vector<double>(A.begin(), A.end()), std::vector<double>(b.begin(), b.end()), n);
        std::vector<float> Ac = A, bc = b;
        Guarded<float> x(n);
        Guarded<uint8_t> piv(n, 0xEE);
        ASSERT_EQ(orvSolveLUf32(Ac.data(), bc.data(), n, piv.data(), x.data()), 0);
        ASSERT_TRUE(x.intact() && piv.intact());
        EXPECT_EQ(bc, b);
        // Diagonally dominant by a factor 2: condition below 3.
        const double tol = 64 * 3 * 1.2e-7 * n * (geomt::maxAbs(ref) + 1);
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], ref[i], tol) << "n=" << n;
#if ORVIK_HAVE_OPENCV
        cv::Mat cx;
        ASSERT_TRUE(cv::solve(cv::Mat(n, n, CV_32F, A.data()), cv::Mat(n, 1, CV_32F, b.data()), cx, cv::DECOMP_LU));
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], cx.at<float>(i), tol);
#endif
    }
}


TEST(LDL, IdentitySingleAndEmpty) {
    float A[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, b[3] = {1, 2, 3}, diag[3], x[3];
    ASSERT_EQ(orvSolveLDLf32(A, b, diag, 3, x), 1);
    EXPECT_EQ(x[0], 1.f);
    EXPECT_EQ(x[1], 2.f);
    EXPECT_EQ(x[2], 3.f);
    EXPECT_EQ(b[2], 3.f);

    float a1 = 3, b1 = 7, d1, x1;
    ASSERT_EQ(orvSolveLDLf32(&a1, &b1, &d1, 1, &x1), 1);
    EXPECT_EQ(x1, 7.f / 3.f);
    EXPECT_EQ(d1, 7.f / 3.f);  // D^-1 L^-1 b
    EXPECT_EQ(a1, 3.f);

    // N = 0 solves nothing and reads and writes nothing.
    Guarded<float> xe(2), de(2);
    EXPECT_EQ(orvSolveLDLf32(nullptr, nullptr, de.data(), 0, xe.data()), 1);
    EXPECT_TRUE(xe.untouched() && de.untouched());
}

// The indefinite 2x2 [[1, 2], [2, 1]] by hand (pivots 1 and -3), with
// garbage above the diagonal that is neither read nor written; one trace of
// the entry and one of the dot product per use.
TEST(LDL, IndefiniteTwoByTwoByHand) {
    const float b0 = 0.7f, b1 = -1.9f;
    float A[4] = {1, 1e30f, 2, 1}, b[2] = {b0, b1}, diag[2], x[2];
    orvt::LogCapture log;
    ASSERT_EQ(orvSolveLDLf32(A, b, diag, 2, x), 1);
    EXPECT_EQ(log.count("orvSolveLDLf32:A=", 1), 1u) << log.dump();
    EXPECT_EQ(log.count("orvDotProductf32:", 1), 3u);
    EXPECT_EQ(A[0], 1.f);
    EXPECT_EQ(A[1], 1e30f);
    EXPECT_EQ(A[2], 2.f);
    EXPECT_EQ(A[3], -3.f);
    const float z0 = b0, z1 = std::fma(-2.f, b0, b1) / -3.f;
    EXPECT_EQ(diag[0], z0);
    EXPECT_EQ(diag[1], z1);
    EXPECT_EQ(x[1], z1);
    EXPECT_EQ(x[0], std::fma(-2.f, z1, z0));
    EXPECT_EQ(b[0], b0);
    EXPECT_EQ(b[1], b1);
}

// 3x3 by hand: the only two-term dot product (row 2 of A with diag) takes
// the paired order when both are 8-byte aligned and one fused chain
// otherwise; A is placed both ways.
TEST(LDL, ThreeByThreeFollowsTheDotProductsOrder) {
    Rng rng(63);
    int orderMattered = 0;
    for (int it = 0; it < 200; ++it) {
        float a[6];  // a00 a10 a11 a20 a21 a22
        for (float& v : a) v = rng.f32(-1, 1);
        a[0] += rng.f32(0, 1) < 0.5f ? 4.f : -4.f;
        a[2] += 4.f;
        a[5] += -4.f;
        float bb[3];
        for (float& v : bb) v = rng.f32(-3, 3);

        const float d0 = a[0], r0 = 1.f / d0, l10 = a[1] * r0, l20 = a[3] * r0;
        const float t0 = l10 * d0, d1 = a[2] - l10 * t0, r1 = 1.f / d1;
        const float l21 = (a[4] - l20 * t0) * r1;
        const float u0 = l20 * d0, u1 = l21 * d1;
        const float paired = a[5] - (l20 * u0 + l21 * u1);
        const float chained = a[5] - std::fma(l21, u1, l20 * u0);
        orderMattered += paired != chained;
        for (int off : {0, 1}) {
            const float d2 = off ? chained : paired;
            const float y0 = bb[0], y1 = std::fma(-l10, y0, bb[1]);
            const float y2 = std::fma(-l21, y1, std::fma(-l20, y0, bb[2]));
            const float z0 = y0 / d0, z1 = y1 / d1, z2 = y2 / d2;
            const float x2 = z2, x1 = std::fma(-l21, x2, z1), x0 = std::fma(-l20, x2, std::fma(-l10, x1, z0));

            alignas(16) float buf[10];
            float* A = buf + off;
            const float full[9] = {a[0], 9.f, 9.f, a[1], a[2], 9.f, a[3], a[4], a[5]};
            std::memcpy(A, full, sizeof full);
            alignas(16) float diag[3];
            float x[3];
            ASSERT_EQ(orvSolveLDLf32(A, bb, diag, 3, x), 1);
            const float wantA[9] = {d0, 9.f, 9.f, l10, d1, 9.f, l20, l21, d2};
            const float wantDiag[3] = {z0, z1, z2}, wantX[3] = {x0, x1, x2};
            EXPECT_EQ(std::memcmp(A, wantA, sizeof wantA), 0) << it << " off " << off;
            EXPECT_EQ(std::memcmp(diag, wantDiag, sizeof wantDiag), 0) << it << " off " << off;
            EXPECT_EQ(std::memcmp(x, wantX, sizeof wantX), 0) << it << " off " << off;
        }
    }
    EXPECT_GT(orderMattered, 0);  // the two orders were told apart
}

// A pivot exactly zero at step 0, 1 or 2 returns 0 and leaves x untouched;
// the upper triangle stays as it was.
TEST(LDL, ZeroPivotWritesNothing) {
    const std::vector<std::vector<float>> cases = {
        {0, 7, 1, 0},                    // [[0, 1], [1, 0]]: d = 0 at once
        {1, 7, 1, 1},                    // [[1, 1], [1, 1]]: d = 0 at step 1
        {1, 7, 7, 1, 2, 7, 1, 1, 1},     // d = 1, 1, 0
        {2, 7, 7, -4, 8, 7, 1, -2, 5},   // d = 2, 0 at step 1
    };
    for (const auto& c : cases) {
        const uint32_t n = c.size() == 4 ? 2 : 3;
        std::vector<float> A = c, b(n, 1.f);
        Guarded<float> x(n), diag(n);
        EXPECT_EQ(orvSolveLDLf32(A.data(), b.data(), diag.data(), n, x.data()), 0);
        EXPECT_TRUE(x.untouched());
        EXPECT_TRUE(diag.intact());
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) EXPECT_EQ(A[i * n + j], 7.f);
    }
}

// Random symmetric indefinite systems (diagonals of either sign dominating
// their rows) against the double reference and OpenCV; garbage above the
// diagonal changes no bit; A at both alignments.
TEST(LDL, RandomSystemsMatchDouble) {
    Rng rng(64);
    for (int it = 0; it < 300; ++it) {
        const uint32_t n = uint32_t(rng.range(1, 16));
        const size_t off = size_t(rng.range(0, 1));
        std::vector<float> S(n * n);
        for (uint32_t i = 0; i < n; ++i) {
            for (uint32_t j = 0; j < i; ++j) S[i * n + j] = S[j * n + i] = rng.f32(-1, 1);
            S[i * n + i] = (rng.range(0, 1) ? 1.f : -1.f) * (float(n) + 1.f + rng.f32(0, 1));
        }
        std::vector<float> b(n);
        for (float& v : b) v = rng.f32(-5, 5);
        const std::vector<double> ref =
            geomt::solveDouble(std::vector<double>(S.begin(), S.end()), std::vector<double>(b.begin(), b.end()), n);
        std::vector<float> buf(n * n + 1), buf2(n * n + 1);
        float *A = buf.data() + off, *A2 = buf2.data() + off;
        std::copy(S.begin(), S.end(), A);
        std::copy(S.begin(), S.end(), A2);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) A2[i * n + j] = rng.f32(-1e6f, 1e6f);
        const std::vector<float> upper(A2, A2 + n * n);
        std::vector<float> bc = b;
        Guarded<float> x(n), x2(n), diag(n), diag2(n);
        ASSERT_EQ(orvSolveLDLf32(A, bc.data(), diag.data(), n, x.data()), 1);
        ASSERT_EQ(orvSolveLDLf32(A2, bc.data(), diag2.data(), n, x2.data()), 1);
        ASSERT_TRUE(x.intact() && x2.intact() && diag.intact() && diag2.intact());
        EXPECT_EQ(bc, b);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j)
                if (j > i)
                    EXPECT_EQ(A2[i * n + j], upper[i * n + j]);
                else
                    EXPECT_EQ(std::memcmp(&A[i * n + j], &A2[i * n + j], 4), 0);
        // Gershgorin: every |eigenvalue| lies in [2, 2n + 1], condition <= n + 1;
        // diagonal dominance survives the elimination, so no pivoting is needed.
        const double tol = 64 * (n + 1.0) * 1.2e-7 * (geomt::maxAbs(ref) + 1);
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(x[i], ref[i], tol) << "n=" << n << " i=" << i;
            EXPECT_EQ(std::memcmp(&x[i], &x2[i], 4), 0);
        }
#if ORVIK_HAVE_OPENCV
        cv::Mat cx;
        ASSERT_TRUE(cv::solve(cv::Mat(n, n, CV_32F, S.data()), cv::Mat(n, 1, CV_32F, b.data()), cx, cv::DECOMP_EIG));
        for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], cx.at<float>(i), tol) << "n=" << n;
#endif
    }
}
}  // namespace

namespace {

// The solvers' arithmetic is compiled per CPU target: the same bits on each.
TEST(Solvers, EveryTargetSameBits) {
    orvt::Rng rng(67);
    std::vector<std::vector<float>> mats, rhs;
    for (int it = 0; it < 30; ++it) {
        const uint32_t n = uint32_t(rng.range(1, 10));
        std::vector<float> A(n * n), b(n);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) A[i * n + j] = rng.f32(-1, 1) + (i == j ? float(n) : 0.f);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < i; ++j) A[j * n + i] = A[i * n + j];  // symmetric
        for (float& v : b) v = rng.f32(-3, 3);
        mats.push_back(A);
        rhs.push_back(b);
    }
    std::vector<std::vector<float>> first;
    orvt::forEachTarget([&](const char* target) {
        for (size_t c = 0; c < mats.size(); ++c) {
            const uint32_t n = uint32_t(rhs[c].size());
            std::vector<float> A = mats[c], A2 = mats[c], b = rhs[c], diag(n), x(n), y(n);
            std::vector<uint8_t> piv(n);
            orvSolveCholeskyf32(A.data(), b.data(), diag.data(), n, x.data());
            orvSolveLUf32(A2.data(), b.data(), int32_t(n), piv.data(), y.data());
            std::vector<float> all = x;
            all.insert(all.end(), y.begin(), y.end());
            all.insert(all.end(), A.begin(), A.end());
            all.insert(all.end(), A2.begin(), A2.end());
            // LDL with A at both alignments (the two dot product orders).
            for (size_t off : {0, 1}) {
                std::vector<float> buf(n * n + 1), z(n);
                std::copy(mats[c].begin(), mats[c].end(), buf.begin() + off);
                orvSolveLDLf32(buf.data() + off, b.data(), diag.data(), n, z.data());
                all.insert(all.end(), z.begin(), z.end());
                all.insert(all.end(), buf.begin(), buf.end());
                all.insert(all.end(), diag.begin(), diag.end());
            }
            if (first.size() <= c)
                first.push_back(all);
            else
                EXPECT_EQ(std::memcmp(first[c].data(), all.data(), 4 * all.size()), 0) << target << " " << c;
        }
    });
}

}  // namespace
