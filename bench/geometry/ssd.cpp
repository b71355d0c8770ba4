// Squared distances of one 36-element query to 10,000 descriptors, beside
// OpenCV's batchDistance (L2, on the same descriptors as floats) and a
// memcpy of the descriptor bytes.
#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Times one query against a database of signed byte vectors through orvik and through OpenCV, with
// a plain copy as reference. Inputs are built before the timing loops. The orvik and OpenCV rows
// must keep the same seeds (1 for the database, 2 for the query) to work on equal data, and the
// three rows report the same 10000 * 36 = 360,000 bytes.
constexpr size_t kDescriptors = 10000, kBytes = 36;

void threadArgs(benchmark::internal::Benchmark* b) { b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime(); }

void SumOfSquaredDiffs36xNs8(benchmark::State& s) {
    orvb::label(s, "orvSumOfSquaredDiffs36xNs8", "orvik");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, kBytes, 1), q(1, kBytes, 2);
    std::vector<const int8_t*> b(kDescriptors);
    // The function takes one pointer per descriptor; these point into db, which must outlive the
    // loop.
    for (size_t j = 0; j < kDescriptors; ++j) b[j] = reinterpret_cast<const int8_t*>(db.at(j));
    std::vector<float> inv(kDescriptors, 1.f / 400), out(kDescriptors);
    for (auto _ : s) {
        orvSumOfSquaredDiffs36xNs8(reinterpret_cast<const int8_t*>(q.data), 1.f / 400, b.data(), inv.data(),
                                   uint32_t(kDescriptors), out.data());
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}

void DescriptorCopy(benchmark::State& s) {
    orvb::label(s, "orvSumOfSquaredDiffs36xNs8", "memcpy");
    orvb::StripedCopy copy(kDescriptors * kBytes, int(s.range(0)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}

#if ORVIK_HAVE_OPENCV
void BatchDistanceL2Sqr(benchmark::State& s) {
    orvb::label(s, "orvSumOfSquaredDiffs36xNs8", "opencv");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, kBytes, 1), q(1, kBytes, 2);
    cv::Mat m, qm;
    // batchDistance takes no signed 8-bit input, so both sides become floats here, outside the
    // timing. The header gives no row step, so it relies on descriptors lying 36 bytes apart.
    cv::Mat(int(kDescriptors), int(kBytes), CV_8S, db.data).convertTo(m, CV_32F);
    cv::Mat(1, int(kBytes), CV_8S, q.data).convertTo(qm, CV_32F);
    cv::Mat dist;
    for (auto _ : s) {
        // NORM_L2SQR leaves out the square root, to match squared distances.
        cv::batchDistance(qm, m, dist, CV_32F, cv::noArray(), cv::NORM_L2SQR);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * kBytes);
}
BENCHMARK(BatchDistanceL2Sqr)->Apply(threadArgs);
#endif

BENCHMARK(SumOfSquaredDiffs36xNs8)->Apply(threadArgs);
BENCHMARK(DescriptorCopy)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
