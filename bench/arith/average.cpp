// Image average beside OpenCV's mean and a memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times the mean of one plane for u8 and s32 pixels, beside OpenCV and a memcpy. Nothing but a
// single result is written, so the byte count has a destination size of 0 and covers the plane
// read: 1 byte per pixel for u8, 4 for s32. All three kinds of row take their count from this
// helper, which keeps them comparable.
template <class T>
size_t bytesOf(benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {sizeof(T)}, 0);
}

template <class T>
void orvik(benchmark::State& s, void (*fn)(const T*, uint32_t, uint32_t, uint32_t, float*)) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1);
    float v = 0;
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(a.data), w, h, a.stride, &v);
        // The result is a local, not a plane, so it is this value that has to be kept alive for
        // the optimizer.
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, bytesOf<T>(s));
}

void Averageu8(benchmark::State& s) {
    orvb::label(s, "orvAverageu8", "orvik");
    orvik<uint8_t>(s, orvAverageu8);
}
void Averages32(benchmark::State& s) {
    orvb::label(s, "orvAverages32", "orvik");
    orvik<int32_t>(s, orvAverages32);
}
void memcpy_Averageu8(benchmark::State& s) {
    orvb::label(s, "orvAverageu8", "memcpy");
    orvb::memcpyReference(s, bytesOf<uint8_t>(s));
}
void memcpy_Averages32(benchmark::State& s) {
    orvb::label(s, "orvAverages32", "memcpy");
    orvb::memcpyReference(s, bytesOf<int32_t>(s));
}
BENCHMARK(Averageu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_Averageu8)->Apply(orvb::sizes);
BENCHMARK(Averages32)->Apply(orvb::sizes);
BENCHMARK(memcpy_Averages32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// T sizes the plane and the byte count while type tells OpenCV how to read it, so they must agree:
// CV_32S with uint8_t would describe rows four times as wide as the plane's.
template <class T>
void cvMean(benchmark::State& s, int type) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1);
    cv::Mat m(h, w, type, a.data, a.stride);
    for (auto _ : s) {
        // cv::mean returns four doubles; for these one-channel images the mean is in the first.
        cv::Scalar v = cv::mean(m);
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, bytesOf<T>(s));
}
void cv_mean_u8(benchmark::State& s) {
    orvb::label(s, "orvAverageu8", "opencv");
    cvMean<uint8_t>(s, CV_8U);
}
void cv_mean_s32(benchmark::State& s) {
    orvb::label(s, "orvAverages32", "opencv");
    cvMean<int32_t>(s, CV_32S);
}
BENCHMARK(cv_mean_u8)->Apply(orvb::sizes);
BENCHMARK(cv_mean_s32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
