// Decomposition and least squares: the documented cases (diagonal input,
// zero matrix, column completion, wide and tall, full form), random matrices
// against a double-precision reference and OpenCV within bounds from the
// singular values, the kernels' operation orders, the pseudo-inverse solver
// against the double normal equations, its refusals and guard slots.
#include <algorithm>
#include <cmath>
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

// Float machine epsilon, 2^-23, the unit of the error bounds below.
constexpr double kEps = 1.1920929e-7;

// Singular values in double precision (one-sided Jacobi run to convergence),
// decreasing.
std::vector<double> singularValuesDouble(const std::vector<float>& A, uint32_t m, uint32_t n) {
    // A wide matrix is handled as its transpose, which has the same singular values, so there are
    // never more columns (k) than rows (M).
    const bool wide = n > m;
    const uint32_t M = wide ? n : m, k = wide ? m : n;
    std::vector<double> a(size_t(M) * k);
    // The copy is stored by column: column j fills a[j * M] to a[j * M + M - 1]. For a 2x3 input M
    // is 3 and k is 2, and each input row becomes one column.
    for (uint32_t r = 0; r < m; ++r)
        for (uint32_t c = 0; c < n; ++c) (wide ? a[size_t(r) * M + c] : a[size_t(c) * M + r]) = A[size_t(r) * n + c];
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (uint32_t j = 0; j < k; ++j)
            for (uint32_t l = j + 1; l < k; ++l) {
                // Squared lengths of columns j and l, and their dot product, which the rotation
                // below brings to zero.
                double al = 0, be = 0, ga = 0;
                for (uint32_t i = 0; i < M; ++i) {
                    al += a[j * M + i] * a[j * M + i];
                    be += a[l * M + i] * a[l * M + i];
                    ga += a[j * M + i] * a[l * M + i];
                }
                // Already orthogonal, or one column is zero. Going on would divide by zero in zeta
                // and, for a zero column, in the cosine.
                if (ga == 0) continue;
                // The largest cosine met in this sweep. Dividing by the lengths makes the stopping
                // test independent of the matrix's scale.
                off = std::max(off, std::fabs(ga) / std::sqrt(al * be));
                const double zeta = (be - al) / (2 * ga);
                // The smaller root of t^2 + 2 * zeta * t - 1 = 0, which keeps the angle within 45
                // degrees. For columns (1, 0) and (1, 1): al = 1, be = 2, ga = 1, zeta = 0.5, t =
                // 0.618, c = 0.851, s = 0.526, and the new dot product is -0.447 + 0.447 = 0.
                const double t = (zeta >= 0 ? 1 : -1) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
                const double c = 1 / std::sqrt(1 + t * t), s = c * t;
                for (uint32_t i = 0; i < M; ++i) {
                    // Both old values are read before either is overwritten, since each new one
                    // needs both.
                    const double x = a[j * M + i], y = a[l * M + i];
                    a[j * M + i] = c * x - s * y;
                    a[l * M + i] = s * x + c * y;
                }
            }
        if (off < 1e-15) break;
    }
    std::vector<double> w(k);
    // Once the columns are orthogonal, their lengths are the singular values.
    for (uint32_t j = 0; j < k; ++j) {
        double s = 0;
        for (uint32_t i = 0; i < M; ++i) s += a[j * M + i] * a[j * M + i];
        w[j] = std::sqrt(s);
    }
    std::sort(w.begin(), w.end(), std::greater<>());
    return w;
}

// U is stored by rows and its columns are the left vectors. V holds the right vectors as rows, so
// it is already transposed: A[r][c] is the sum over j of U[r][j] * w[j] * V[j][c].
struct Svd {
    std::vector<float> w, U, V;
};

