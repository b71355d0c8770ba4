// Average of an image beside OpenCV's mean and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// The call reads one plane of w x h elements of `elem` bytes and writes no
// image.
size_t bytes(const benchmark::State& s, uint32_t elem) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {elem}, 0);
}

template <class T>
void average(benchmark::State& s, void (*fn)(const T*, uint32_t, uint32_t, uint32_t, float*)) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(uint32_t(sizeof(T)) * w, h);
    float v;
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(src.data), w, h, src.stride, &v);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, bytes(s, sizeof(T)));
}

void BM_orvAverageu8(benchmark::State& s) { average<uint8_t>(s, orvAverageu8); }
void BM_memcpy_orvAverageu8(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 1)); }
void BM_orvAverages32(benchmark::State& s) { average<int32_t>(s, orvAverages32); }
void BM_memcpy_orvAverages32(benchmark::State& s) { orvb::memcpyReference(s, bytes(s, 4)); }
BENCHMARK(BM_orvAverageu8)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvAverageu8)->Apply(orvb::sizes);
BENCHMARK(BM_orvAverages32)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvAverages32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvMean(benchmark::State& s, int type, uint32_t elem) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(elem * w, h);
    cv::Mat m(int(h), int(w), type, src.data, src.stride);
    for (auto _ : s) benchmark::DoNotOptimize(cv::mean(m));
    orvb::setBytes(s, bytes(s, elem));
}
void BM_cv_mean_u8(benchmark::State& s) { cvMean(s, CV_8UC1, 1); }
void BM_cv_mean_s32(benchmark::State& s) { cvMean(s, CV_32SC1, 4); }
BENCHMARK(BM_cv_mean_u8)->Apply(orvb::sizes);
BENCHMARK(BM_cv_mean_s32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
