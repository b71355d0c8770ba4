// Image difference beside OpenCV's saturating subtraction and a memcpy of the
// same bytes.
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

void ImageDiffu8(benchmark::State& s) { orvik<uint8_t>(s, orvImageDiffu8_v2); }
void ImageDiffs16(benchmark::State& s) { orvik<int16_t>(s, orvImageDiffs16); }
void ImageDifff32(benchmark::State& s) { orvik<float>(s, orvImageDifff32); }
void memcpy_ImageDiffu8(benchmark::State& s) { orvb::memcpyReference(s, bytesOf<uint8_t>(s)); }
void memcpy_ImageDiffs16(benchmark::State& s) { orvb::memcpyReference(s, bytesOf<int16_t>(s)); }
void memcpy_ImageDifff32(benchmark::State& s) { orvb::memcpyReference(s, bytesOf<float>(s)); }
BENCHMARK(ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffu8)->Apply(orvb::sizes);
BENCHMARK(ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDiffs16)->Apply(orvb::sizes);
BENCHMARK(ImageDifff32)->Apply(orvb::sizes);
BENCHMARK(memcpy_ImageDifff32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// cv::subtract saturates: negative u8 differences give 0, s16 saturates.
template <class T>
void cvSubtract(benchmark::State& s, int type) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * sizeof(T), h, 1), b(w * sizeof(T), h, 2), d(w * sizeof(T), h, 3);
    if (type == CV_32F) {
        a.fillF32(w, h, 1);
        b.fillF32(w, h, 2);
    }
    cv::Mat ma(h, w, type, a.data, a.stride), mb(h, w, type, b.data, b.stride), md(h, w, type, d.data, d.stride);
    for (auto _ : s) {
        cv::subtract(ma, mb, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf<T>(s));
}
void cv_subtract_u8(benchmark::State& s) { cvSubtract<uint8_t>(s, CV_8U); }
void cv_subtract_s16(benchmark::State& s) { cvSubtract<int16_t>(s, CV_16S); }
void cv_subtract_f32(benchmark::State& s) { cvSubtract<float>(s, CV_32F); }
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_s16)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_f32)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