// Runs SVD_decompose with exactly sized, guarded buffers and checks on every call that it returns
// 0, leaves the input alone and stays inside its buffers. The tests below therefore look only at
// the values.
Svd decompose(const std::vector<float>& A, uint32_t m, uint32_t n, int flag) {
    const uint32_t k = std::min(m, n), M = std::max(m, n);
    // Columns of U and rows of V. For a 5x3 matrix the thin form gives U 5x3 and V 3x3, and the
    // full form U 5x5 and V 3x3.
    const uint32_t uc = flag ? m : k, vr = flag ? n : k;
    // The first scratch block depends on the form: M * M values for the full one, as many as the
    // input for the thin one.
    Guarded<float> w(k), U(size_t(m) * uc), V(size_t(vr) * n), s1(flag ? size_t(M) * M : size_t(m) * n),
        s2(size_t(k) * k);
    std::vector<float> Ac = A;
    EXPECT_EQ(SVD_decompose(Ac.data(), m, n, w.data(), U.data(), V.data(), s1.data(), s2.data(), flag), 0);
    EXPECT_EQ(Ac, A);
    EXPECT_TRUE(w.intact() && U.intact() && V.intact() && s1.intact() && s2.intact()) << m << "x" << n;
    Svd r;
    r.w.assign(w.data(), w.data() + k);
    r.U.assign(U.data(), U.data() + size_t(m) * uc);
    r.V.assign(V.data(), V.data() + size_t(vr) * n);
    return r;
}

// Largest deviation of the rows (or columns) of a matrix from an orthonormal
// set; `skip` leaves out vectors (those of tiny non-zero singular values:
// the normalised rounding residue of a column, orthogonal only as far as the
// sweeps got).
double orthoError(const std::vector<float>& X, uint32_t rows, uint32_t cols, bool byColumns,
                  const std::vector<bool>& skip = {}) {
    // A vector is a column or a row depending on byColumns; the lambda hides the difference, so
    // the loops below serve both.
    const uint32_t count = byColumns ? cols : rows, len = byColumns ? rows : cols;
    auto at = [&](uint32_t v, uint32_t i) { return double(byColumns ? X[size_t(i) * cols + v] : X[size_t(v) * cols + i]); };
    double e = 0;
    // Starting b at a takes each pair once and includes a vector with itself, whose dot product
    // must be 1.
    for (uint32_t a = 0; a < count; ++a)
        for (uint32_t b = a; b < count; ++b) {
            // skip may be shorter than the number of vectors. Those past its end are still
            // checked, which matters for the extra vectors of the full form.
            if ((a < skip.size() && skip[a]) || (b < skip.size() && skip[b])) continue;
            double d = 0;
            for (uint32_t i = 0; i < len; ++i) d += at(a, i) * at(b, i);
            e = std::max(e, std::fabs(d - (a == b ? 1.0 : 0.0)));
        }
    return e;
}

TEST(SVD, DiagonalInputIsSortedWithoutRotation) {
    // The larger value stands second, so sorting swaps the two vectors and both factors become the
    // same permutation. Without a rotation nothing is rounded, so the comparison is exact.
    const std::vector<float> A = {1, 0, 0, 3};
    const Svd s = decompose(A, 2, 2, 0);
    EXPECT_EQ(s.w, (std::vector<float>{3, 1}));
    EXPECT_EQ(s.U, (std::vector<float>{0, 1, 1, 0}));
    EXPECT_EQ(s.V, (std::vector<float>{0, 1, 1, 0}));
}

// A zero matrix: w = 0, V the identity, U completed: the first column
// (-1, 1, ..., 1) / sqrt(M), the others orthonormal to it.
TEST(SVD, ZeroMatrixCompletesEveryColumn) {
    // Shapes run from 1x1 to 9x3. For m = 1 the only entry of U is -1; for m = 9 the first column
    // is -1/3 followed by eight times 1/3.
    for (uint32_t m : {1u, 2u, 3u, 5u, 9u}) {
        const uint32_t n = std::min(m, 3u);
        const Svd s = decompose(std::vector<float>(size_t(m) * n, 0.f), m, n, 0);
        for (float v : s.w) EXPECT_EQ(v, 0.f);
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = 0; j < n; ++j) EXPECT_EQ(s.V[i * n + j], i == j ? 1.f : 0.f);
        const double q = 1 / std::sqrt(double(m));
        for (uint32_t r = 0; r < m; ++r) EXPECT_NEAR(s.U[r * n], r == 0 ? -q : q, 4 * kEps);
        EXPECT_LT(orthoError(s.U, m, n, true), 8 * kEps) << m;
    }
}

