// Hough circles of a 1920x1080 grey scene (24 anti-aliased discs of radii 20
// to 120 on a noisy background), beside OpenCV's HoughCircles (gradient
// method, the same Canny threshold, vote threshold and radius range) at the
// same thread count.
#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#include "shape_masks.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Draws a disc scene and times circle detection on it in both libraries. These constants go to
// both detectors, so a change here keeps the comparison level. The radius range of 15 to 130
// encloses the drawn radii, 20 to 119. Scene, result array and scratch memory are prepared before
// the orvik loop; the last iteration's count is reported.
constexpr uint32_t kMinDist = 20, kCanny = 100, kAcc = 40, kMinR = 15, kMaxR = 130;

// Paints the discs in list order, so a later one covers an earlier one where they overlap. Centres
// may fall near the border, which leaves some discs cut off.
void discScene(orvb::Plane& p, uint32_t w, uint32_t h) {
    std::mt19937 g(12);
    struct Disc {
        float x, y, r, v;
    };
    std::vector<Disc> discs;
    for (int i = 0; i < 24; ++i)
        discs.push_back({float(g() % w), float(g() % h), float(20 + g() % 100), float(100 + g() % 156)});
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            float v = 40.f;
            for (const Disc& d : discs) {
                const float dx = float(x) - d.x, dy = float(y) - d.y;
                // Skips discs whose bounding box misses the pixel. The margin of 1 exceeds the
                // half pixel by which the soft rim reaches past the radius, so no rim is lost.
                if (std::fabs(dx) > d.r + 1 || std::fabs(dy) > d.r + 1) continue;
                // Coverage falls from 1 to 0 across one pixel at the rim. For radius 20, a
                // distance of 19.5 gives 1, 20 gives 0.5 and 20.5 gives 0.
                const float c = std::clamp(d.r + 0.5f - std::sqrt(dx * dx + dy * dy), 0.f, 1.f);
                // Blends towards the disc's grey: from 40 to a disc of 200 at coverage 0.5 gives
                // 120.
                v += (d.v - v) * c;
            }
            v += float(int(g() % 11) - 5);
            // Noise can push a bright disc past the byte range, such as 255 + 5, so the value is
            // clamped before the cast. The long literals match the type lround returns, as
            // std::clamp needs.
            p.data[size_t(y) * p.stride + x] = uint8_t(std::clamp(std::lround(v), 0l, 255l));
        }
}

void orvik_houghCircle(benchmark::State& s) {
    orvb::label(s, "orvHoughCircleu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h);
    discScene(src, w, h);
    // Work memory for the detector, 16 bytes a pixel, allocated outside the timed loop.
    std::vector<uint8_t> data(size_t(16) * w * h);
    std::vector<orvHoughCircle> circles(256);
    uint32_t n = 0;
    for (auto _ : s) {
        orvHoughCircleu8(src.data, w, h, src.stride, circles.data(), &n, uint32_t(circles.size()), kMinDist, kCanny,
                         kAcc, kMinR, kMaxR, data.data());
        benchmark::ClobberMemory();
    }
    s.counters["circles"] = n;
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(orvik_houghCircle)->Name("orvik_houghCircle_discs")->Apply(orvb::hdSizes);

#if ORVIK_HAVE_OPENCV
void cv_houghCircle(benchmark::State& s) {
    orvb::label(s, "orvHoughCircleu8", "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h);
    discScene(src, w, h);
    cv::Mat img(int(h), int(w), CV_8UC1, src.data, src.stride);
    size_t n = 0;
    for (auto _ : s) {
        // Created anew each iteration, so its allocation is part of the OpenCV time, and the count
        // must be saved before it goes out of scope.
        std::vector<cv::Vec3f> circles;
        cv::HoughCircles(img, circles, cv::HOUGH_GRADIENT, 1, kMinDist, kCanny, kAcc, kMinR, kMaxR);
        n = circles.size();
        benchmark::ClobberMemory();
    }
    s.counters["circles"] = double(n);
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(cv_houghCircle)->Name("cv_houghCircle_discs")->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
