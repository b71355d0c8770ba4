// Harris corners, the Harris score map and good features to track beside
// cv::cornerHarris and cv::goodFeaturesToTrack at the same thread count, on
// the photograph-like grey image, and memcpy of the image. The integer
// detector has no OpenCV equivalent (halved differences, binomial 5x5,
// integer response): cv::cornerHarris (3x3 Sobel, block 5) stands beside it.
#include <vector>

#include "bench_util.h"
#include "features/scene.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times Harris-type detectors and OpenCV's counterparts on one generated grey image. A Setup
// labels the run, sets the worker count and draws the image; the benchmark then allocates its
// outputs and enters the timed loop, so none of that preparation is measured. The byte count used
// for the rates is the input image alone, one byte per pixel, 2073600 at 1920x1080. Because all
// the runs here use it, the single memcpy benchmark serves as reference for each of them.
size_t bytesOf(benchmark::State& s) { return size_t(s.range(0)) * size_t(s.range(1)); }

struct Setup {
    // w and h must stay declared before a: members are initialised in declaration order, and the
    // plane's constructor reads both.
    uint32_t w, h;
    orvb::Plane a;
    Setup(benchmark::State& s, const char* subject, const char* impl)
        : w(uint32_t(s.range(0))), h(uint32_t(s.range(1))), a(w, h, 1) {
        orvb::label(s, subject, impl);
        orvb::setThreads(int(s.range(2)));
        orvb::scene(a, w, h);
    }
};

void orvCornerHarrisu8_t1000(benchmark::State& s) {
    Setup u(s, "orvCornerHarrisu8", "orvik");
    std::vector<uint32_t> xy(2 * 100000);
    uint32_t n = 0;
    for (auto _ : s) {
        orvCornerHarrisu8(u.a.data, u.w, u.h, u.a.stride, 5, xy.data(), 100000, &n, 1000);
        benchmark::ClobberMemory();
    }
    s.counters["corners"] = n;
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvCornerHarrisu8_t1000)->Apply(orvb::sizes);

void orvCornerHarrisScoreu8_k3_b5(benchmark::State& s) {
    Setup u(s, "orvCornerHarrisScoreu8", "orvik");
    std::vector<float> resp(size_t(u.w) * u.h);
    std::vector<uint32_t> xy(2 * 100000);
    uint32_t n = 0;
    for (auto _ : s) {
        // resp is packed without padding, and its stride is given in bytes: 640 floats per row
        // make 2560. The values 0.04, 3 and 5 match those given to cv::cornerHarris below.
        orvCornerHarrisScoreu8(u.a.data, u.w, u.h, u.a.stride, resp.data(), 4 * u.w, xy.data(), 100000, &n, 1e-4f, 0.04f,
                               3, 5, 1, 5.f, 0);
        benchmark::ClobberMemory();
    }
    s.counters["corners"] = n;
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvCornerHarrisScoreu8_k3_b5)->Apply(orvb::sizes);

void orvGoodFeatureToTracku8_1000(benchmark::State& s) {
    Setup u(s, "orvGoodFeatureToTracku8", "orvik");
    std::vector<uint32_t> xy(2 * 1000);
    uint32_t n = 0;
    for (auto _ : s) {
        orvGoodFeatureToTracku8(u.a.data, u.w, u.h, u.a.stride, 10.f, 5, 20.f, xy.data(), 1000, &n);
        benchmark::ClobberMemory();
    }
    s.counters["corners"] = n;
    orvb::setBytes(s, bytesOf(s));
}
BENCHMARK(orvGoodFeatureToTracku8_1000)->Apply(orvb::sizes);

void memcpy_harris(benchmark::State& s) {
    orvb::label(s, "orvCornerHarrisu8", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_harris)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
// f writes into an object its caller captured by reference, so OpenCV allocates that output on the
// first pass and can reuse it on later ones.
template <class F>
void cvRun(benchmark::State& s, const char* subject, F f) {
    Setup u(s, subject, "opencv");
    const cv::Mat m(int(u.h), int(u.w), CV_8U, u.a.data, u.a.stride);
    for (auto _ : s) {
        f(m);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, bytesOf(s));
}
void cv_cornerHarris_k3_b5(benchmark::State& s) {
    cv::Mat dst;
    // OpenCV takes the block size before the Sobel aperture, so 5, 3 here is the same setting as
    // the 3, 5 in the library's call.
    cvRun(s, "orvCornerHarrisScoreu8", [&](const cv::Mat& m) { cv::cornerHarris(m, dst, 5, 3, 0.04, cv::BORDER_REPLICATE); });
}
void cv_cornerHarris_beside_integer(benchmark::State& s) {
    cv::Mat dst;
    cvRun(s, "orvCornerHarrisu8", [&](const cv::Mat& m) { cv::cornerHarris(m, dst, 5, 3, 0.04, cv::BORDER_REPLICATE); });
}
void cv_goodFeaturesToTrack_1000(benchmark::State& s) {
    std::vector<cv::Point2f> pts;
    // The cap of 1000 corners equals the subject's. OpenCV reads 0.01 as a fraction of the
    // strongest response and 10.0 as the least distance between corners in pixels.
    cvRun(s, "orvGoodFeatureToTracku8", [&](const cv::Mat& m) { cv::goodFeaturesToTrack(m, pts, 1000, 0.01, 10.0); });
}
BENCHMARK(cv_cornerHarris_k3_b5)->Apply(orvb::sizes);
BENCHMARK(cv_cornerHarris_beside_integer)->Apply(orvb::sizes);
BENCHMARK(cv_goodFeaturesToTrack_1000)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