// Random matrices, tall and wide, thin and full: reconstruction, orthonormal
// factors, decreasing values, values against the double reference (an error
// bound of a few eps times the largest value: one-sided Jacobi is accurate
// in that norm) and against OpenCV.
TEST(SVD, RandomMatricesMatchDouble) {
    Rng rng(63);
    for (int it = 0; it < 400; ++it) {
        const uint32_t m = uint32_t(rng.range(1, 12)), n = uint32_t(rng.range(1, 12));
        const int flag = int(rng.range(0, 1));
        std::vector<float> A(size_t(m) * n);
        for (float& v : A) v = rng.f32(-4, 4);
        // A random draw, not the rank of the matrix: only the value 1 has an effect, copying row 0
        // over row 1.
        const uint32_t rank = uint32_t(rng.range(0, 3));
        if (rank == 1 && m > 1)  // a repeated row: rank-deficient
            std::copy(A.begin(), A.begin() + n, A.begin() + n);
        const uint32_t k = std::min(m, n);
        const Svd s = decompose(A, m, n, flag);
        const std::vector<double> ref = singularValuesDouble(A, m, n);
        const double scale = std::max(ref[0], 1e-30);
        const auto ctx = ::testing::Message() << m << "x" << n << " flag " << flag;
        for (uint32_t j = 0; j < k; ++j) {
            // The bound grows with the largest value and the longer side. For a 12x12 matrix whose
            // largest value is 10 it is 64 * 1.19e-7 * 10 * 12, about 9.2e-4.
            EXPECT_NEAR(s.w[j], ref[j], 64 * kEps * scale * std::max(m, n)) << ctx << " j=" << j;
            if (j) {
                EXPECT_LE(s.w[j], s.w[j - 1]) << ctx;
            }
        }
        const uint32_t uc = flag ? m : k, vr = flag ? n : k;
        std::vector<bool> residue(k);
        // Marks values that are tiny but not zero. With w = {8, 0.0005} the second is marked, as
        // 0.0005 <= 0.0008. A value of exactly 0 is not marked: its vector comes from completion
        // and must be orthonormal like the rest.
        for (uint32_t j = 0; j < k; ++j) residue[j] = s.w[j] != 0 && s.w[j] <= 1e-4 * s.w[0];
        const std::vector<bool> none;
        // The marks apply to one factor only: U for square and tall matrices, V for wide ones,
        // where the roles of the two are swapped. The other factor must be orthonormal throughout.
        EXPECT_LT(orthoError(s.U, m, uc, true, m >= n ? residue : none), 256 * kEps) << ctx;
        EXPECT_LT(orthoError(s.V, vr, n, false, m < n ? residue : none), 256 * kEps) << ctx;
        // Rebuilds A from the first k vectors. No vector is left out, because a poor direction is
        // multiplied by its tiny singular value and hardly counts.
        double err = 0;
        for (uint32_t r = 0; r < m; ++r)
            for (uint32_t c = 0; c < n; ++c) {
                double v = 0;
                for (uint32_t j = 0; j < k; ++j) v += double(s.U[r * uc + j]) * s.w[j] * s.V[size_t(j) * n + c];
                err = std::max(err, std::fabs(v - A[size_t(r) * n + c]));
            }
        EXPECT_LT(err, 128 * kEps * scale * std::max(m, n)) << ctx;
#if ORVIK_HAVE_OPENCV
        cv::Mat cw;
        cv::SVD::compute(cv::Mat(int(m), int(n), CV_32F, A.data()), cw, cv::SVD::NO_UV);
        for (uint32_t j = 0; j < k; ++j) EXPECT_NEAR(s.w[j], cw.at<float>(int(j)), 64 * kEps * scale * std::max(m, n));
#endif
    }
}

