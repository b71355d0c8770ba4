// Linear search of 10,000 source descriptors against one range of 1,000
// database descriptors (the eight nearest of each), beside OpenCV's
// BFMatcher::knnMatch (L2, k = 8) on the unit-scaled descriptors as floats.
// The search runs on the caller's thread; OpenCV is measured with 1 and 4
// threads.
#include <cmath>
#include <vector>

#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/features2d.hpp>
#endif

namespace {

// Times an exhaustive eight-nearest search in which every source descriptor meets every database
// descriptor. Both cases therefore count 10,000 x 1,000 = 10,000,000 items per iteration. data()
// creates the descriptors and their integer reciprocal lengths once, on first use; the library
// case reads those, while BFMatcher reads float rows that unitFloats prepares before the timed
// loop.
constexpr uint32_t kDb = 1000, kSrc = 10000;

double length(const uint8_t* v) {
    double s = 0;
    for (size_t k = 0; k < 36; ++k) s += double(int8_t(v[k])) * int8_t(v[k]);
    return std::sqrt(s);
}

struct Data {
    orvb::Descriptors db{kDb, 36, 11}, src{kSrc, 36, 12};
    // lut bounds the single range, 0 to 1,000, and the zeros in srcIdx send each source to that
    // range.
    std::vector<uint32_t> dbInv, srcInv, srcIdx = std::vector<uint32_t>(kSrc, 0), lut = {0, kDb};
    std::vector<uint16_t> ids = std::vector<uint16_t>(kDb, 1);
    Data() {
        // Reciprocal length in fixed point, scaled by 2^38: a length of 512 gives 2^29 =
        // 536,870,912. The result fits 32 bits only for lengths above 64.
        for (size_t i = 0; i < kDb; ++i) dbInv.push_back(uint32_t(std::ldexp(1.0, 38) / length(db.at(i))));
        for (size_t i = 0; i < kSrc; ++i) srcInv.push_back(uint32_t(std::ldexp(1.0, 38) / length(src.at(i))));
    }
};
const Data& data() {
    static const Data d;
    return d;
}

void LinearSearch8x36s8(benchmark::State& s) {
    orvb::label(s, "orvLinearSearch8x36s8", "orvik");
    orvb::setThreads(1);
    const Data& d = data();
    // Eight result slots per source, matching the capacity of 8 * kSrc passed to the call.
    std::vector<uint32_t> a(8 * kSrc), b(8 * kSrc), c(8 * kSrc);
    uint32_t found = 0;
    for (auto _ : s) {
        orvLinearSearch8x36s8(d.lut.data(), 1, reinterpret_cast<const int8_t*>(d.db.data), d.dbInv.data(),
                              d.ids.data(), kDb, reinterpret_cast<const int8_t*>(d.src.data), d.srcInv.data(),
                              d.srcIdx.data(), kSrc, nullptr, 0, 0xFFFFFFFFu, a.data(), b.data(), c.data(),
                              8 * kSrc, &found);
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kSrc) * kDb);
}
BENCHMARK(LinearSearch8x36s8)->UseRealTime()->Unit(benchmark::kMillisecond);

#if ORVIK_HAVE_OPENCV
cv::Mat unitFloats(const orvb::Descriptors& d) {
    cv::Mat m(int(d.n), 36, CV_32F);
    for (size_t i = 0; i < d.n; ++i) {
        const double l = length(d.at(i));
        for (int k = 0; k < 36; ++k) m.at<float>(int(i), k) = float(int8_t(d.at(i)[k]) / l);
    }
    return m;
}

void BFMatcherKnn8(benchmark::State& s) {
    orvb::label(s, "orvLinearSearch8x36s8", "opencv");
    orvb::setThreads(int(s.range(0)));
    const Data& d = data();
    const cv::Mat db = unitFloats(d.db), src = unitFloats(d.src);
    cv::BFMatcher matcher(cv::NORM_L2);
    std::vector<std::vector<cv::DMatch>> matches;
    for (auto _ : s) {
        // Sources are the query side and come first; swapping the arguments would find eight
        // sources for each database row instead.
        matcher.knnMatch(src, db, matches, 8);
        benchmark::ClobberMemory();
    }
    s.SetItemsProcessed(int64_t(s.iterations()) * int64_t(kSrc) * kDb);
}
BENCHMARK(BFMatcherKnn8)->Arg(1)->Arg(4)->ArgName("threads")->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
