// The three-point pose beside cv::solveP3P (the P3P and AP3P methods, camera
// matrix the identity): 10,000 random scenes per iteration, the same ones
// for every solver; 1 and 4 workers (the estimator runs on the caller's
// thread; OpenCV's thread count is set alike).
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace {

constexpr int kScenes = 10000;

struct Scenes {
    std::vector<float> from, to;  // 9 and 6 floats a scene
};

// Points 1 to 4 units in front of a camera at a random pose, projected
// exactly (normalised image coordinates).
const Scenes& scenes() {
    static const Scenes s = [] {
        Scenes r;
        std::mt19937 g(71);
        std::uniform_real_distribution<double> u(-1, 1), z(1, 4);
        for (int k = 0; k < kScenes; ++k) {
            double a[3] = {u(g), u(g), u(g)};
            const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
            for (double& v : a) v /= n;
            const double th = u(g) * M_PI, c = std::cos(th), sn = std::sin(th), C = 1 - c;
            const double R[9] = {c + a[0] * a[0] * C,         a[0] * a[1] * C - a[2] * sn, a[0] * a[2] * C + a[1] * sn,
                                 a[1] * a[0] * C + a[2] * sn, c + a[1] * a[1] * C,         a[1] * a[2] * C - a[0] * sn,
                                 a[2] * a[0] * C - a[1] * sn, a[2] * a[1] * C + a[0] * sn, c + a[2] * a[2] * C};
            const double t[3] = {u(g), u(g), u(g)};
            for (int i = 0; i < 3; ++i) {
                const double d = z(g), cam[3] = {u(g) * 0.6 * d - t[0], u(g) * 0.6 * d - t[1], d - t[2]};
                for (int q = 0; q < 3; ++q)
                    r.from.push_back(float(R[q] * cam[0] + R[3 + q] * cam[1] + R[6 + q] * cam[2]));
                r.to.push_back(float((cam[0] + t[0]) / d));
                r.to.push_back(float((cam[1] + t[1]) / d));
            }
        }
        return r;
    }();
    return s;
}

// w: the scenes of one iteration (h 1), as scripts/bench-table reads sizes.
void sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) b->Args({kScenes, 1, w});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

void ThreePointPose(benchmark::State& s) {
    orvb::label(s, "orvGeom3PointPoseEstimatef32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const Scenes& sc = scenes();
    static const uint16_t idx[3] = {0, 1, 2};
    float poses[48];
    uint32_t n = 0;
    for (auto _ : s) {
        for (int k = 0; k < kScenes; ++k) {
            const orvCorrespondences c = {&sc.from[9 * k], &sc.to[6 * k], 3, 2, 3, idx, 3};
            orvGeom3PointPoseEstimatef32(&c, poses, &n);
            benchmark::DoNotOptimize(n);
        }
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * kScenes);
}
BENCHMARK(ThreePointPose)->Apply(sizes);

#if ORVIK_HAVE_OPENCV
// AP3P is reported beside as impl opencv_ap3p (outside the table's ratios).
void solveP3PWith(benchmark::State& s, int method) {
    orvb::label(s, "orvGeom3PointPoseEstimatef32", method == cv::SOLVEPNP_P3P ? "opencv" : "opencv_ap3p");
    orvb::setThreads(int(s.range(2)));
    const Scenes& sc = scenes();
    std::vector<std::vector<cv::Point3f>> obj(kScenes);
    std::vector<std::vector<cv::Point2f>> img(kScenes);
    for (int k = 0; k < kScenes; ++k)
        for (int i = 0; i < 3; ++i) {
            const float* w = &sc.from[9 * k + 3 * i];
            obj[k].emplace_back(w[0], w[1], w[2]);
            img[k].emplace_back(sc.to[6 * k + 2 * i], sc.to[6 * k + 2 * i + 1]);
        }
    const cv::Mat K = cv::Mat::eye(3, 3, CV_64F);
    std::vector<cv::Mat> rv, tv;
    for (auto _ : s) {
        for (int k = 0; k < kScenes; ++k)
            benchmark::DoNotOptimize(cv::solveP3P(obj[k], img[k], K, cv::noArray(), rv, tv, method));
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * kScenes);
}
void cv_solveP3P(benchmark::State& s) { solveP3PWith(s, cv::SOLVEPNP_P3P); }
void cv_solveP3P_AP3P(benchmark::State& s) { solveP3PWith(s, cv::SOLVEPNP_AP3P); }
BENCHMARK(cv_solveP3P)->Apply(sizes);
BENCHMARK(cv_solveP3P_AP3P)->Apply(sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