// The kernels and the core are compiled per CPU target: every target gives
// the same bits (thin and full forms, tall and wide), and so does the solver.
TEST(SVD, EveryTargetSameBits) {
    Rng rng(66);
    struct Case {
        uint32_t m, n;
        int flag;
        std::vector<float> A, b;
    };
    // All inputs are drawn before the loop over the targets, so that each target works on the same
    // data.
    std::vector<Case> cases;
    for (int it = 0; it < 40; ++it) {
        Case c{uint32_t(rng.range(1, 20)), uint32_t(rng.range(1, 12)), int(rng.range(0, 1)), {}, {}};
        c.A.resize(size_t(c.m) * c.n);
        for (float& v : c.A) v = rng.f32(-5, 5);
        c.b.resize(c.m);
        for (float& v : c.b) v = rng.f32(-5, 5);
        cases.push_back(c);
    }
    // Filled by the first target and then used as the reference for the others, with one entry per
    // case.
    std::vector<std::vector<float>> first;
    orvt::forEachTarget([&](const char* target) {
        size_t i = 0;
        for (const Case& c : cases) {
            const Svd s = decompose(c.A, c.m, c.n, c.flag);
            std::vector<float> all = s.w;
            all.insert(all.end(), s.U.begin(), s.U.end());
            all.insert(all.end(), s.V.begin(), s.V.end());
            // The solver takes only systems with at least as many rows as columns, so wide cases
            // compare the decomposition alone. Its arguments put the column count before the row
            // count, the reverse of the decomposition's.
            if (c.n <= c.m) {
                std::vector<float> x(c.n);
                orvSolvef32(c.A.data(), c.n, c.m, c.b.data(), x.data());
                all.insert(all.end(), x.begin(), x.end());
            }
            if (first.size() <= i)
                first.push_back(all);
            else
                EXPECT_EQ(std::memcmp(first[i].data(), all.data(), all.size() * 4), 0) << target << " case " << i;
            ++i;
        }
    });
}

// The thin form through orvSVDf32 equals SVD_decompose's; without U or V
// only w is written.
TEST(SVD, EntryIsThinFormAndSkipsNullFactors) {
    Rng rng(64);
    const uint32_t m = 7, n = 4;
    std::vector<float> A(m * n);
    for (float& v : A) v = rng.f32(-1, 1);
    const Svd s = decompose(A, m, n, 0);
    Guarded<float> w(n), U(m * n), V(n * n), s1(m * n), s2(n * n);
    EXPECT_EQ(orvSVDf32(A.data(), m, n, w.data(), U.data(), V.data(), s1.data(), s2.data()), 0);
    EXPECT_EQ(std::vector<float>(U.data(), U.data() + m * n), s.U);
    EXPECT_EQ(std::vector<float>(V.data(), V.data() + n * n), s.V);
    Guarded<float> w2(n), U2(m * n);
    // U2 is a valid buffer here, yet it must stay untouched because V is null: the factors are
    // written together or not at all.
    EXPECT_EQ(orvSVDf32(A.data(), m, n, w2.data(), U2.data(), nullptr, s1.data(), s2.data()), 0);
    EXPECT_EQ(std::vector<float>(w2.data(), w2.data() + n), s.w);
    EXPECT_TRUE(U2.untouched());
    Guarded<float> w0(4);
    // An empty matrix is not an error: the call returns 0 and writes no singular value.
    EXPECT_EQ(orvSVDf32(A.data(), 0, n, w0.data(), U.data(), V.data(), s1.data(), s2.data()), 0);
    EXPECT_EQ(orvSVDf32(A.data(), m, 0, w0.data(), U.data(), V.data(), s1.data(), s2.data()), 0);
    EXPECT_TRUE(w0.untouched());
}

