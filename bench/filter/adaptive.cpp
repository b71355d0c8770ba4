// Adaptive thresholds beside OpenCV's adaptiveThreshold (ADAPTIVE_THRESH_MEAN_C
// and ADAPTIVE_THRESH_GAUSSIAN_C, THRESH_BINARY, the same block sizes and C)
// at the same thread count, and memcpy of the same bytes (the source read
// and the destination written).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

using Fn = void (*)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, int32_t, uint8_t*, uint32_t);

// Times six adaptive threshold functions through one function pointer type, each with a memcpy
// reference and, where OpenCV is present, an adaptiveThreshold peer. A macro table at the end
// generates and registers the benchmarks, and they call the small runners defined before it. All
// of them report the byte count computed here, one byte read and one written per pixel, which
// keeps their throughput figures comparable.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

void run(benchmark::State& s, const char* subject, Fn f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        // The 255 and the 5 are the same maximum value and constant that the OpenCV peer passes,
        // so a change here must be repeated there.
        f(a.data, w, h, a.stride, 255, 0, 5, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}

void memcpyOf(benchmark::State& s, const char* subject) {
    orvb::label(s, subject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}

#if ORVIK_HAVE_OPENCV
// The peer helper receives the label, the element type and the byte count, and runs the lambda on
// its source and destination. The block size must be odd and greater than 1, as adaptiveThreshold
// requires.
void cvAdaptive(benchmark::State& s, const char* subject, int method, int block) {
    orvb::opencvPeer(s, subject, CV_8U, 1, bytesOf(s), [&](const cv::Mat& a, cv::Mat& d) {
        cv::adaptiveThreshold(a, d, 255, method, cv::THRESH_BINARY, block, 5);
    });
}
// The cv:: prefix is added here, so the table can name the method without it and still compile
// when OpenCV is absent.
#define ORVB_CV(name, subject, method, block) \
    void name(benchmark::State& s) { cvAdaptive(s, subject, cv::method, block); } \
    BENCHMARK(name)->Apply(orvb::sizes);
#else
// Expands to nothing and discards its arguments, so the table below needs no conditional of its
// own.
#define ORVB_CV(name, subject, method, block)
#endif

// Pastes suffixes onto fn to form separate benchmark functions and turns fn into the label text,
// so the rows for one function share a subject name.
#define ORVB_ADAPTIVE(fn, method, block)                                                 \
    void fn##_bench(benchmark::State& s) { run(s, #fn, fn); }                           \
    BENCHMARK(fn##_bench)->Apply(orvb::sizes);                                          \
    void fn##_memcpy(benchmark::State& s) { memcpyOf(s, #fn); }                         \
    BENCHMARK(fn##_memcpy)->Apply(orvb::sizes);                                         \
    ORVB_CV(fn##_cv, #fn, method, block)

// This row yields orvAdaptiveThresholdMean3x3u8_bench, the same name with _memcpy and, with
// OpenCV, with _cv. Nothing checks that the method and block size agree with the function named,
// so keep them in step by hand.
ORVB_ADAPTIVE(orvAdaptiveThresholdMean3x3u8, ADAPTIVE_THRESH_MEAN_C, 3)
ORVB_ADAPTIVE(orvAdaptiveThresholdMean5x5u8, ADAPTIVE_THRESH_MEAN_C, 5)
ORVB_ADAPTIVE(orvAdaptiveThresholdMean11x11u8, ADAPTIVE_THRESH_MEAN_C, 11)
ORVB_ADAPTIVE(orvAdaptiveThresholdGaussian3x3u8, ADAPTIVE_THRESH_GAUSSIAN_C, 3)
ORVB_ADAPTIVE(orvAdaptiveThresholdGaussian5x5u8, ADAPTIVE_THRESH_GAUSSIAN_C, 5)
ORVB_ADAPTIVE(orvAdaptiveThresholdGaussian11x11u8, ADAPTIVE_THRESH_GAUSSIAN_C, 11)

}  // namespace

BENCHMARK_MAIN();
