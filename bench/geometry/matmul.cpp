// Matrix products: f32 512 x 512 x 512 and s8 to s32 256 x 1024 x 256, 1 and
// 4 workers, beside cv::gemm (f32; the s8 product through CV_64F, the exact
// route) and the FMA peak (reported as flops per second: 2 per multiply-add).
#include <immintrin.h>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times dense matrix products in two element types and reports each as a rate of arithmetic
// operations. The library and OpenCV cases pass the same dimensions to flops(), so their rates
// compare directly, and FmaPeakOneCore adds a ceiling from multiply-adds that stay in registers.
// The products read their worker count from range(0), set by threadArgs; the peak case takes no
// argument.
void threadArgs(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime(); }

// An m x k by k x n product needs m * k * n multiply-adds: 512 cubed, doubled, is 268,435,456
// operations per iteration. kIsRate then divides the total by the elapsed time.
void flops(benchmark::State& s, double m, double k, double n) {
    s.counters["flops"] = benchmark::Counter(2 * m * k * n * double(s.iterations()), benchmark::Counter::kIsRate);
}

// The machine's limit for the f32 product: one core's fused multiply-adds,
// 8 lanes, 10 independent chains (enough to cover the latency of both units).
__attribute__((target("avx2,fma"), noinline)) float fmaBurst(size_t n) {
    // Each chain starts from a different value, so the compiler cannot merge them into one.
    __m256 acc[10];
    for (int i = 0; i < 10; ++i) acc[i] = _mm256_set1_ps(float(i));
    // A factor just under 1 with a tiny addend pulls each lane towards about 0.1, so long runs
    // neither overflow nor sink into slow denormals.
    const __m256 m = _mm256_set1_ps(0.999999f), c = _mm256_set1_ps(1e-7f);
    for (size_t k = 0; k < n; ++k)
        for (int i = 0; i < 10; ++i) acc[i] = _mm256_fmadd_ps(acc[i], m, c);
    // Summing the chains makes the result depend on all ten; an unused chain could be removed.
    __m256 s = acc[0];
    for (int i = 1; i < 10; ++i) s = _mm256_add_ps(s, acc[i]);
    return _mm_cvtss_f32(_mm256_castps256_ps128(s));
}
void FmaPeakOneCore(benchmark::State& s) {
    orvb::label(s, "orvMatrixMultiplyf32", "FMA peak, 1 core");
    // Left non-const so that DoNotOptimize can hide its value and the burst cannot be computed
    // ahead of time.
    size_t kSteps = 1 << 20;
    benchmark::DoNotOptimize(kSteps);
    float r = 0;
    for (auto _ : s) {
        benchmark::DoNotOptimize(kSteps);
        r += fmaBurst(kSteps);
        benchmark::DoNotOptimize(r);
    }
    // 2^20 steps x 10 chains x 8 lanes x 2 operations = 167,772,160 per iteration.
    s.counters["flops"] = benchmark::Counter(double(kSteps) * 10 * 8 * 2 * double(s.iterations()),
                                             benchmark::Counter::kIsRate);
}
BENCHMARK(FmaPeakOneCore)->UseRealTime();

constexpr uint32_t kF = 512;
void MatrixMultiplyf32(benchmark::State& s) {
    orvb::label(s, "orvMatrixMultiplyf32", "orvik");
    orvb::setThreads(int(s.range(0)));
    // Plane widths are in bytes, so a row of 512 floats takes 2,048.
    orvb::Plane a(4 * kF, kF, 1), b(4 * kF, kF, 2), d(4 * kF, kF, 3);
    a.fillF32(kF, kF, 4);
    b.fillF32(kF, kF, 5);
    for (auto _ : s) {
        orvMatrixMultiplyf32(reinterpret_cast<const float*>(a.data), kF, kF, a.stride,
                             reinterpret_cast<const float*>(b.data), kF, b.stride, reinterpret_cast<float*>(d.data),
                             d.stride);
        benchmark::ClobberMemory();
    }
    flops(s, kF, kF, kF);
}

constexpr uint32_t kM = 256, kK = 1024, kN = 256;
void MatrixMultiplys8s32(benchmark::State& s) {
    orvb::label(s, "orvMatrixMultiplys8s32", "orvik");
    orvb::setThreads(int(s.range(0)));
    // a is 256 rows of 1,024 bytes and b is 1,024 rows of 256. A sum of 1,024 products reaches at
    // most 2^24 in magnitude, well inside 32 bits.
    orvb::Plane a(kK, kM, 1), b(kN, kK, 2), d(4 * kN, kM, 3);
    for (auto _ : s) {
        orvMatrixMultiplys8s32(reinterpret_cast<const int8_t*>(a.data), kK, kM, a.stride,
                               reinterpret_cast<const int8_t*>(b.data), kN, b.stride,
                               reinterpret_cast<int32_t*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    flops(s, kM, kK, kN);
}

#if ORVIK_HAVE_OPENCV
void Gemmf32(benchmark::State& s) {
    orvb::label(s, "orvMatrixMultiplyf32", "opencv");
    orvb::setThreads(int(s.range(0)));
    cv::Mat a(kF, kF, CV_32F), b(kF, kF, CV_32F), d;
    cv::randu(a, -1000, 1000);
    cv::randu(b, -1000, 1000);
    for (auto _ : s) {
        cv::gemm(a, b, 1.0, cv::noArray(), 0.0, d);
        benchmark::ClobberMemory();
    }
    flops(s, kF, kF, kF);
}
void Gemms8AsDouble(benchmark::State& s) {
    orvb::label(s, "orvMatrixMultiplys8s32", "opencv");
    orvb::setThreads(int(s.range(0)));
    cv::Mat a8(kM, kK, CV_8S), b8(kK, kN, CV_8S), a, b, d;
    cv::randu(a8, -128, 127);
    cv::randu(b8, -128, 127);
    for (auto _ : s) {
        // The conversions are timed on purpose as part of this route's cost, since its input is
        // 8-bit like the library's.
        a8.convertTo(a, CV_64F);
        b8.convertTo(b, CV_64F);
        cv::gemm(a, b, 1.0, cv::noArray(), 0.0, d);
        benchmark::ClobberMemory();
    }
    flops(s, kM, kK, kN);
}
BENCHMARK(Gemmf32)->Apply(threadArgs);
BENCHMARK(Gemms8AsDouble)->Apply(threadArgs);
#endif

BENCHMARK(MatrixMultiplyf32)->Apply(threadArgs);
BENCHMARK(MatrixMultiplys8s32)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
