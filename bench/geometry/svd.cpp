// Decomposition and least squares beside cv::SVD::compute and cv::solve
// (DECOMP_SVD): 9x9 and 64x9 matrices, 1 and 4 workers (both run on the
// caller's thread; OpenCV's thread count is set alike).
#include <vector>

#include "bench_util.h"
#include "orvik.h"

namespace {

// Times a decomposition and a linear solve on random matrices, in orvik and in OpenCV. The fixed
// seed makes randomMatrix repeatable: both decompositions use seed 1, both solves use 2 for the
// matrix and 3 for the right-hand side, so paired rows see equal input. Outputs are kept
// observable through DoNotOptimize.
std::vector<float> randomMatrix(uint32_t m, uint32_t n, uint32_t seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> A(size_t(m) * n);
    for (float& v : A) v = u(g);
    return A;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) {
        b->Args({9, 9, w});
        b->Args({64, 9, w});
    }
    // The names follow the order of Args, which the benchmarks read back as range(0), range(1) and
    // range(2).
    b->ArgNames({"m", "n", "workers"});
    b->UseRealTime();
}

void SVD(benchmark::State& s) {
    orvb::label(s, "orvSVDf32", "orvik");
    const uint32_t m = uint32_t(s.range(0)), n = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const std::vector<float> A = randomMatrix(m, n, 1);
    // Buffers are sized once, outside the timing. For 64x9, U and s1 hold 576 floats, V and s2
    // hold 81.
    std::vector<float> w(n), U(size_t(m) * n), V(size_t(n) * n), s1(size_t(m) * n), s2(size_t(n) * n);
    for (auto _ : s) {
        orvSVDf32(A.data(), m, n, w.data(), U.data(), V.data(), s1.data(), s2.data());
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(SVD)->Apply(sizes);

void Solve(benchmark::State& s) {
    orvb::label(s, "orvSolvef32", "orvik");
    const uint32_t m = uint32_t(s.range(0)), n = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    const std::vector<float> A = randomMatrix(m, n, 2), b = randomMatrix(m, 1, 3);
    std::vector<float> x(n);
    for (auto _ : s) {
        // Here n comes before m, the reverse of orvSVDf32. A swap would not show at 9x9 but would
        // misdescribe the 64x9 matrix.
        orvSolvef32(A.data(), n, m, b.data(), x.data());
        benchmark::DoNotOptimize(x.data());
    }
}
BENCHMARK(Solve)->Apply(sizes);

#if ORVIK_HAVE_OPENCV
void cv_SVDcompute(benchmark::State& s) {
    orvb::label(s, "orvSVDf32", "opencv");
    const int m = int(s.range(0)), n = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    std::vector<float> A = randomMatrix(m, n, 1);
    // The header shares A's memory without copying, so A must stay alive and unresized during the
    // loop.
    const cv::Mat a(m, n, CV_32F, A.data());
    cv::Mat w, u, vt;
    for (auto _ : s) {
        // Without flags this is the reduced form: for 64x9, u is 64x9 and vt is 9x9, holding V
        // already transposed.
        cv::SVD::compute(a, w, u, vt);
        benchmark::DoNotOptimize(w.data);
    }
}
BENCHMARK(cv_SVDcompute)->Apply(sizes);

void cv_solveSVD(benchmark::State& s) {
    orvb::label(s, "orvSolvef32", "opencv");
    const int m = int(s.range(0)), n = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    std::vector<float> A = randomMatrix(m, n, 2), b = randomMatrix(m, 1, 3);
    const cv::Mat a(m, n, CV_32F, A.data()), bb(m, 1, CV_32F, b.data());
    cv::Mat x;
    for (auto _ : s) {
        // DECOMP_SVD accepts more rows than columns, which the 64x9 case needs; x then has 9
        // elements.
        cv::solve(a, bb, x, cv::DECOMP_SVD);
        benchmark::DoNotOptimize(x.data);
    }
}
BENCHMARK(cv_solveSVD)->Apply(sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
