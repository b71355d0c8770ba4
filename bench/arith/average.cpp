// Average of an image beside OpenCV's mean and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::Plane;

uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// The call reads one plane and writes no image.
size_t bytes(const benchmark::State& s, uint32_t elem) { return orvb::callBytes(W(s), H(s), {elem}, 0); }

void BM_orvAverageu8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    float v;
    for (auto _ : s) {
        orvAverageu8(src.data, W(s), H(s), src.stride, &v);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, bytes(s, 1));
}
void BM_memcpy_orvAverageu8(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 1)); }
BENCHMARK(BM_orvAverageu8)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvAverageu8)->Apply(orvb::sizes);

void BM_orvAverages32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    float v;
    for (auto _ : s) {
        orvAverages32(reinterpret_cast<const int32_t*>(src.data), W(s), H(s), src.stride, &v);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, bytes(s, 4));
}
void BM_memcpy_orvAverages32(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 4)); }
BENCHMARK(BM_orvAverages32)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvAverages32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void BM_cv_mean_u8(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_8UC1, src.data, src.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    orvb::setBytes(s, bytes(s, 1));
}
BENCHMARK(BM_cv_mean_u8)->Apply(orvb::sizes);

void BM_cv_mean_s32(benchmark::State& s) {
    orvb::setThreads(int(s.range(2)));
    Plane src(4 * W(s), H(s));
    cv::Mat m(int(H(s)), int(W(s)), CV_32SC1, src.data, src.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    orvb::setBytes(s, bytes(s, 4));
}
BENCHMARK(BM_cv_mean_s32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
