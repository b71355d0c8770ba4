// Hamming distances of one 64-byte query to 100,000 descriptors, four at a
// call, beside OpenCV's batchDistance and brute-force matcher (Hamming) and
// a memcpy of the descriptor bytes.
#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>
#endif

namespace {

// Times Hamming distances from one query to a whole descriptor set, each method as its own Google
// Benchmark case. The library and OpenCV cases construct database and query with the same
// arguments, and the copy case moves as many bytes as the database holds. Each case takes its
// worker count from range(0), prepares its data before the timed loop and passes the same
// 6,400,000 bytes to setBytes, so the reported rates compare directly.
constexpr size_t kDescriptors = 100000, kBytes = 64;

void threadArgs(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime(); }

void HammingDistance64x4u8(benchmark::State& s) {
    orvb::label(s, "orvHammingDistance64x4u8", "orvik");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, kBytes, 1), q(1, kBytes, 2);
    std::vector<uint32_t> out(kDescriptors);
    for (auto _ : s) {
        // The step of 4 needs kDescriptors to be a multiple of 4: 25,000 calls, the last with j =
        // 99,996 for results 99,996 to 99,999.
        for (size_t j = 0; j < kDescriptors; j += 4) {
            const uint8_t* b = db.at(j);
            // The offsets 64, 128 and 192 are multiples of kBytes written out, so they must change
            // with it.
            orvHammingDistance64x4u8(q.data, b, b + 64, b + 128, b + 192, out.data() + j);
        }
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}

void DescriptorCopy(benchmark::State& s) {
    orvb::label(s, "orvHammingDistance64x4u8", "memcpy");
    orvb::StripedCopy copy(kDescriptors * kBytes, int(s.range(0)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}

#if ORVIK_HAVE_OPENCV
void BatchDistanceHamming(benchmark::State& s) {
    orvb::label(s, "orvHammingDistance64x4u8", "opencv");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, kBytes, 1), q(1, kBytes, 2);
    // These headers wrap the descriptor memory without copying, so db and q must outlive them.
    const cv::Mat m(int(kDescriptors), int(kBytes), CV_8U, db.data), qm(1, int(kBytes), CV_8U, q.data);
    cv::Mat dist;
    for (auto _ : s) {
        cv::batchDistance(qm, m, dist, CV_32S, cv::noArray(), cv::NORM_HAMMING);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}
void BFMatcherHamming(benchmark::State& s) {
    orvb::label(s, "orvHammingDistance64x4u8", "opencv BFMatcher");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, kBytes, 1), q(1, kBytes, 2);
    const cv::Mat m(int(kDescriptors), int(kBytes), CV_8U, db.data), qm(1, int(kBytes), CV_8U, q.data);
    cv::BFMatcher matcher(cv::NORM_HAMMING);
    std::vector<cv::DMatch> matches;
    for (auto _ : s) {
        // Keeps just the nearest descriptor for the query, while batchDistance above writes all
        // 100,000 distances.
        matcher.match(qm, m, matches);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}
BENCHMARK(BatchDistanceHamming)->Apply(threadArgs);
BENCHMARK(BFMatcherHamming)->Apply(threadArgs);
#endif

BENCHMARK(HammingDistance64x4u8)->Apply(threadArgs);
BENCHMARK(DescriptorCopy)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
