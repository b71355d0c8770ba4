// Bilateral filters beside OpenCV's bilateralFilter (d = 5, 7, 9 with the
// default sigmas, sigmaColor 50) at the same thread count, and memcpy of the
// same bytes; the recursive filter beside memcpy (no OpenCV peer).
#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times three fixed-size bilateral filters and a recursive one through a common runner that
// prepares a source and a destination plane and calls the filter once per iteration. Filters with
// extra parameters are wrapped so that they fit the runner's six arguments. The fixed sizes each
// have an OpenCV peer under the same label, and all runs report the byte count computed here.
size_t bytesOf(benchmark::State& s) { return orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1}, 1); }

// Accepts anything callable with source, width, height, source stride, destination and destination
// stride. The planes are allocated once before the loop, so allocation is not timed.
template <class F>
void run(benchmark::State& s, const char* subject, F&& f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1), d(w, h, 2);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}

// The function is passed as it stands, since its parameters already fit the runner's call; the
// next two work the same way.
void orvBilateralFilter5x5u8_default(benchmark::State& s) { run(s, "orvBilateralFilter5x5u8", orvBilateralFilter5x5u8); }
void orvBilateralFilter7x7u8_default(benchmark::State& s) { run(s, "orvBilateralFilter7x7u8", orvBilateralFilter7x7u8); }
void orvBilateralFilter9x9u8_default(benchmark::State& s) { run(s, "orvBilateralFilter9x9u8", orvBilateralFilter9x9u8); }
void orvBilateralFilterRecursiveu8_run(benchmark::State& s) {
    // The lambda supplies the two trailing parameters, 0.3 and 0.1, which the runner knows nothing
    // about.
    run(s, "orvBilateralFilterRecursiveu8", [](uint8_t* a, uint32_t w, uint32_t h, uint32_t as, uint8_t* d, uint32_t ds) {
        orvBilateralFilterRecursiveu8(a, w, h, as, d, ds, 0.3f, 0.1f);
    });
}
BENCHMARK(orvBilateralFilter5x5u8_default)->Apply(orvb::sizes);
BENCHMARK(orvBilateralFilter7x7u8_default)->Apply(orvb::sizes);
BENCHMARK(orvBilateralFilter9x9u8_default)->Apply(orvb::sizes);
BENCHMARK(orvBilateralFilterRecursiveu8_run)->Apply(orvb::sizes);

// One copy benchmark is enough here: the byte count depends on the image size and not on the
// kernel, so the figure also applies to the other filters. It appears under the 5x5 label.
void memcpy_bilateral(benchmark::State& s) {
    orvb::label(s, "orvBilateralFilter5x5u8", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_bilateral)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// The colour sigma is fixed at 50, while the spatial sigma comes from the caller and grows with
// the diameter as (d - 1) / 4: 1.0 for 5, 1.5 for 7 and 2.0 for 9. A new size needs its own
// matching value.
void cvBilateral(benchmark::State& s, const char* subject, int d, double sigmaSpace) {
    orvb::opencvPeer(s, subject, CV_8U, 1, bytesOf(s), [d, sigmaSpace](const cv::Mat& a, cv::Mat& o) {
        cv::bilateralFilter(a, o, d, 50.0, sigmaSpace);
    });
}
void cv_bilateralFilter_5(benchmark::State& s) { cvBilateral(s, "orvBilateralFilter5x5u8", 5, 1.0); }
void cv_bilateralFilter_7(benchmark::State& s) { cvBilateral(s, "orvBilateralFilter7x7u8", 7, 1.5); }
void cv_bilateralFilter_9(benchmark::State& s) { cvBilateral(s, "orvBilateralFilter9x9u8", 9, 2.0); }
BENCHMARK(cv_bilateralFilter_5)->Apply(orvb::sizes);
BENCHMARK(cv_bilateralFilter_7)->Apply(orvb::sizes);
BENCHMARK(cv_bilateralFilter_9)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
