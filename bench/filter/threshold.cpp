// The fixed and Otsu thresholds beside OpenCV's threshold (binary, and
// binary with Otsu) at the same thread count, and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// One byte read and one written per pixel, for the fixed and the Otsu threshold alike. The extra
// pass over the image that a histogram takes is not counted.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

// Sets up the planes and the timing loop, and leaves the call itself to f. This way routines with
// different trailing arguments share one loop. f is a template parameter, so the lambda can be
// inlined.
template <class F>
void run(benchmark::State& s, const char* subject, F f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        f(a, d, w, h);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}

void orvFilterThresholdu8_v2_binary(benchmark::State& s) {
    run(s, "orvFilterThresholdu8_v2", [](orvb::Plane& a, orvb::Plane& d, uint32_t w, uint32_t h) {
        orvFilterThresholdu8_v2(a.data, w, h, a.stride, d.data, d.stride, 128);
    });
}
BENCHMARK(orvFilterThresholdu8_v2_binary)->Apply(orvb::sizes);

void orvFilterThresholdOtsuu8_binary(benchmark::State& s) {
    run(s, "orvFilterThresholdOtsuu8", [](orvb::Plane& a, orvb::Plane& d, uint32_t w, uint32_t h) {
        orvFilterThresholdOtsuu8(a.data, w, h, a.stride, d.data, d.stride, 0);
    });
}
BENCHMARK(orvFilterThresholdOtsuu8_binary)->Apply(orvb::sizes);

void memcpy_threshold_u8(benchmark::State& s) {
    orvb::label(s, "orvFilterThresholdu8_v2", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_threshold_u8)->Apply(orvb::sizes);

// The same copy as memcpy_threshold_u8 under the Otsu subject, so that each of the two routines
// has a reference under its own label.
void memcpy_otsu_u8(benchmark::State& s) {
    orvb::label(s, "orvFilterThresholdOtsuu8", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_otsu_u8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// THRESH_BINARY sets pixels strictly above the threshold to 255. With 127 a pixel of 128 becomes
// 255 and one of 127 becomes 0, which puts the cut at 128 for integer pixels.
void cv_threshold_binary_u8(benchmark::State& s) {
    orvb::opencvPeer(s, "orvFilterThresholdu8_v2", CV_8U, 1, bytesOf(s),
                     [](const cv::Mat& a, cv::Mat& d) { cv::threshold(a, d, 127, 255, cv::THRESH_BINARY); });
}
BENCHMARK(cv_threshold_binary_u8)->Apply(orvb::sizes);

void cv_threshold_otsu_u8(benchmark::State& s) {
    orvb::opencvPeer(s, "orvFilterThresholdOtsuu8", CV_8U, 1, bytesOf(s), [](const cv::Mat& a, cv::Mat& d) {
        // With THRESH_OTSU the threshold argument 0 is ignored: OpenCV derives the level from the
        // image's histogram.
        cv::threshold(a, d, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    });
}
BENCHMARK(cv_threshold_otsu_u8)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
