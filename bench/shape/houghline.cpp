// Hough lines of a 1920x1080 edge image (60 random straight lines and 1 %
// scattered edge pixels), beside OpenCV's HoughLines and HoughLinesP at the
// same thread count (one-degree angles, one-pixel distances).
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

// Draws an edge image and times line detection on it. Clearing comes first, then the lines, then
// the scattered pixels, all from one generator with a fixed seed, so the orvik and OpenCV runs in
// one build see the same image. Each benchmark makes its own scene before timing and reports the
// number of lines from its last iteration.
void lineScene(orvb::Plane& p, uint32_t w, uint32_t h) {
    std::mt19937 g(11);
    std::uniform_real_distribution<float> ux(0.f, float(w)), uy(0.f, float(h));
    // Clears row by row over w bytes only, because a row's stride may be longer than its width.
    for (uint32_t y = 0; y < h; ++y) std::fill(p.data + size_t(y) * p.stride, p.data + size_t(y) * p.stride + w, 0);
    for (int l = 0; l < 60; ++l) {
        const float x0 = ux(g), y0 = uy(g), x1 = ux(g), y1 = uy(g);
        const float len = std::hypot(x1 - x0, y1 - y0);
        // Steps of half a pixel move each coordinate by at most 0.5, so rounded points are at most
        // one pixel apart on either axis and the line has no gaps.
        for (float t = 0; t <= len; t += 0.5f) {
            const long x = std::lround(x0 + (x1 - x0) * t / len), y = std::lround(y0 + (y1 - y0) * t / len);
            // Rounding can leave the image even though the end points lie inside it: x = 1919.7
            // becomes 1920, one past the last column.
            if (x >= 0 && y >= 0 && x < long(w) && y < long(h)) p.data[size_t(y) * p.stride + size_t(x)] = 255;
        }
    }
    // At 1920x1080 this is 20,736 draws. Some may hit pixels already set, so the number of added
    // pixels can be lower.
    for (uint64_t i = 0; i < uint64_t(w) * h / 100; ++i) p.data[size_t(g() % h) * p.stride + g() % w] = 255;
}

void orvik_houghLine(benchmark::State& s) {
    orvb::label(s, "orvHoughLineu8", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h);
    lineScene(src, w, h);
    std::vector<orvHoughLine> lines(4096);
    uint32_t n = 0;
    for (auto _ : s) {
        orvHoughLineu8(src.data, w, h, src.stride, 1.0f, int32_t(lines.size()), &n, lines.data());
        benchmark::ClobberMemory();
    }
    s.counters["lines"] = n;
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(orvik_houghLine)->Name("orvik_houghLine_scene")->Apply(orvb::hdSizes);

#if ORVIK_HAVE_OPENCV
template <bool Probabilistic>
void cv_houghLine(benchmark::State& s) {
    orvb::label(s, "orvHoughLineu8", Probabilistic ? "opencv-P" : "opencv");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane src(w, h);
    lineScene(src, w, h);
    cv::Mat img(int(h), int(w), CV_8UC1, src.data, src.stride);
    size_t n = 0;
    for (auto _ : s) {
        // The two detectors return different results, hence a vector in each branch: end points as
        // four integers from HoughLinesP, distance and angle from HoughLines. Their vote
        // thresholds also differ, 50 against 150, so their line counters are not comparable.
        if (Probabilistic) {
            std::vector<cv::Vec4i> lines;
            // After the 50 votes come the shortest segment kept, 30 pixels, and the largest gap
            // bridged within one, 10.
            cv::HoughLinesP(img, lines, 1, CV_PI / 180, 50, 30, 10);
            n = lines.size();
        } else {
            std::vector<cv::Vec2f> lines;
            cv::HoughLines(img, lines, 1, CV_PI / 180, 150);
            n = lines.size();
        }
        benchmark::ClobberMemory();
    }
    s.counters["lines"] = double(n);
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(cv_houghLine<false>)->Name("cv_houghLines_scene")->Apply(orvb::hdSizes);
BENCHMARK(cv_houghLine<true>)->Name("cv_houghLinesP_scene")->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
