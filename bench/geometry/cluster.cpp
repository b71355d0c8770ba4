// One clustering step of 100,000 f32 points of 36 elements against 64
// centres, beside OpenCV's batchDistance (nearest centre of every point).
#include <vector>

#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// The points take 100000 * 36 * 4 = 14.4 MB and the centres 9216 bytes.
constexpr uint32_t kPoints = 100000, kCentres = 64, kDim = 36;

void threadArgs(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime(); }

// Both benchmarks build their own Data, but the fixed seeds 1 and 2 give them identical points and
// centres. It is built before the timed loop.
struct Data {
    std::vector<float> points = orvb::randomFloats(size_t(kPoints) * kDim, 1),
                       centres = orvb::randomFloats(size_t(kCentres) * kDim, 2);
};

void ClusterEuclideanf32(benchmark::State& s) {
    orvb::label(s, "orvClusterEuclideanf32", "orvik");
    orvb::setThreads(int(s.range(0)));
    Data d;
    std::vector<uint32_t> idx(kPoints), bind(kPoints), counts(kCentres);
    // The identity index list selects each point once, in storage order.
    for (uint32_t i = 0; i < kPoints; ++i) idx[i] = i;
    std::vector<float> nc(size_t(kCentres) * kDim), sums(kCentres);
    for (auto _ : s) {
        // The strides are in bytes: 4 * kDim = 144 for a packed row of 36 floats.
        orvClusterEuclideanf32(d.points.data(), kPoints, kDim, 4 * kDim, idx.data(), kPoints, kCentres,
                               d.centres.data(), 4 * kDim, nc.data(), counts.data(), bind.data(), sums.data());
        benchmark::ClobberMemory();
    }
    // Counts the point data alone, leaving out the centres and the outputs. The OpenCV peer uses
    // the same figure, so the rates compare directly.
    orvb::setBytes(s, size_t(kPoints) * kDim * 4);
}
BENCHMARK(ClusterEuclideanf32)->Apply(threadArgs);

#if ORVIK_HAVE_OPENCV
void BatchDistanceL2Sqr(benchmark::State& s) {
    orvb::label(s, "orvClusterEuclideanf32", "opencv");
    orvb::setThreads(int(s.range(0)));
    Data d;
    const cv::Mat p(int(kPoints), int(kDim), CV_32F, d.points.data()), c(int(kCentres), int(kDim), CV_32F, d.centres.data());
    cv::Mat dist, nidx;
    for (auto _ : s) {
        // K = 1 keeps the nearest centre per point, its index in nidx and its squared distance in
        // dist. It covers the assignment only: no new centres are computed.
        cv::batchDistance(p, c, dist, CV_32F, nidx, cv::NORM_L2SQR, 1);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, size_t(kPoints) * kDim * 4);
}
BENCHMARK(BatchDistanceL2Sqr)->Apply(threadArgs);
#endif

}  // namespace

BENCHMARK_MAIN();
