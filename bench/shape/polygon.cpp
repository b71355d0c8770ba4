// Convex hull of a 100,000-point chain and a convex fill at 1920x1080,
// beside OpenCV's convexHull and fillConvexPoly.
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

// A star-shaped simple polygon of n points around (1000, 1000).
std::vector<uint32_t> chain(uint32_t n) {
    // Each point gets its own angular slot. As u stays below 0.9, point i lies before the start of
    // slot i + 1, so the angles increase and the outline does not cross itself before rounding.
    // With n = 4, i = 1 and u = 0.5, the angle is 1.5 quarters of a turn.
    std::mt19937 g(5);
    std::uniform_real_distribution<double> r(200, 900), u(0, 0.9);
    std::vector<uint32_t> v;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * (i + u(g)) / n, d = r(g);
        // Radii from 200 to 900 around 1000 keep coordinates between 100 and 1900, so the cast to
        // unsigned meets no negative value. x and y are stored alternately, two entries a point.
        v.push_back(uint32_t(1000 + d * std::cos(a)));
        v.push_back(uint32_t(1000 + d * std::sin(a)));
    }
    return v;
}

// A convex polygon spanning most of a 1920x1080 image.
std::vector<uint32_t> bigConvex() {
    std::vector<uint32_t> v;
    // 64 points on an ellipse, x from 60 to 1860 and y from 20 to 1060, so the polygon fits the
    // image without clipping.
    for (int i = 0; i < 64; ++i) {
        const double a = 6.283185307179586 * i / 64;
        v.push_back(uint32_t(960 + 900 * std::cos(a)));
        v.push_back(uint32_t(540 + 520 * std::sin(a)));
    }
    return v;
}

// w: the points (one row of them).
void hullArgs(benchmark::internal::Benchmark* b) {
    for (int n : {1, 4}) b->Args({100000, 1, n});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

void orvik_hull(benchmark::State& s) {
    orvb::label(s, "orvFindConvexHull", "orvik");
    orvb::setThreads(int(s.range(2)));
    const auto pts = chain(uint32_t(s.range(0)));
    // The hull has room for all the input points and one more pair; tmp is work space of twice the
    // input length. Both are allocated before timing.
    std::vector<uint32_t> hull(pts.size() + 2), tmp(2 * pts.size());
    uint32_t n = 0;
    for (auto _ : s) {
        // The length passed is the number of coordinates, 200,000 for 100,000 points. The convex
        // fill below is given the number of points instead.
        orvFindConvexHull(pts.data(), uint32_t(pts.size()), hull.data(), &n, tmp.data());
        benchmark::DoNotOptimize(n);
    }
    orvb::setBytes(s, pts.size() * 4);
}
BENCHMARK(orvik_hull)->Apply(hullArgs);

void orvik_fillConvex(benchmark::State& s) {
    orvb::label(s, "orvFillConvexPolyu8", "orvik");
    orvb::setThreads(int(s.range(2)));
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    const auto poly = bigConvex();
    orvb::Plane d(w, h);
    const uint8_t c = 200;
    for (auto _ : s) {
        // The vector holds x, y pairs, so half its size is the point count, 64.
        orvFillConvexPolyu8(uint32_t(poly.size() / 2), poly.data(), 1, &c, d.data, w, h, d.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(orvik_fillConvex)->Apply(orvb::hdSizes);

#if ORVIK_HAVE_OPENCV
void cv_hull(benchmark::State& s) {
    orvb::label(s, "orvFindConvexHull", "opencv");
    orvb::setThreads(int(s.range(2)));
    const auto pts = chain(uint32_t(s.range(0)));
    std::vector<cv::Point> p;
    // Regroups the flat pairs into cv::Point before timing, so the conversion does not count
    // against OpenCV.
    for (size_t i = 0; i < pts.size(); i += 2) p.emplace_back(int(pts[i]), int(pts[i + 1]));
    std::vector<cv::Point> hull;
    for (auto _ : s) {
        cv::convexHull(p, hull);
        benchmark::DoNotOptimize(hull.data());
    }
    orvb::setBytes(s, pts.size() * 4);
}
BENCHMARK(cv_hull)->Apply(hullArgs);

void cv_fillConvex(benchmark::State& s) {
    orvb::label(s, "orvFillConvexPolyu8", "opencv");
    orvb::setThreads(int(s.range(2)));
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    const auto poly = bigConvex();
    std::vector<cv::Point> p;
    for (size_t i = 0; i < poly.size(); i += 2) p.emplace_back(int(poly[i]), int(poly[i + 1]));
    cv::Mat d = cv::Mat::zeros(int(h), int(w), CV_8UC1);
    for (auto _ : s) {
        // The final 0 is the number of fractional bits in the coordinates: they are whole pixels.
        cv::fillConvexPoly(d, p, cv::Scalar(200), cv::LINE_8, 0);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(w) * h);
}
BENCHMARK(cv_fillConvex)->Apply(orvb::hdSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
