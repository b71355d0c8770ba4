// Camera model: projection and undistortion of 100,000 points on 1 and 4
// workers, beside cv::projectPoints and cv::undistortPoints (two fixed
// iterations) at the same thread count.
#include <cmath>
#include <random>
#include <vector>

#include "bench_util.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#endif

namespace {

// The one lens used by both sides: cameraMatrix() and kDist below rebuild it in OpenCV's layout.
// The initialiser is positional, so the values must stay in the order of the struct's fields.
const orvCameraCalibration kLens{525.0f, 520.0f, 319.5f, 239.5f, 0.12f, -0.03f, 0.001f, -0.0015f};
// A small rotation about y and a translation that puts the points ahead.
const float kPose[12] = {0.9950042f, 0, 0.0998334f, 0.1f, 0, 1, 0, -0.05f, -0.0998334f, 0, 0.9950042f, 4.0f};

// Resizes v to n * dims and fills it with values in [-range, range). The seed is fixed, so the
// library and OpenCV benchmarks get identical points for the same n, dims and range.
void points(std::vector<float>& v, size_t n, int dims, float range) {
    std::mt19937 g(5);
    std::uniform_real_distribution<float> u(-range, range);
    v.resize(n * dims);
    for (float& x : v) x = u(g);
}

// The second argument is a constant 1 that keeps the worker count in range(2), the position the
// image benchmarks use.
void sizes(benchmark::internal::Benchmark* b) {
    for (int w : {1, 4}) b->Args({100000, 1, w});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}

void ProjectPoints(benchmark::State& s) {
    orvb::label(s, "orvGeomProjectPoint3xNf32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const uint32_t n = uint32_t(s.range(0));
    std::vector<float> xyz, cam(2 * n), dev(2 * n);
    std::vector<uint32_t> flags(n);
    // Coordinates within 1 of the origin stay in front of the camera: the smallest depth under
    // kPose is about 4 - 0.0998 - 0.995 = 2.9, so no projection divides by zero.
    points(xyz, n, 3, 1.0f);
    for (auto _ : s) {
        // The strides are in bytes: 12 for a packed xyz triple and 8 for an xy pair.
        orvGeomProjectPoint3xNf32(kPose, &kLens, xyz.data(), 12, n, cam.data(), dev.data(), 8, flags.data());
        benchmark::DoNotOptimize(dev.data());
    }
    // Per point, 12 bytes are read, and 8 for cam, 8 for dev and 4 for the flag are written.
    orvb::setBytes(s, size_t(n) * (12 + 8 + 8 + 4));
}
BENCHMARK(ProjectPoints)->Apply(sizes);

void UndistortPoints(benchmark::State& s) {
    orvb::label(s, "orvGeomUndistortPoint2xNf32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const uint32_t n = uint32_t(s.range(0));
    orvCameraCalibration inv = kLens;
    // This call takes the calibration with reciprocal focal lengths, unlike the projection, which
    // gets kLens as it is. The copy leaves the shared constant untouched.
    inv.fx = 1.0f / kLens.fx, inv.fy = 1.0f / kLens.fy;
    std::vector<float> dev, cam(2 * n);
    points(dev, n, 2, 300.0f);
    // Moves the points from a range around 0 to one around the image centre: x falls in [20, 620)
    // and y in [-60, 540).
    for (size_t i = 0; i < dev.size(); i += 2) dev[i] += 320.0f, dev[i + 1] += 240.0f;
    for (auto _ : s) {
        orvGeomUndistortPoint2xNf32(&inv, dev.data(), 8, n, cam.data(), 8);
        benchmark::DoNotOptimize(cam.data());
    }
    orvb::setBytes(s, size_t(n) * 16);
}
BENCHMARK(UndistortPoints)->Apply(sizes);

#if ORVIK_HAVE_OPENCV
cv::Matx33d cameraMatrix() { return {kLens.fx, 0, kLens.cx, 0, kLens.fy, kLens.cy, 0, 0, 1}; }
// OpenCV's order is k1, k2, p1, p2, k3. The last term is 0 because kLens has no third radial
// coefficient in use here.
const std::vector<double> kDist{kLens.k1, kLens.k2, kLens.p1, kLens.p2, 0.0};

void cv_projectPoints(benchmark::State& s) {
    orvb::label(s, "orvGeomProjectPoint3xNf32", "opencv");
    orvb::setThreads(int(s.range(2)));
    const int n = int(s.range(0));
    std::vector<float> xyz;
    points(xyz, size_t(n), 3, 1.0f);
    const cv::Mat obj(n, 1, CV_32FC3, xyz.data());
    cv::Mat R(3, 3, CV_64F), rvec, t(3, 1, CV_64F);
    // kPose is a row-major 3x4 matrix: the first three entries of a row go to R and the fourth to
    // t. For r = 2 the translation is kPose[11] = 4.
    for (int r = 0; r < 3; ++r) {
        for (int k = 0; k < 3; ++k) R.at<double>(r, k) = kPose[4 * r + k];
        t.at<double>(r) = kPose[4 * r + 3];
    }
    // projectPoints takes the rotation as a vector, so the matrix is converted once, outside the
    // timed loop.
    cv::Rodrigues(R, rvec);
    cv::Mat img;
    for (auto _ : s) {
        cv::projectPoints(obj, rvec, t, cameraMatrix(), kDist, img);
        benchmark::DoNotOptimize(img.data);
    }
    orvb::setBytes(s, size_t(n) * (12 + 8 + 8 + 4));
}
BENCHMARK(cv_projectPoints)->Apply(sizes);

void cv_undistortPoints(benchmark::State& s) {
    orvb::label(s, "orvGeomUndistortPoint2xNf32", "opencv");
    orvb::setThreads(int(s.range(2)));
    const int n = int(s.range(0));
    std::vector<float> dev;
    points(dev, size_t(n), 2, 300.0f);
    for (size_t i = 0; i < dev.size(); i += 2) dev[i] += 320.0f, dev[i + 1] += 240.0f;
    const cv::Mat src(n, 1, CV_32FC2, dev.data());
    cv::Mat dst;
    for (auto _ : s) {
        // Without R and P the result is in normalised coordinates, not pixels. The criterion is
        // the iteration count alone, so the 0 for epsilon plays no part.
        cv::undistortPoints(src, dst, cameraMatrix(), kDist, cv::noArray(), cv::noArray(),
                            cv::TermCriteria(cv::TermCriteria::COUNT, 2, 0));
        benchmark::DoNotOptimize(dst.data);
    }
    orvb::setBytes(s, size_t(n) * 16);
}
BENCHMARK(cv_undistortPoints)->Apply(sizes);
#endif

}  // namespace

BENCHMARK_MAIN();