// Kernels: fused chains from 0, both rotations from the old values, the
// hypotenuse's own formula.
TEST(SVDKernels, OperationOrders) {
    // The order of the sum shows: floats near 1e8 are 8 apart, so the 1 is lost and the total is
    // 0. Adding the two large terms first would give 1.
    const float a[3] = {1e8f, 1.f, -1e8f}, one[3] = {1, 1, 1};
    EXPECT_EQ(orvVBLASDot_32f_asm(a, one, 3), 0.f);  // 1e8 + 1 rounds back to 1e8
    const float p[2] = {1.f + 0x1p-12f, 3.f}, q[2] = {1.f - 0x1p-12f, 1.f};
    EXPECT_EQ(orvVBLASDot_32f_asm(p, q, 2), std::fma(3.f, 1.f, std::fma(p[0], q[0], 0.f)));
    float x[3] = {1, 2, 3}, y[3] = {-1, 0.5f, 4};
    const float c = 0.8f, s = 0.6f;
    float px, py;
    // Rotates both vectors in place and also returns the squared lengths of the rotated vectors in
    // px and py.
    orvVBLASGivensx_32f_asm(x, y, 3, c, s, &px, &py);
    // Fresh copies of the inputs, since the call has overwritten x and y.
    const float x0[3] = {1, 2, 3}, y0[3] = {-1, 0.5f, 4};
    float sx = 0, sy = 0;
    for (int i = 0; i < 3; ++i) {
        // The product with c is rounded first and the product with s is fused onto it; swapping
        // the two could change the last bit. For i = 0 the results are about 0.8 - 0.6 = 0.2 and
        // -0.8 - 0.6 = -1.4.
        const float nx = std::fma(y0[i], s, x0[i] * c), ny = std::fma(-x0[i], s, y0[i] * c);
        EXPECT_EQ(x[i], nx);
        EXPECT_EQ(y[i], ny);
        sx = std::fma(nx, nx, sx);
        sy = std::fma(ny, ny, sy);
    }
    EXPECT_EQ(px, sx);
    EXPECT_EQ(py, sy);
    float gx[3] = {1, 2, 3}, gy[3] = {-1, 0.5f, 4};
    // The form without the lengths must rotate to exactly the same values.
    orvVBLASGivens_32f_asm(gx, gy, 3, c, s);
    EXPECT_EQ(std::vector<float>(gx, gx + 3), std::vector<float>(x, x + 3));
    EXPECT_EQ(std::vector<float>(gy, gy + 3), std::vector<float>(y, y + 3));

    EXPECT_EQ(SVD_hypot_asm(3.f, -4.f), 5.f);
    // Scaling by the larger argument would turn this into 0 / 0, so zero input needs a check of
    // its own.
    EXPECT_EQ(SVD_hypot_asm(0.f, 0.f), 0.f);
    EXPECT_EQ(SVD_hypot_asm(-2.f, 0.f), 2.f);
    // Squaring 1e30 directly would exceed the float range, which ends near 3.4e38.
    EXPECT_EQ(SVD_hypot_asm(1e30f, 1e30f), 1e30f * std::sqrt(2.f));  // no overflow
    EXPECT_EQ(SVD_sqrt_asm(2.f), std::sqrt(2.f));

    float Y[6] = {1, 2, 3, 4, 5, 6};
    const float X[8] = {1, 1, 1, 9, 2, 2, 2, 9}, al[4] = {0.5f, 7, 3, 7};
    // Adds a multiple of each row of X to the same row of Y. The row strides are 4 and 3 and the
    // factors lie 2 apart, so 0.5 and 3 are used: 1 + 0.5 * 1 = 1.5 and 4 + 3 * 2 = 10. The 9s and
    // 7s are padding that would show up in the result if a stride were misread.
    orvMatrAXPYZ_32f_asm(2, 3, X, 4, al, 2, Y, 3);
    EXPECT_EQ(std::vector<float>(Y, Y + 6), (std::vector<float>{1.5f, 2.5f, 3.5f, 10, 11, 12}));
}

