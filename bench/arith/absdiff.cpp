// Absolute difference beside OpenCV and a memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#include <type_traits>

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

template <class T>
size_t bytesOf(benchmark::State& s) {
    return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {sizeof(T), sizeof(T)}, sizeof(T));
}

template <class T>
void orvik(benchmark::State& s, void (*fn)(const T*, const T*, uint32_t, uint32_t, uint32_t, T*, uint32_t)) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1), b(w * sizeof(T), h, 2), d(w * sizeof(T), h, 3);
    if (std::is_same_v<T, float>) {
        a.fillF32(w, h, 1);
        b.fillF32(w, h, 2);
    }
    for (auto _ : s) {
        fn(reinterpret_cast<const T*>(a.data), reinterpret_cast<const T*>(b.data), w, h, a.stride,
           reinterpret_cast<T*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf<T>(s));
}

void AbsDiffu8(benchmark::State& s) { orvik<uint8_t>(s, orvAbsDiffu8); }
void AbsDiffs32(benchmark::State& s) { orvik<int32_t>(s, orvAbsDiffs32); }
void AbsDifff32(benchmark::State& s) { orvik<float>(s, orvAbsDifff32); }
void memcpy_AbsDiffu8(benchmark::State& s) { orvb::memcpyReference(s, bytesOf<uint8_t>(s)); }
void memcpy_AbsDiff32bit(benchmark::State& s) { orvb::memcpyReference(s, bytesOf<int32_t>(s)); }
BENCHMARK(AbsDiffu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiffu8)->Apply(orvb::sizes);
BENCHMARK(AbsDiffs32)->Apply(orvb::sizes);
BENCHMARK(AbsDifff32)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiff32bit)->Apply(orvb::sizes);

// The value form: one source and a value.
void AbsDiffVu8(benchmark::State& s) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 3);
    for (auto _ : s) {
        orvAbsDiffVu8(a.data, 77, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}
void memcpy_AbsDiffVu8(benchmark::State& s) {
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1));
}
BENCHMARK(AbsDiffVu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_AbsDiffVu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
template <class T>
void cvAbsDiff(benchmark::State& s, int type) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1), b(w * sizeof(T), h, 2), d(w * sizeof(T), h, 3);
    if (type == CV_32F) {
        a.fillF32(w, h, 1);
        b.fillF32(w, h, 2);
    }
    cv::Mat ma(h, w, type, a.data, a.stride), mb(h, w, type, b.data, b.stride), md(h, w, type, d.data, d.stride);
    for (auto _ : s) {
        cv::absdiff(ma, mb, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf<T>(s));
}
void cv_absdiff_u8(benchmark::State& s) { cvAbsDiff<uint8_t>(s, CV_8U); }
void cv_absdiff_s32(benchmark::State& s) { cvAbsDiff<int32_t>(s, CV_32S); }
void cv_absdiff_f32(benchmark::State& s) { cvAbsDiff<float>(s, CV_32F); }
BENCHMARK(cv_absdiff_u8)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_s32)->Apply(orvb::sizes);
BENCHMARK(cv_absdiff_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
