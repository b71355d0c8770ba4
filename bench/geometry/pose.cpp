// Poses beside OpenCV: one robust Gauss-Newton step and the whole refinement
// with 500 correspondences (cv::solvePnPRefineLM with K = I, one iteration
// and its default 20), the evaluations with 10,000 correspondences
// (cv::projectPoints with K = I, which projects without the errors); 1 and 4
// workers (the pose functions run on the caller's thread; OpenCV's thread
// count is set alike).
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

// n points in a box 4..6 units in front of the camera, their normalised
// image points through a fixed pose with noise of about half a pixel at a
// focal length of 500; the start pose moved off it by a small rotation and
// shift.
struct Scene {
    // Three floats a point in from and two in to, matching the 3 and 2 that corrs() passes.
    std::vector<float> from, to;
    std::vector<uint16_t> list;
    // Row-major 3x4 poses: each row holds three rotation entries and then its shift, which puts
    // the shift at indices 3, 7 and 11.
    float truth[12], start[12];
    // The start pose again, as rotation vector and shift, the form OpenCV takes.
    double rvec[3], tvec[3];
    // The result only points into this Scene, which must outlive it and keep its vectors unchanged
    // in size.
    orvCorrespondences corrs() const {
        return {from.data(), to.data(), 3, 2, uint32_t(list.size()), list.data(), uint32_t(list.size())};
    }
};

// Rodrigues' formula: w is the axis times the angle in radians, and R is filled row by row. The
// division by th needs a nonzero w, which both calls in makeScene supply.
void rotation(const double w[3], double R[9]) {
    const double th = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    const double k[3] = {w[0] / th, w[1] / th, w[2] / th}, c = std::cos(th), s = std::sin(th);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[i * 3 + j] = (i == j ? c : 0) + (1 - c) * k[i] * k[j];
    // Adds sin times the cross-product matrix of the axis, which leaves the diagonal alone. For
    // the axis (0, 0, 1) this gives R[1] = -s and R[3] = s, a counterclockwise turn about z.
    R[1] -= s * k[2], R[2] += s * k[1], R[3] += s * k[2], R[5] -= s * k[0], R[6] -= s * k[1], R[7] += s * k[0];
}

// The seed is fixed, so each case asking for the same n works on the same scene, whether it times
// the library or OpenCV.
Scene makeScene(uint32_t n) {
    std::mt19937 g(18);
    std::uniform_real_distribution<float> box(-1, 1), noise(-1e-3f, 1e-3f);
    Scene sc;
    const double w[3] = {0.3, -0.2, 0.1}, t[3] = {0.1, -0.2, 5.0};
    double R[9];
    rotation(w, R);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) sc.truth[i * 4 + j] = float(R[i * 3 + j]);
        sc.truth[i * 4 + 3] = float(t[i]);
    }
    for (uint32_t k = 0; k < n; ++k) {
        const float X[3] = {box(g), box(g), box(g)};
        double c[3];
        for (int i = 0; i < 3; ++i) c[i] = R[i * 3] * X[0] + R[i * 3 + 1] * X[1] + R[i * 3 + 2] * X[2] + t[i];
        sc.from.insert(sc.from.end(), X, X + 3);
        // A corner of the box is at most sqrt(3) from its centre, which sits at depth 5, so c[2]
        // stays above 3.2 and the division is well defined.
        sc.to.push_back(float(c[0] / c[2] + noise(g)));
        sc.to.push_back(float(c[1] / c[2] + noise(g)));
        // 16-bit indices limit n to 65,536; the largest scene here has 10,000 points.
        sc.list.push_back(uint16_t(k));
    }
    const double w0[3] = {0.33, -0.17, 0.12}, t0[3] = {0.15, -0.1, 5.2};
    // Overwrites R, so the true pose has to be copied out before this call.
    rotation(w0, R);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) sc.start[i * 4 + j] = float(R[i * 3 + j]);
        sc.start[i * 4 + 3] = float(t0[i]);
        sc.rvec[i] = w0[i], sc.tvec[i] = t0[i];
    }
    return sc;
}

// Arguments {points, 1, workers}, named w, h, workers as scripts/bench-table
// reads them (the size column then shows points x 1).
void pointSizes(benchmark::internal::Benchmark* b, int points) {
    for (int w : {1, 4}) b->Args({points, 1, w});
    b->ArgNames({"w", "h", "workers"});
    b->UseRealTime();
}
void stepSizes(benchmark::internal::Benchmark* b) { pointSizes(b, 500); }
void evalSizes(benchmark::internal::Benchmark* b) { pointSizes(b, 10000); }

// The information block of the start pose.
struct Info {
    // proj and err hold two floats a point, invz and var one.
    std::vector<float> proj, err, invz, var;
    explicit Info(const Scene& sc) {
        const size_t n = sc.list.size();
        proj.resize(2 * n), err.resize(2 * n), invz.resize(n), var.resize(n);
        const orvCorrespondences c = sc.corrs();
        // Evaluates at the start pose because PoseOptimizeGN steps from there: the errors it is
        // given must belong to the pose it is given.
        orvGeomPoseEvaluateErrorf32(&c, reinterpret_cast<const orvPose3x4*>(sc.start), proj.data(), err.data(),
                                    invz.data(), var.data());
    }
};

