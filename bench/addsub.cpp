// Element-wise add and subtract beside OpenCV and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using PolicyFn = orvStatus (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t,
                               orvOverflowPolicy, uint8_t*, uint32_t);

// Times add and subtract on two source planes, with OpenCV and a plain copy of one plane as
// yardsticks. The u8 functions share one signature, so a single runner takes the function and its
// overflow policy as arguments, while the float add has its own loop. Planes are built before
// timing starts, and the byte count covers both sources and the destination.
void orviku8(benchmark::State& s, PolicyFn fn, orvOverflowPolicy policy) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), b(w, h, 2), d(w, h, 3);
    for (auto _ : s) {
        fn(a.data, w, h, a.stride, b.data, b.stride, policy, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    // Two planes read and one written: 128 x 20 gives 7680 bytes. Starting with size_t keeps the
    // product out of 32-bit arithmetic.
    orvb::setBytes(s, size_t(3) * w * h);
}

void Addu8_wrap(benchmark::State& s) { orviku8(s, orvAddu8, ORV_OVERFLOW_WRAP); }
void Addu8_saturate(benchmark::State& s) { orviku8(s, orvAddu8, ORV_OVERFLOW_SATURATE); }
void Subtractu8_wrap(benchmark::State& s) { orviku8(s, orvSubtractu8, ORV_OVERFLOW_WRAP); }
void Subtractu8_saturate(benchmark::State& s) { orviku8(s, orvSubtractu8, ORV_OVERFLOW_SATURATE); }
BENCHMARK(Addu8_wrap)->Apply(orvb::sizes);
BENCHMARK(Addu8_saturate)->Apply(orvb::sizes);
BENCHMARK(Subtractu8_wrap)->Apply(orvb::sizes);
BENCHMARK(Subtractu8_saturate)->Apply(orvb::sizes);

void Addf32(benchmark::State& s) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Plane widths are in bytes, hence 4 * w, while the call below takes w in pixels.
    orvb::Plane a(4 * w, h, 1), b(4 * w, h, 2), d(4 * w, h, 3);
    for (auto _ : s) {
        orvAddf32(reinterpret_cast<const float*>(a.data), w, h, a.stride, reinterpret_cast<const float*>(b.data),
                  b.stride, reinterpret_cast<float*>(d.data), d.stride);
        benchmark::ClobberMemory();
    }
    // 12 is three planes of 4-byte floats.
    orvb::setBytes(s, size_t(12) * w * h);
}
BENCHMARK(Addf32)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The operation comes in as a callable on three Mats, so the lambdas below can hide the optional
// mask and depth arguments of cv::add and cv::subtract.
template <class Op>
void cvBinary(benchmark::State& s, int type, size_t elem, Op op) {
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w * elem, h, 1), b(w * elem, h, 2), d(w * elem, h, 3);
    // md matches the result's size and type, so OpenCV keeps the plane's buffer instead of
    // allocating its own.
    cv::Mat ma(h, w, type, a.data, a.stride), mb(h, w, type, b.data, b.stride), md(h, w, type, d.data, d.stride);
    for (auto _ : s) {
        op(ma, mb, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(3) * w * h * elem);
}
// cv::add clamps u8 sums at 255, so the row to compare is Addu8_saturate, not the wrapping one.
void cv_add_u8(benchmark::State& s) {
    cvBinary(s, CV_8U, 1, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::add(a, b, d); });
}
void cv_subtract_u8(benchmark::State& s) {
    cvBinary(s, CV_8U, 1, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::subtract(a, b, d); });
}
void cv_add_f32(benchmark::State& s) {
    cvBinary(s, CV_32F, 4, [](const cv::Mat& a, const cv::Mat& b, cv::Mat& d) { cv::add(a, b, d); });
}
BENCHMARK(cv_add_u8)->Apply(orvb::sizes);
BENCHMARK(cv_subtract_u8)->Apply(orvb::sizes);
BENCHMARK(cv_add_f32)->Apply(orvb::sizes);
#endif

// memcpy of the destination plane's bytes (one source plane copied).
void memcpyPlane(benchmark::State& s, uint32_t elem) {
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::Plane a(w * elem, h, 1), d(w * elem, h, 3);
    for (auto _ : s) {
        // One run over whole rows, padding included, which relies on both planes having the same
        // stride; they do, being built with the same width.
        std::memcpy(d.data, a.data, size_t(a.stride) * h);
        benchmark::ClobberMemory();
    }
    // The copy reads one plane and writes one, hence 2 where the add rows have 3.
    orvb::setBytes(s, size_t(2) * w * h * elem);
}
void memcpy_u8(benchmark::State& s) { memcpyPlane(s, 1); }
void memcpy_f32(benchmark::State& s) { memcpyPlane(s, 4); }
BENCHMARK(memcpy_u8)->Apply(orvb::sizes);
BENCHMARK(memcpy_f32)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
