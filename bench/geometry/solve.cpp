// Dense solvers beside cv::solve: Cholesky 6x6 (and 8x8, the homography
// fit's size), LU 8x8 and LDL (beside OpenCV's Cholesky, its nearest: the
// same symmetric positive-definite systems); 1 and 4 workers (the solvers run on the caller's
// thread; OpenCV's thread count is set alike).
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

// A symmetric positive-definite matrix (B B^T + n I) and a right-hand side.
void spd(uint32_t n, std::vector<float>& A, std::vector<float>& b) {
    std::mt19937 g(7);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> B(size_t(n) * n);
    for (float& v : B) v = u(g);
    A.assign(size_t(n) * n, 0.f);
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t j = 0; j < n; ++j) {
            float s = i == j ? float(n) : 0.f;
            for (uint32_t k = 0; k < n; ++k) s += B[i * n + k] * B[j * n + k];
            A[i * n + j] = s;
        }
    b.resize(n);
    for (float& v : b) v = u(g);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) {
        b->Args({6, w});
        b->Args({8, w});
    }
    b->ArgNames({"n", "workers"});
    b->UseRealTime();
}

void Cholesky(benchmark::State& s) {
    orvb::label(s, "orvSolveCholeskyf32", "orvik");
    const uint32_t n = uint32_t(s.range(0));
    orvb::setThreads(int(s.range(1)));
    std::vector<float> A0, b, A, diag(n), x(n);
    spd(n, A0, b);
    for (auto _ : s) {
        A = A0;  // the solver works in place
        benchmark::DoNotOptimize(orvSolveCholeskyf32(A.data(), b.data(), diag.data(), n, x.data()));
    }
}
BENCHMARK(Cholesky)->Apply(sizes);

void LU(benchmark::State& s) {
    orvb::label(s, "orvSolveLUf32", "orvik");
    const int32_t n = int32_t(s.range(0));
    orvb::setThreads(int(s.range(1)));
    std::vector<float> A0, b, A, x(n);
    std::vector<uint8_t> piv(n);
    spd(uint32_t(n), A0, b);
    for (auto _ : s) {
        A = A0;
        benchmark::DoNotOptimize(orvSolveLUf32(A.data(), b.data(), n, piv.data(), x.data()));
    }
}
BENCHMARK(LU)->Apply(sizes);

void LDL(benchmark::State& s) {
    orvb::label(s, "orvSolveLDLf32", "orvik");
    const uint32_t n = uint32_t(s.range(0));
    orvb::setThreads(int(s.range(1)));
    std::vector<float> A0, b, A, diag(n), x(n);
    spd(n, A0, b);
    for (auto _ : s) {
        A = A0;
        benchmark::DoNotOptimize(orvSolveLDLf32(A.data(), b.data(), diag.data(), n, x.data()));
    }
}
BENCHMARK(LDL)->Apply(sizes);

#if ORVIK_HAVE_OPENCV
template <int Method, bool Ldl = false>
void cv_solve(benchmark::State& s) {
    orvb::label(s, Ldl ? "orvSolveLDLf32" : Method == cv::DECOMP_CHOLESKY ? "orvSolveCholeskyf32" : "orvSolveLUf32",
                "opencv");
    const int n = int(s.range(0));
    orvb::setThreads(int(s.range(1)));
    std::vector<float> A0, b;
    spd(uint32_t(n), A0, b);
    const cv::Mat a(n, n, CV_32F, A0.data()), bb(n, 1, CV_32F, b.data());
    cv::Mat x;
    for (auto _ : s) {
        cv::solve(a, bb, x, Method);  // copies the matrix itself
        benchmark::DoNotOptimize(x.data);
    }
}
BENCHMARK_TEMPLATE(cv_solve, cv::DECOMP_CHOLESKY)->Apply(sizes);
BENCHMARK_TEMPLATE(cv_solve, cv::DECOMP_LU)->Apply(sizes);
BENCHMARK_TEMPLATE(cv_solve, cv::DECOMP_CHOLESKY, true)->Apply(sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