void PoseOptimizeGN(benchmark::State& s) {
    orvb::label(s, "orvGeomPoseOptimizeGNf32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const Scene sc = makeScene(uint32_t(s.range(0)));
    const Info in(sc);
    alignas(8) float pose[12];
    for (auto _ : s) {
        // The step receives pose as writable memory, so it is reset on each pass; otherwise later
        // passes could pair a moved pose with errors taken at the start.
        std::memcpy(pose, sc.start, sizeof pose);
        benchmark::DoNotOptimize(orvGeomPoseOptimizeGNf32(in.proj.data(), in.err.data(), in.invz.data(),
                                                          in.var.data(), int(sc.list.size()), pose));
    }
}
BENCHMARK(PoseOptimizeGN)->Apply(stepSizes);

void PoseRefineGN(benchmark::State& s) {
    orvb::label(s, "orvGeomPoseRefineGNf32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const Scene sc = makeScene(uint32_t(s.range(0)));
    const orvCorrespondences c = sc.corrs();
    alignas(8) float pose[12];
    // No reset is needed here, as the start pose and the output are separate arguments. The 20
    // matches the iteration count of the OpenCV case it is compared with.
    for (auto _ : s) benchmark::DoNotOptimize(orvGeomPoseRefineGNf32(&c, 1, 20, 0.f, sc.start, pose));
}
BENCHMARK(PoseRefineGN)->Apply(stepSizes);

// Error selects the function at compile time, so the timed loop carries no branch for it.
template <bool Error>
void PoseEvaluate(benchmark::State& s) {
    orvb::label(s, Error ? "orvGeomPoseEvaluateErrorf32" : "orvGeomPoseEvaluatef32", "orvik");
    orvb::setThreads(int(s.range(2)));
    const Scene sc = makeScene(uint32_t(s.range(0)));
    const orvCorrespondences c = sc.corrs();
    // Not const, because the error variant uses these arrays as its output buffers and refills
    // them on each pass.
    Info in(sc);
    std::vector<uint16_t> inliers(sc.list.size());
    uint32_t num;
    alignas(8) float pose[12];
    // At the true pose the remaining errors come from the added noise alone, apart from rounding.
    std::memcpy(pose, sc.truth, sizeof pose);
    const auto* p = reinterpret_cast<const orvPose3x4*>(pose);
    for (auto _ : s) {
        if constexpr (Error)
            benchmark::DoNotOptimize(
                orvGeomPoseEvaluateErrorf32(&c, p, in.proj.data(), in.err.data(), in.invz.data(), in.var.data()));
        else
            benchmark::DoNotOptimize(orvGeomPoseEvaluatef32(&c, p, 1e-5f, inliers.data(), &num));
    }
}
BENCHMARK(PoseEvaluate<false>)->Apply(evalSizes);
BENCHMARK(PoseEvaluate<true>)->Apply(evalSizes);

#if ORVIK_HAVE_OPENCV
// Copies the scene into OpenCV's point types before timing. It reads the arrays directly and not
// through list, which gives the same pairs because list[k] is k; point 2 takes from[6] to from[8]
// and to[4], to[5].
struct CvScene {
    std::vector<cv::Point3f> obj;
    std::vector<cv::Point2f> img;
    explicit CvScene(const Scene& sc) {
        for (size_t k = 0; k < sc.list.size(); ++k)
            obj.emplace_back(sc.from[3 * k], sc.from[3 * k + 1], sc.from[3 * k + 2]),
                img.emplace_back(sc.to[2 * k], sc.to[2 * k + 1]);
    }
};

// Iterations also picks the label: 1 is set beside the single Gauss-Newton step, any other value
// beside the whole refinement.
template <int Iterations>
void cv_solvePnPRefineLM(benchmark::State& s) {
    orvb::label(s, Iterations == 1 ? "orvGeomPoseOptimizeGNf32" : "orvGeomPoseRefineGNf32", "opencv");
    orvb::setThreads(int(s.range(2)));
    const Scene sc = makeScene(uint32_t(s.range(0)));
    const CvScene cs(sc);
    const cv::Mat K = cv::Mat::eye(3, 3, CV_64F);
    // Either condition ends the refinement, so Iterations is an upper bound and a converged run
    // may stop sooner.
    const cv::TermCriteria crit(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, Iterations, FLT_EPSILON);
    for (auto _ : s) {
        cv::Mat rvec(3, 1, CV_64F, const_cast<double*>(sc.rvec)), tvec(3, 1, CV_64F, const_cast<double*>(sc.tvec));
        // solvePnPRefineLM writes its result into rvec and tvec. Without the clones it would alter
        // the const Scene through these headers, and later passes would start from an already
        // refined pose.
        rvec = rvec.clone(), tvec = tvec.clone();
        cv::solvePnPRefineLM(cs.obj, cs.img, K, cv::noArray(), rvec, tvec, crit);
        benchmark::DoNotOptimize(rvec.data);
    }
}
BENCHMARK(cv_solvePnPRefineLM<1>)->Apply(stepSizes);
BENCHMARK(cv_solvePnPRefineLM<20>)->Apply(stepSizes);

void cv_projectPoints(benchmark::State& s) {
    orvb::label(s, "orvGeomPoseEvaluateErrorf32", "opencv");
    orvb::setThreads(int(s.range(2)));
    const Scene sc = makeScene(uint32_t(s.range(0)));
    const CvScene cs(sc);
    const cv::Mat K = cv::Mat::eye(3, 3, CV_64F);
    // No clone is needed here: projectPoints takes both vectors as inputs and only reads them.
    cv::Mat rvec(3, 1, CV_64F, const_cast<double*>(sc.rvec)), tvec(3, 1, CV_64F, const_cast<double*>(sc.tvec));
    std::vector<cv::Point2f> out;
    for (auto _ : s) {
        cv::projectPoints(cs.obj, rvec, tvec, K, cv::noArray(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(cv_projectPoints)->Apply(evalSizes);
#endif

}  // namespace

BENCHMARK_MAIN();