// Least squares: exact systems, b orthogonal to the columns, random
// over-determined systems against the double normal equations, a
// rank-deficient system's minimum-norm solution, orvSolvef32C alike.
TEST(Solve, LeastSquares) {
    {
        // Three equations in two unknowns, x = 2, y = 3 and x + y = 5, which agree, so the
        // solution has no residual.
        const float A[6] = {1, 0, 0, 1, 1, 1}, b[3] = {2, 3, 5};
        Guarded<float> x(2);
        orvSolvef32(A, 2, 3, b, x.data());
        EXPECT_NEAR(x[0], 2.f, 8 * kEps * 2);
        EXPECT_NEAR(x[1], 3.f, 8 * kEps * 3);
        EXPECT_TRUE(x.intact());
        // Orthogonal to both columns: 1 + 0 - 1 = 0 and 0 + 1 - 1 = 0. The best fit is therefore
        // zero.
        const float bo[3] = {1, 1, -1};
        orvSolvef32(A, 2, 3, bo, x.data());
        EXPECT_NEAR(x[0], 0.f, 8 * kEps);
        EXPECT_NEAR(x[1], 0.f, 8 * kEps);
        // Every singular value is 0 and must be dropped, not inverted; the result is exactly 0.
        const float Z[6] = {0, 0, 0, 0, 0, 0};
        orvSolvef32(Z, 2, 3, b, x.data());
        EXPECT_EQ(x[0], 0.f);
        EXPECT_EQ(x[1], 0.f);
        // Two equal columns: the minimum-norm solution splits evenly.
        const float D[6] = {1, 1, 2, 2, 3, 3}, bd[3] = {2, 4, 6};
        // Any x + y = 2 solves this system; (1, 1) is the shortest such vector.
        orvSolvef32(D, 2, 3, bd, x.data());
        EXPECT_NEAR(x[0], 1.f, 32 * kEps);
        EXPECT_NEAR(x[1], 1.f, 32 * kEps);
    }
    Rng rng(65);
    for (int it = 0; it < 200; ++it) {
        const uint32_t n = uint32_t(rng.range(1, 9)), m = n + uint32_t(rng.range(0, 20));
        std::vector<float> A(size_t(m) * n), b(m);
        for (float& v : A) v = rng.f32(-1, 1);
        for (uint32_t i = 0; i < std::min(m, n); ++i) A[i * n + i] += 3.f;  // well conditioned
        for (float& v : b) v = rng.f32(-3, 3);
        // The normal equations: N is A transposed times A and g is A transposed times b. Forming
        // them squares the condition number, which the double precision and the strengthened
        // diagonal leave room for.
        std::vector<double> N(n * n, 0.0), g(n, 0.0);
        for (uint32_t r = 0; r < m; ++r)
            for (uint32_t i = 0; i < n; ++i) {
                g[i] += double(A[r * n + i]) * b[r];
                for (uint32_t j = 0; j < n; ++j) N[i * n + j] += double(A[r * n + i]) * A[r * n + j];
            }
        const auto ref = geomt::solveDouble(N, g, n);
        Guarded<float> x(n), xc(n);
        orvSolvef32(A.data(), n, m, b.data(), x.data());
        orvSolvef32C(A.data(), n, m, b.data(), xc.data());
        ASSERT_TRUE(x.intact() && xc.intact());
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(x[i], ref[i], 2e-5 * (geomt::maxAbs(ref) + 1)) << m << "x" << n;
            // Both entry points must give the same bits, not merely close values.
            EXPECT_EQ(std::memcmp(&x[i], &xc[i], 4), 0);
        }
#if ORVIK_HAVE_OPENCV
        cv::Mat cx;
        cv::solve(cv::Mat(int(m), int(n), CV_32F, A.data()), cv::Mat(int(m), 1, CV_32F, b.data()), cx, cv::DECOMP_SVD);
        for (uint32_t i = 0; i < n; ++i) EXPECT_NEAR(x[i], cx.at<float>(int(i)), 2e-5 * (geomt::maxAbs(ref) + 1));
#endif
    }
}

TEST(Solve, RefusalsWriteNothing) {
    const float A[6] = {1, 0, 0, 1, 1, 1}, b[3] = {2, 3, 5};
    // Three slots, because the first call below asks for three unknowns.
    Guarded<float> x(3);
    orvt::LogCapture log;
    // Three unknowns but only two equations: refused, as are the zero sizes and null pointers that
    // follow. Each of the six calls must report exactly once.
    orvSolvef32(A, 3, 2, b, x.data());
    orvSolvef32(A, 0, 3, b, x.data());
    orvSolvef32(A, 2, 0, b, x.data());
    orvSolvef32(nullptr, 2, 3, b, x.data());
    orvSolvef32(A, 2, 3, nullptr, x.data());
    orvSolvef32(A, 2, 3, b, nullptr);
    EXPECT_EQ(log.count("in: orvSolvef32", 2), 6u);
    EXPECT_TRUE(x.untouched());
    log.clear();
    platform_heap_refuse_all(1);
    orvSolvef32(A, 2, 3, b, x.data());
    orvSolvef32C(A, 2, 3, b, x.data());
    // Lifted before the checks, so that the refusal does not reach the later calls.
    platform_heap_refuse_all(0);
    EXPECT_TRUE(log.has("in: orvSolvef32", 2));
    EXPECT_TRUE(log.has("Allocation failed"));
    EXPECT_TRUE(x.untouched());
    orvSolvef32C(A, 2, 3, nullptr, x.data());
    EXPECT_TRUE(x.untouched());
    // One refused block of the six: no solve, every other block returned.
    for (uint32_t nth = 1; nth <= 6; ++nth) {
        platform_heap_refuse_nth(nth);
        orvSolvef32C(A, 2, 3, b, x.data());
        platform_heap_refuse_nth(0);
        // Holds even when the last block is the one refused, so x may be written only after every
        // allocation has succeeded.
        EXPECT_TRUE(x.untouched()) << nth;
    }
}

}  // namespace
