// KD-tree of 36-element s8 descriptors: the build over 100,000 descriptors
// and 10,000 queries for 2 and 8 neighbours with 64 checks, beside OpenCV's
// FLANN KD-tree (one tree, the same checks) on the unit-scaled descriptors
// as floats. The tree runs on the caller's thread; OpenCV is measured with 1
// and 4 threads.
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/flann.hpp>
#endif

namespace {

// Times building a nearest-neighbour tree over signed 8-bit descriptors and searching it. data()
// makes one set of descriptors and reciprocal lengths on first use and shares it among the cases.
// The library takes the raw bytes with those lengths, while FLANN gets rows already scaled by
// unitFloats before timing starts. Query cases also build their tree before the timed loop, and
// items count descriptors for builds and queries for searches.
constexpr size_t kDb = 100000, kQueries = 10000;
constexpr int kChecks = 64;

struct Data {
    // These must stay declared before dbInv and qInv: members initialise in declaration order, and
    // invLengths reads the descriptors.
    orvb::Descriptors db{kDb, 36, 1}, q{kQueries, 36, 2};
    std::vector<float> dbInv, qInv;
    Data() : dbInv(invLengths(db)), qInv(invLengths(q)) {}
    static std::vector<float> invLengths(const orvb::Descriptors& d) {
        std::vector<float> inv(d.n);
        for (size_t i = 0; i < d.n; ++i) {
            double s = 0;
            // The bytes are stored unsigned but hold signed values, so 0xFF must count as -1, not
            // 255.
            for (size_t k = 0; k < 36; ++k) s += double(int8_t(d.at(i)[k])) * int8_t(d.at(i)[k]);
            // Entries 3 and 4 with the rest zero give s = 25 and an inverse of 0.2. An all-zero
            // descriptor gets 0 instead of a division by zero.
            inv[i] = s > 0 ? float(1 / std::sqrt(s)) : 0.f;
        }
        return inv;
    }
    const int8_t* dbp() const { return reinterpret_cast<const int8_t*>(db.data); }
    const int8_t* qp(size_t i) const { return reinterpret_cast<const int8_t*>(q.at(i)); }
};
const Data& data() {
    static const Data d;
    return d;
}

void KDTreeBuild(benchmark::State& s) {
    orvb::label(s, "orvKDTreeCreate36s8f32", "orvik");
    orvb::setThreads(1);
    const Data& d = data();
    for (auto _ : s) {
        orvKDTree36s8f32* h = nullptr;
        orvKDTreeCreate36s8f32(d.dbp(), d.dbInv.data(), int32_t(kDb), &h);
        // Destroying the tree in the loop keeps memory from growing with the iterations, and its
        // cost is part of the measured time.
        orvKDTreeDestroy36s8f32(h);
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kDb));
}

void KDTreeQuery(benchmark::State& s) {
    orvb::label(s, s.range(0) == 2 ? "orvKDTreeQuery36s8f32 k=2" : "orvKDTreeQuery36s8f32 k=8", "orvik");
    orvb::setThreads(1);
    const Data& d = data();
    orvKDTree36s8f32* h = nullptr;
    orvKDTreeCreate36s8f32(d.dbp(), d.dbInv.data(), int32_t(kDb), &h);
    const int32_t k = int32_t(s.range(0));
    // Sized for 8, the largest k registered below; a larger k needs larger buffers.
    std::vector<int32_t> idx(8);
    std::vector<float> dist(8);
    uint32_t found = 0;
    for (auto _ : s) {
        for (size_t i = 0; i < kQueries; ++i)
            orvKDTreeQuery36s8f32(h, d.qp(i), d.qInv[i], k, 2.f, kChecks, nullptr, &found, idx.data(), dist.data());
        benchmark::ClobberMemory();
    }
    orvKDTreeDestroy36s8f32(h);
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kQueries));
}

#if ORVIK_HAVE_OPENCV
cv::Mat unitFloats(const orvb::Descriptors& d, const std::vector<float>& inv) {
    cv::Mat m(int(d.n), 36, CV_32F);
    // Rows of unit length make L2 order follow the angle between descriptors, as the squared
    // distance is 2 - 2 cos.
    for (size_t i = 0; i < d.n; ++i)
        for (int k = 0; k < 36; ++k) m.at<float>(int(i), k) = float(int8_t(d.at(i)[k])) * inv[i];
    return m;
}

void FlannBuild(benchmark::State& s) {
    orvb::label(s, "orvKDTreeCreate36s8f32", "opencv");
    orvb::setThreads(int(s.range(0)));
    const Data& d = data();
    const cv::Mat m = unitFloats(d.db, d.dbInv);
    for (auto _ : s) {
        // The index is also destroyed at the end of each pass, so teardown is timed here as in
        // KDTreeBuild.
        cv::flann::Index index(m, cv::flann::KDTreeIndexParams(1));
        benchmark::DoNotOptimize(&index);
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kDb));
}

void FlannQuery(benchmark::State& s) {
    const int k = int(s.range(0));
    orvb::label(s, k == 2 ? "orvKDTreeQuery36s8f32 k=2" : "orvKDTreeQuery36s8f32 k=8", "opencv");
    orvb::setThreads(int(s.range(1)));
    const Data& d = data();
    const cv::Mat m = unitFloats(d.db, d.dbInv), q = unitFloats(d.q, d.qInv);
    cv::flann::Index index(m, cv::flann::KDTreeIndexParams(1));
    cv::Mat idx, dist;
    for (auto _ : s) {
        // One call answers all 10,000 queries, whereas KDTreeQuery makes one call per query.
        index.knnSearch(q, idx, dist, k, cv::flann::SearchParams(kChecks));
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kQueries));
}
BENCHMARK(FlannBuild)->Arg(1)->Arg(4)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FlannQuery)
    ->Args({2, 1})->Args({2, 4})->Args({8, 1})->Args({8, 4})
    ->ArgNames({"k", "threads"})->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(KDTreeBuild)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KDTreeQuery)->Arg(2)->Arg(8)->ArgName("k")->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
