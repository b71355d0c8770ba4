// Bit count of a whole plane beside OpenCV's Hamming norm.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// The bit counts run on the caller's thread; the worker count is kept in the
// arguments so the rows line up with the other tables.
void BitCountu8(benchmark::State& s) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    uint32_t n = 0;
    for (auto _ : s) {
        n += orvBitCountu8(a.data, a.stride * h);
        benchmark::DoNotOptimize(n);
    }
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(BitCountu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_norm_hamming(benchmark::State& s) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride);
    double n = 0;
    for (auto _ : s) {
        n += cv::norm(m, cv::NORM_HAMMING);
        benchmark::DoNotOptimize(n);
    }
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(cv_norm_hamming)->Apply(orvb::sizes);
#endif

void memcpy_u8(benchmark::State& s) { orvb::memcpyPlane(s, 1); }
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
