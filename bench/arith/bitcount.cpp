// Bit count of a whole plane beside OpenCV's Hamming norm.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// The bytes a count reads: the plane, nothing written.
size_t planeBytes(const benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 0);
}

// The bit counts run on the caller's thread; the worker count is kept in the
// arguments so the rows line up with the other tables. The plane is counted
// as one run of bytes or of words.
template <class Count>
void count(benchmark::State& s, Count&& fn) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    uint32_t n = 0;
    for (auto _ : s) {
        n += fn(a.data, a.stride * h);
        benchmark::DoNotOptimize(n);
    }
    orvb::setBytes(s, planeBytes(s));
}
void BitCountu8(benchmark::State& s) {
    orvb::label(s, "BitCountu8", "orvik");
    count(s, [](const uint8_t* p, uint32_t n) { return orvBitCountu8(p, n); });
}
void BitCountu32(benchmark::State& s) {
    orvb::label(s, "BitCountu32", "orvik");
    count(s, [](const uint8_t* p, uint32_t n) { return orvBitCountu32(reinterpret_cast<const uint32_t*>(p), n / 4); });
}
BENCHMARK(BitCountu8)->Apply(orvb::sizes);
BENCHMARK(BitCountu32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_norm_hamming(benchmark::State& s) {
    orvb::label(s, "BitCountu8", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride);
    double n = 0;
    for (auto _ : s) {
        n += cv::norm(m, cv::NORM_HAMMING);
        benchmark::DoNotOptimize(n);
    }
    orvb::setBytes(s, planeBytes(s));
}
BENCHMARK(cv_norm_hamming)->Apply(orvb::sizes);
#endif

// memcpy of the same bytes, the bandwidth reference.
void memcpy_BitCount(benchmark::State& s) {
    orvb::label(s, "BitCountu8,BitCountu32", "memcpy");
    orvb::memcpyReference(s, planeBytes(s));
}
BENCHMARK(memcpy_BitCount)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
