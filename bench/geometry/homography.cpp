// Homography fits beside cv::findHomography: the plain fit with 100 and 1000
// correspondences (method 0), the robust fit with 500 correspondences at 30%
// outliers (RANSAC with the same threshold, iteration bound and
// confidence); 1 and 4 workers (the fits run on the caller's thread;
// OpenCV's thread count is set alike).
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace {

// Times plain and robust homography fits on synthetic point pairs. makePairs draws from a fixed
// seed, so a library case and its OpenCV peer with the same count and outlier share fit identical
// points. corrs() lends the vectors to the library as raw pointers, so the Pairs must outlive that
// view and must not grow while it is in use; points() copies them into OpenCV's type instead. The
// size functions put the pair count in range(0) and the workers in range(1).
struct Pairs {
    std::vector<float> from, to;
    std::vector<uint16_t> list;
    orvCorrespondences corrs() const {
        // Both counts are list.size() because the list names every pair once, in order.
        return {from.data(), to.data(), 2, 2, uint32_t(list.size()), list.data(), uint32_t(list.size())};
    }
};

// n pairs in a 640x480 frame under a fixed homography with half a pixel of
// noise; a share of them moved far off.
Pairs makePairs(uint32_t n, double outliers) {
    std::mt19937 g(11);
    std::uniform_real_distribution<float> ux(0, 640), uy(0, 480), noise(-0.5f, 0.5f), off(40, 200);
    const double H[9] = {1.05, 0.1, 12.0, -0.08, 0.95, -7.0, 2e-4, -1e-4, 1.0};
    Pairs p;
    for (uint32_t i = 0; i < n; ++i) {
        // Over the frame w runs from about 0.952 at (0, 480) to 1.128 at (640, 0), so the
        // divisions below never come near zero.
        const double x = ux(g), y = uy(g), w = H[6] * x + H[7] * y + H[8];
        double u = (H[0] * x + H[1] * y + H[2]) / w + noise(g), v = (H[3] * x + H[4] * y + H[5]) / w + noise(g);
        // The outliers are the tail of the list: for n = 500 and a share of 0.3, pairs 350 to 499
        // move 40 to 200 pixels along each axis. With a share of 0 the bound is n and no pair
        // moves.
        if (i >= n * (1 - outliers)) u += off(g), v -= off(g);
        p.from.push_back(float(x)), p.from.push_back(float(y));
        p.to.push_back(float(u)), p.to.push_back(float(v));
        // 16-bit indices limit n to 65,536.
        p.list.push_back(uint16_t(i));
    }
    return p;
}

void fitSizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) {
        b->Args({100, w});
        b->Args({1000, w});
    }
    b->ArgNames({"pairs", "workers"});
    b->UseRealTime();
}
void robustSizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) b->Args({500, w});
    b->ArgNames({"pairs", "workers"});
    b->UseRealTime();
}

// In pixels: above the half-pixel noise and far below the smallest outlier shift of 40, so the two
// groups separate clearly.
constexpr float kThreshold = 3.0f;

void HomographyFit(benchmark::State& s) {
    orvb::label(s, "orvGeomHomographyFitf32", "orvik");
    orvb::setThreads(int(s.range(1)));
    const Pairs p = makePairs(uint32_t(s.range(0)), 0.0);
    const orvCorrespondences c = p.corrs();
    float h[9];
    for (auto _ : s) {
        orvGeomHomographyFitf32(&c, h);
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(HomographyFit)->Apply(fitSizes);

void HomographyRobustFit(benchmark::State& s) {
    orvb::label(s, "orvGeomHomographyRobustFitf32", "orvik");
    orvb::setThreads(int(s.range(1)));
    const Pairs p = makePairs(uint32_t(s.range(0)), 0.3);
    const orvCorrespondences c = p.corrs();
    float h[9];
    for (auto _ : s) benchmark::DoNotOptimize(orvGeomHomographyRobustFitf32(&c, h, kThreshold));
}
BENCHMARK(HomographyRobustFit)->Apply(robustSizes);

#if ORVIK_HAVE_OPENCV
std::vector<cv::Point2f> points(const std::vector<float>& v) {
    std::vector<cv::Point2f> r;
    // Takes x and y two at a time; the i + 1 test keeps the read inside v.
    for (size_t i = 0; i + 1 < v.size(); i += 2) r.emplace_back(v[i], v[i + 1]);
    return r;
}

void cv_findHomography(benchmark::State& s) {
    orvb::label(s, "orvGeomHomographyFitf32", "opencv");
    orvb::setThreads(int(s.range(1)));
    const Pairs p = makePairs(uint32_t(s.range(0)), 0.0);
    const auto a = points(p.from), b = points(p.to);
    for (auto _ : s) benchmark::DoNotOptimize(cv::findHomography(a, b, 0).data);
}
BENCHMARK(cv_findHomography)->Apply(fitSizes);

void cv_findHomographyRANSAC(benchmark::State& s) {
    orvb::label(s, "orvGeomHomographyRobustFitf32", "opencv");
    orvb::setThreads(int(s.range(1)));
    const Pairs p = makePairs(uint32_t(s.range(0)), 0.3);
    const auto a = points(p.from), b = points(p.to);
    cv::Mat mask;
    for (auto _ : s)
        benchmark::DoNotOptimize(cv::findHomography(a, b, cv::RANSAC, kThreshold, mask, 1500, 0.995).data);
}
BENCHMARK(cv_findHomographyRANSAC)->Apply(robustSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
