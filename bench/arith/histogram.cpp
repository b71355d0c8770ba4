// Histogram beside cv::calcHist and a memcpy of its source bytes;
// equalisation beside cv::equalizeHist.
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times counting the 256 intensities of an 8-bit image and equalising such an image, each beside
// OpenCV and memcpy rows with the same byte total. The counting rows leave the result out of that
// total, since 256 counters are tiny beside the image; the equalising rows count a byte read and a
// byte written per pixel. Sources, and the orvik destinations, are set up before the loop, so the
// loops hold the calls and a barrier that keeps their results alive.
void Histogram(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityHistogram", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    // One counter per 8-bit value, on the stack and reused by all iterations.
    alignas(128) uint32_t hist[256];
    for (auto _ : s) {
        // The row stride is the histogram's srcWidth: rows packed at 128 bytes.
        orvImageIntensityHistogram(a.data, a.stride, 0, 0, w, h, hist);
        // Makes the compiler treat the counters as used, so the work can't be dropped although
        // nothing reads them.
        benchmark::DoNotOptimize(hist);
    }
    // The 0 is the destination size per pixel: 256 x 256 counts 65536 bytes, the source alone.
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
void Equalize(benchmark::State& s) {
    orvb::label(s, "orvImageHistogramEqualizeu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        orvImageHistogramEqualizeu8(a.data, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}
BENCHMARK(Histogram)->Apply(orvb::sizes);
BENCHMARK(Equalize)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_calcHist(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityHistogram", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    // m wraps the plane; hist starts empty and is allocated by the first calcHist call, then
    // reused.
    cv::Mat m(h, w, CV_8U, a.data, a.stride), hist;
    const int channels[] = {0}, bins[] = {256};
    // OpenCV's upper bound is exclusive, so 256 is needed to include the value 255. With 256 bins
    // each bin is then one intensity wide.
    const float range[] = {0, 256};
    const float* ranges[] = {range};
    for (auto _ : s) {
        // One image, channel 0, an empty Mat for no mask, and a one-dimensional histogram.
        cv::calcHist(&m, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 0));
}
void cv_equalizeHist(benchmark::State& s) {
    orvb::label(s, "orvImageHistogramEqualizeu8", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md(h, w, CV_8U, d.data, d.stride);
    for (auto _ : s) {
        // md matches the source in size and type, so the result goes into the plane d without a
        // new allocation.
        cv::equalizeHist(ma, md);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1}, 1));
}
BENCHMARK(cv_calcHist)->Apply(orvb::sizes);
BENCHMARK(cv_equalizeHist)->Apply(orvb::sizes);
#endif

// The histogram's bandwidth reference: a memcpy of its source bytes.
void memcpy_histogram(benchmark::State& s) {
    orvb::label(s, "orvImageIntensityHistogram", "memcpy");
    // Passes the same 0 as Histogram; a different value would break the comparison.
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 0));
}
void memcpy_equalize(benchmark::State& s) {
    orvb::label(s, "orvImageHistogramEqualizeu8", "memcpy");
    // Two bytes per pixel, source and destination, as in Equalize.
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1));
}
BENCHMARK(memcpy_histogram)->Apply(orvb::sizes);
BENCHMARK(memcpy_equalize)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
