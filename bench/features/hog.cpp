// HOG extraction (cells of 8, blocks of 16 every 8, 9 bins) at 640 x 480 and
// 1920 x 1080 from precomputed strength and orientation images, beside
// cv::HOGDescriptor::compute (a peer only: it takes the image and computes
// its own gradients).
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/objdetect.hpp>
#endif

namespace {

// Times HOG extraction from made-up strength and orientation arrays, with OpenCV's descriptor as a
// peer. orvHOGInit has to run first: it reports the descriptor length that sizes v and yields the
// handle that each extraction uses, which is released after the loop. The third argument is the
// method here, not a worker count, so the OpenCV run fixes its threads at 1.
void HOGExtract(benchmark::State& s) {
    orvb::label(s, "orvExtractHOGu16", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1)), method = uint32_t(s.range(2));
    std::vector<uint16_t> strength(size_t(w) * h), orientation(size_t(w) * h);
    // Multiplying by the index scatters the values without a random generator, and orientations
    // stay within 0 to 179: for i = 1, 40503 >> 7 is 316, and 316 % 180 gives 136.
    for (size_t i = 0; i < strength.size(); ++i)
        strength[i] = uint16_t((i * 2654435761u) >> 22), orientation[i] = uint16_t((i * 40503u >> 7) % 180);
    uint32_t length = 0;
    void* handle = nullptr;
    orvHOGInit(w, h, 8, 16, 8, 9, method, &length, &handle);
    std::vector<uint16_t> v(length);
    for (auto _ : s) {
        orvExtractHOGu16(strength.data(), w, h, 0, orientation.data(), 0, 8, 16, 8, 9, method, v.data(), length, handle);
        benchmark::ClobberMemory();
    }
    orvHOGDeInit(handle);
}
BENCHMARK(HOGExtract)->Args({640, 480, 0})->Args({1920, 1080, 0})->Args({1920, 1080, 2})->ArgNames({"w", "h", "method"})->UseRealTime();

#if ORVIK_HAVE_OPENCV
void cv_HOGDescriptor(benchmark::State& s) {
    orvb::label(s, "orvExtractHOGu16", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    cv::setNumThreads(1);
    orvb::Plane a(w, h, 1);
    cv::Mat m(h, w, CV_8U, a.data, a.stride);
    // The window is the image rounded down to whole cells of 8, so compute describes one window
    // covering the frame.
    cv::HOGDescriptor hog(cv::Size(w / 8 * 8, h / 8 * 8), cv::Size(16, 16), cv::Size(8, 8), cv::Size(8, 8), 9);
    std::vector<float> d;
    for (auto _ : s) {
        hog.compute(m, d);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(cv_HOGDescriptor)->Args({640, 480, 0})->Args({1920, 1080, 0})->ArgNames({"w", "h", "method"})->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
