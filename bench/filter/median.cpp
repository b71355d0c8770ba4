// The 3x3 median beside OpenCV's medianBlur (3) (replicated border, as
// border type 2) at the same thread count, and memcpy of the same bytes.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times a 3x3 median on 8-bit planes against memcpy and OpenCV. The three cases share this subject
// and the byte count of bytesOf, so their rows can be set side by side; only the OpenCV case
// leaves threads and planes to a common helper.
constexpr const char* kSubject = "orvFilterMedian3x3u8_v3";

size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

void orvFilterMedian3x3u8_v3_replicate(benchmark::State& s) {
    orvb::label(s, kSubject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    // Source and destination are separate planes, made before the loop so that only the filter
    // call is timed.
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        orvFilterMedian3x3u8_v3(a.data, w, h, a.stride, d.data, d.stride, ORV_BORDER_REPLICATE, 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvFilterMedian3x3u8_v3_replicate)->Apply(orvb::sizes);

void memcpy_median3x3u8(benchmark::State& s) {
    orvb::label(s, kSubject, "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_median3x3u8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_medianBlur_3_u8(benchmark::State& s) {
    // The 3 is the window width; medianBlur takes no border argument and replicates edge pixels
    // itself.
    orvb::opencvPeer(s, kSubject, CV_8U, 1, bytesOf(s), [](const cv::Mat& a, cv::Mat& d) { cv::medianBlur(a, d, 3); });
}
BENCHMARK(cv_medianBlur_3_u8)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
