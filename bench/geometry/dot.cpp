// Descriptor dot products (10,000 descriptors against one query, four at a
// call) and the f32 block dot product, beside OpenCV's batchDistance and
// Mat::dot and a memcpy of the descriptor bytes.
#include "bench_util.h"
#include "geometry/descriptors.h"
#include "orvik.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

// Must be a multiple of four: the loops below handle descriptors j to j + 3 at a time, and a
// remainder would make the last call write past the end of out.
constexpr size_t kDescriptors = 10000;

// The worker count is the sole argument here, so these benchmarks read it from range(0).
void threadArgs(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(4)->ArgName("workers")->UseRealTime();
}

void DotProduct36x4s8(benchmark::State& s) {
    orvb::label(s, "orvDotProduct36x4s8", "orvik");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, 36, 1), q(1, 36, 2);
    // The random bytes are reinterpreted as signed values. Even 36 products of (-128) * (-128) add
    // up to 589824, well inside an int32_t.
    const int8_t* a = reinterpret_cast<const int8_t*>(q.data);
    std::vector<int32_t> out(kDescriptors);
    for (auto _ : s) {
        // One call covers four neighbouring descriptors, 36 bytes apart. For j = 4 it starts at
        // byte 144 of the set and fills out[4] to out[7].
        for (size_t j = 0; j < kDescriptors; j += 4) {
            const auto* b = reinterpret_cast<const int8_t*>(db.at(j));
            orvDotProduct36x4s8(a, b, b + 36, b + 72, b + 108, out.data() + j);
        }
        benchmark::ClobberMemory();
    }
    // Counts the 360,000 descriptor bytes; the query and the results are left out.
    orvb::setBytes(s, kDescriptors * 36);
}

void DotProductNorm64x4u8(benchmark::State& s) {
    orvb::label(s, "orvDotProductNorm64x4u8", "orvik");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, 64, 1), q(1, 64, 2);
    // The inverse norms are constants, not computed from the descriptors. The outputs are
    // therefore not true normalised similarities and serve for timing only.
    std::vector<float> inv(kDescriptors, 1.f / 1000), out(kDescriptors);
    for (auto _ : s) {
        for (size_t j = 0; j < kDescriptors; j += 4) {
            const uint8_t* b = db.at(j);
            orvDotProductNorm64x4u8(q.data, 1.f / 900, b, b + 64, b + 128, b + 192, inv.data() + j, out.data() + j);
        }
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * 64);
}

// The bandwidth reference: a memcpy of the descriptor bytes.
template <size_t Bytes>
void DescriptorCopy(benchmark::State& s) {
    // A size other than 36 gets the 64-byte label, so a new instantiation needs its own case here
    // and in BatchDistanceL2.
    orvb::label(s, Bytes == 36 ? "orvDotProduct36x4s8" : "orvDotProductNorm64x4u8", "memcpy");
    // The copy takes its worker count directly, which is why setThreads is not called here.
    orvb::StripedCopy copy(kDescriptors * Bytes, int(s.range(0)));
    for (auto _ : s) {
        copy.run();
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * Bytes);
}

// f32 block dot product of two 512 x 512 blocks.
constexpr uint32_t kBlock = 512;
void BlockDotProductf32(benchmark::State& s) {
    orvb::label(s, "orvBlockDotProductf32", "orvik");
    orvb::setThreads(int(s.range(0)));
    orvb::Plane a(4 * kBlock, kBlock, 1), b(4 * kBlock, kBlock, 2);
    // Replaces the planes' contents with floats. The same calls in MatDot give both sides the same
    // input.
    a.fillF32(kBlock, kBlock, 3);
    b.fillF32(kBlock, kBlock, 4);
    float r = 0;
    for (auto _ : s) {
        // Adding to r across iterations and passing it to DoNotOptimize keeps the result in use,
        // so the call can't be removed.
        r += orvBlockDotProductf32(reinterpret_cast<const float*>(a.data), kBlock, kBlock, a.stride,
                                   reinterpret_cast<const float*>(b.data), b.stride);
        benchmark::DoNotOptimize(r);
    }
    // Two blocks of 4-byte floats are read, 8 bytes per element pair or 2 MiB per call.
    orvb::setBytes(s, size_t(8) * kBlock * kBlock);
}

#if ORVIK_HAVE_OPENCV
// L2 distances of the query to every descriptor (the matcher's inner loop).
template <size_t Bytes>
void BatchDistanceL2(benchmark::State& s) {
    orvb::label(s, Bytes == 36 ? "orvDotProduct36x4s8" : "orvDotProductNorm64x4u8", "opencv");
    orvb::setThreads(int(s.range(0)));
    orvb::Descriptors db(kDescriptors, Bytes, 1), q(1, Bytes, 2);
    // Each descriptor becomes one row of m, with the packed layout as its stride. The elements are
    // unsigned for both sizes, while orvDotProduct36x4s8 reads them as signed.
    const cv::Mat m(static_cast<int>(kDescriptors), static_cast<int>(Bytes), CV_8U, db.data), qm(1, static_cast<int>(Bytes), CV_8U, q.data);
    cv::Mat dist;
    for (auto _ : s) {
        // With no index output requested, this yields a 1 x 10000 row of distances. NORM_L2
        // includes the square root.
        cv::batchDistance(qm, m, dist, CV_32F, cv::noArray(), cv::NORM_L2);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, kDescriptors * Bytes);
}
void MatDot(benchmark::State& s) {
    orvb::label(s, "orvBlockDotProductf32", "opencv");
    orvb::setThreads(int(s.range(0)));
    orvb::Plane a(4 * kBlock, kBlock, 1), b(4 * kBlock, kBlock, 2);
    a.fillF32(kBlock, kBlock, 3);
    b.fillF32(kBlock, kBlock, 4);
    const cv::Mat ma(kBlock, kBlock, CV_32F, a.data, a.stride), mb(kBlock, kBlock, CV_32F, b.data, b.stride);
    // Mat::dot returns a double, so the sum is kept in one, while the library's benchmark sums in
    // float.
    double r = 0;
    for (auto _ : s) {
        r += ma.dot(mb);
        benchmark::DoNotOptimize(r);
    }
    orvb::setBytes(s, size_t(8) * kBlock * kBlock);
}
BENCHMARK(BatchDistanceL2<36>)->Apply(threadArgs);
BENCHMARK(BatchDistanceL2<64>)->Apply(threadArgs);
BENCHMARK(MatDot)->Apply(threadArgs);
#endif

BENCHMARK(DotProduct36x4s8)->Apply(threadArgs);
BENCHMARK(DescriptorCopy<36>)->Apply(threadArgs);
BENCHMARK(DotProductNorm64x4u8)->Apply(threadArgs);
BENCHMARK(DescriptorCopy<64>)->Apply(threadArgs);
BENCHMARK(BlockDotProductf32)->Apply(threadArgs);

}  // namespace

BENCHMARK_MAIN();
