// Intensity statistics beside cv::meanStdDev.
#include "bench_util.h"
#include "orvik.h"

namespace {

// The results are two floats rather than an image, so only the source counts: one byte per pixel,
// 2073600 bytes at 1920x1080.
void IntensityStats(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityStats_v2", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    float m = 0, v = 0;
    for (auto _ : s) {
        orvImageIntensityStats_v2(a.data, a.stride, 0, 0, w, h, &m, &v, 1);
        // Nothing else reads the result, so it is marked as used to keep the compiler from
        // dropping it.
        benchmark::DoNotOptimize(v);
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
BENCHMARK(IntensityStats)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_meanStdDev(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityStats_v2", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Size and seed are those of IntensityStats, so both work on identical pixels.
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride);
    // A Scalar has four slots, one per channel; with a CV_8U image the result is in the first.
    cv::Scalar mean, sd;
    for (auto _ : s) {
        cv::meanStdDev(m, mean, sd);
        benchmark::DoNotOptimize(sd);
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
BENCHMARK(cv_meanStdDev)->Apply(orvb::sizes);
#endif

void memcpy_stats(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityStats_v2", "memcpy");
    // The arguments of callBytes must stay equal to those in the two benchmarks above for the
    // bandwidths to compare.
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 0));
}
BENCHMARK(memcpy_stats)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
