// FAST corners beside cv::FAST (TYPE_9_16) at the same thread count, on a
// photograph-like grey image (shapes of their own levels over a gradient,
// soft edges and grain), threshold 20, and memcpy of the image: the plain
// FAST-9 and FAST-10 detectors (no suppression) and the scored FAST-9 with
// suppression.
#include <vector>

#include "bench_util.h"
#include "features/scene.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/features2d.hpp>
#endif

namespace {

// Times corner detectors on one generated grey image, with every detector given the same threshold
// so that speeds and corner counts can be set side by side. The library's detectors go through
// runOrvik, which prepares the image and buffers and times a lambda; OpenCV's go through cvFast,
// which repeats the same preparation. Matching label strings pair each OpenCV run with its
// subject. kMax is the capacity in corners passed to the library, 1048576, and the output buffers
// must be sized from it.
constexpr uint32_t kBarrier = 20, kMax = 1u << 20;

size_t bytesOf(benchmark::State& s) { return size_t(s.range(0)) * size_t(s.range(1)); }

// f receives every buffer a detector might want, and each lambda leaves unnamed the ones its
// detector does not take, so one timing loop serves all three.
template <class F>
void runOrvik(benchmark::State& s, const char* subject, F f) {
    orvb::label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvb::scene(a, w, h);
    // A corner takes two entries in xy and one in scores. Allocating for the full kMax here keeps
    // the allocation out of the timed loop.
    std::vector<uint32_t> xy(2 * size_t(kMax)), scores(kMax), temp(3 * size_t(kMax) + h);
    uint32_t n = 0;
    for (auto _ : s) {
        f(a, w, h, xy.data(), scores.data(), temp.data(), &n);
        benchmark::DoNotOptimize(n);
        benchmark::ClobberMemory();
    }
    s.counters["corners"] = n;
    orvb::setBytes(s, bytesOf(s));
}

void orvCornerFast9u8_t20(benchmark::State& s) {
    runOrvik(s, "orvCornerFast9u8", [](orvb::Plane& a, uint32_t w, uint32_t h, uint32_t* xy, uint32_t*, uint32_t*,
                                       uint32_t* n) { orvCornerFast9u8(a.data, w, h, a.stride, kBarrier, 3, xy, kMax, n); });
}
void orvCornerFast10u8_t20(benchmark::State& s) {
    runOrvik(s, "orvCornerFast10u8", [](orvb::Plane& a, uint32_t w, uint32_t h, uint32_t* xy, uint32_t*, uint32_t*,
                                        uint32_t* n) { orvCornerFast10u8(a.data, w, h, a.stride, kBarrier, 3, xy, kMax, n); });
}
void orvCornerFast9Scoreu8_v2_t20_nms(benchmark::State& s) {
    runOrvik(s, "orvCornerFast9Scoreu8_v2 nms",
             [](orvb::Plane& a, uint32_t w, uint32_t h, uint32_t* xy, uint32_t* sc, uint32_t* t, uint32_t* n) {
                 orvCornerFast9Scoreu8_v2(a.data, w, h, a.stride, kBarrier, 3, xy, sc, kMax, n, 1, t);
             });
}
BENCHMARK(orvCornerFast9u8_t20)->Apply(orvb::sizes);
BENCHMARK(orvCornerFast10u8_t20)->Apply(orvb::sizes);
BENCHMARK(orvCornerFast9Scoreu8_v2_t20_nms)->Apply(orvb::sizes);

void memcpy_fast9(benchmark::State& s) {
    orvb::label(s, "orvCornerFast9u8", "memcpy");
    orvb::memcpyReference(s, bytesOf(s));
}
BENCHMARK(memcpy_fast9)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cvFast(benchmark::State& s, const char* subject, bool nms) {
    orvb::label(s, subject, "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane a(w, h, 1);
    orvb::scene(a, w, h);
    // A header over the plane's own memory, without a copy, so a must outlive m. Mat takes rows
    // first, hence h before w.
    const cv::Mat m(int(h), int(w), CV_8U, a.data, a.stride);
    std::vector<cv::KeyPoint> kps;
    for (auto _ : s) {
        // clear keeps the vector's capacity, so later passes need not pay again for its growth.
        kps.clear();
        cv::FAST(m, kps, int(kBarrier), nms, cv::FastFeatureDetector::TYPE_9_16);
        benchmark::ClobberMemory();
    }
    s.counters["corners"] = double(kps.size());
    orvb::setBytes(s, bytesOf(s));
}
void cv_FAST_9_16_t20(benchmark::State& s) { cvFast(s, "orvCornerFast9u8", false); }
void cv_FAST_9_16_t20_nms(benchmark::State& s) { cvFast(s, "orvCornerFast9Scoreu8_v2 nms", true); }
BENCHMARK(cv_FAST_9_16_t20)->Apply(orvb::sizes);
BENCHMARK(cv_FAST_9_16_t20_nms)->Apply(orvb::sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
