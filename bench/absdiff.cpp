// Absolute difference beside OpenCV and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#include <type_traits>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times an absolute difference of two planes for three pixel types, with OpenCV and a plain copy
// as yardsticks. The wrappers pick a pixel type and a library function, and the shared templates
// read width, height and worker count from the benchmark arguments, build the planes outside the
// timed loop and report bytes afterwards. Both sources have the same row width, so the single
// source stride passed to the function serves both.
template <class T>
void orvik(benchmark::State& s, void (*fn)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1), b(w * sizeof(T), h, 2), d(w * sizeof(T), h, 3);
    // Only float needs a refill, as arbitrary bytes read as floats can be NaN or denormal; fillF32
    // takes the width in pixels, not bytes.
    if (std::is_same_v<T, float>) {
        a.fillF32(w, h, 1);
        b.fillF32(w, h, 2);
    }
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(a.data), reinterpret_cast<const T*>(b.data), w, h, a.stride,
           reinterpret_cast<T*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    // Counts one plane, not three: 128 x 20 floats give 10240 bytes.
    orvb::setBytes(s, size_t(w) * h * sizeof(T));
}

void AbsDiffu8(benchmark::State& s) { orvik<uint8_t>(s, orvAbsDiffu8); }
void AbsDiffs32(benchmark::State& s) { orvik<int32_t>(s, orvAbsDiffs32); }
void AbsDifff32(benchmark::State& s) { orvik<float>(s, orvAbsDifff32); }
BENCHMARK(AbsDiffu8)->Apply(orvb::sizes);
BENCHMARK(AbsDiffs32)->Apply(orvb::sizes);
BENCHMARK(AbsDifff32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvAbsDiff(benchmark::State& s, int type, size_t elem) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), b(w * elem, h, 2), d(w * elem, h, 3);
    if (type == CV_32F) {
        a.fillF32(w, h, 1);
        b.fillF32(w, h, 2);
    }
    // These headers borrow the planes' memory, so the planes must outlive them. md already has the
    // result's size and type, so absdiff writes into it without reallocating.
    cv::Mat ma(h, w, type, a.data, a.stride), mb(h, w, type, b.data, b.stride), md(h, w, type, d.data, d.stride);
    for (auto _ : s) {
        cv::absdiff(ma, mb, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(w) * h * elem);
}
void cv_absdiff_u8(benchmark::State& s) { cvAbsDiff(s, CV_8U, 1); }
void cv_absdiff_s32(benchmark::State& s) { cvAbsDiff(s, CV_32S, 4); }
void cv_absdiff_f32(benchmark::State& s) { cvAbsDiff(s, CV_32F, 4); }
BENCHMARK(cv_absdiff_u8)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_s32)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_f32)->Apply(orvb::sizes);
#endif

// memcpy of the destination plane, the bandwidth reference.
void memcpy_u8(benchmark::State& s) { orvb::memcpyPlane(s, 1); }
void memcpy_32bit(benchmark::State& s) { orvb::memcpyPlane(s, 4); }
BENCHMARK(memcpy_32bit)->Apply(orvb::sizes);
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
