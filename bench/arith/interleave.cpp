// Interleave and deinterleave beside OpenCV's merge and split and memcpy of
// the same bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/core.hpp>
#endif

namespace {

using orvb::Plane;

// Times joining two 8-bit planes into one plane of byte pairs and splitting it again, beside
// OpenCV's merge and split. Width and height are read from the benchmark arguments through two
// small helpers, and the width counts pairs, so the packed plane is twice as wide in bytes. Both
// directions touch the same memory, which makes their byte totals equal: 4 per pixel, or 262144 at
// 256 x 256.
uint32_t W(const benchmark::State& s) { return uint32_t(s.range(0)); }
uint32_t H(const benchmark::State& s) { return uint32_t(s.range(1)); }

// Two planes of w x h bytes and one of w x h byte pairs, read or written.
size_t interleaveBytes(const benchmark::State& s) { return orvb::callBytes(W(s), H(s), {1, 1}, 2); }
// One pair read and two single bytes written; the 2 stands for both destination planes together.
size_t deinterleaveBytes(const benchmark::State& s) { return orvb::callBytes(W(s), H(s), {2}, 2); }

void BM_orvInterleaveu8(benchmark::State& s) {
    orvb::label(s, "orvInterleaveu8", "orvik");
    orvb::setThreads(int(s.range(2)));
    // The packed destination takes 2 x W bytes per row, while the call below is given W, the width
    // of a single plane.
    Plane a(W(s), H(s), 1), b(W(s), H(s), 2), dst(2 * W(s), H(s));
    for (auto _ : s) {
        orvInterleaveu8(a.data, b.data, W(s), H(s), a.stride, b.stride, dst.data, dst.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, interleaveBytes(s));
}
void BM_memcpy_orvInterleaveu8(benchmark::State& s) {
    orvb::label(s, "orvInterleaveu8", "memcpy");
    // Uses the same byte function as the timed row, so the two can't drift apart.
    orvb::memcpyReference(s, interleaveBytes(s));
}
BENCHMARK(BM_orvInterleaveu8)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvInterleaveu8)->Apply(orvb::sizes);

void BM_orvDeinterleaveu8(benchmark::State& s) {
    orvb::label(s, "orvDeinterleaveu8", "orvik");
    orvb::setThreads(int(s.range(2)));
    // The source is the packed plane here, and d0 and d1 receive the first and second byte of the
    // pairs.
    Plane src(2 * W(s), H(s)), d0(W(s), H(s)), d1(W(s), H(s));
    for (auto _ : s) {
        orvDeinterleaveu8(src.data, W(s), H(s), src.stride, d0.data, d0.stride, d1.data, d1.stride);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, deinterleaveBytes(s));
}
void BM_memcpy_orvDeinterleaveu8(benchmark::State& s) {
    orvb::label(s, "orvDeinterleaveu8", "memcpy");
    orvb::memcpyReference(s, deinterleaveBytes(s));
}
BENCHMARK(BM_orvDeinterleaveu8)->Apply(orvb::sizes);
BENCHMARK(BM_memcpy_orvDeinterleaveu8)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void BM_cv_merge(benchmark::State& s) {
    orvb::label(s, "orvInterleaveu8", "opencv");
    orvb::setThreads(int(s.range(2)));
    Plane a(W(s), H(s), 1), b(W(s), H(s), 2), dst(2 * W(s), H(s));
    const int h = int(H(s)), w = int(W(s));
    // Headers over a and b, in the order merge takes them as channels 0 and 1.
    cv::Mat planes[2] = {cv::Mat(h, w, CV_8UC1, a.data, a.stride), cv::Mat(h, w, CV_8UC1, b.data, b.stride)};
    // CV_8UC2 makes w count pairs, so a row covers 2 x w bytes. The size and type are what merge
    // produces, so it writes into dst instead of allocating.
    cv::Mat out(h, w, CV_8UC2, dst.data, dst.stride);
    for (auto _ : s) {
        cv::merge(planes, 2, out);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, interleaveBytes(s));
}
BENCHMARK(BM_cv_merge)->Apply(orvb::sizes);

void BM_cv_split(benchmark::State& s) {
    orvb::label(s, "orvDeinterleaveu8", "opencv");
    orvb::setThreads(int(s.range(2)));
    Plane src(2 * W(s), H(s)), d0(W(s), H(s)), d1(W(s), H(s));
    const int h = int(H(s)), w = int(W(s));
    cv::Mat in(h, w, CV_8UC2, src.data, src.stride);
    // split needs one array element per channel, two for CV_8UC2. As the headers already have the
    // right size and type, the results go into d0 and d1.
    cv::Mat planes[2] = {cv::Mat(h, w, CV_8UC1, d0.data, d0.stride), cv::Mat(h, w, CV_8UC1, d1.data, d1.stride)};
    for (auto _ : s) {
        cv::split(in, planes);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, deinterleaveBytes(s));
}
BENCHMARK(BM_cv_split)->Apply(orvb::sizes);
#endif

}  // namespace

// Supplies main, which parses the benchmark flags and runs the rows registered by the BENCHMARK
// macros above.
BENCHMARK_MAIN();
