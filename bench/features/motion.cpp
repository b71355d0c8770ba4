// Motion history beside cv::motempl::updateMotionHistory, and the memcpy of
// its bytes.
#include "bench_util.h"
#include "orvik.h"
#if ORVIK_HAVE_OPENCV
#include <opencv2/optflow/motempl.hpp>
#endif

namespace {

// Times one motion history update per iteration, on a byte silhouette and a history plane of four
// bytes per pixel that persists across iterations. The timestamp starts at 1000 and rises by one
// per call with a duration of 100, so successive calls continue one history. The OpenCV version
// follows the same timeline, and the memcpy run uses the same byte count.
void MotionHistory(benchmark::State& s) {
    orvb::label(s, "orvUpdateMotionHistoryu8s32", "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane sil(w, h, 1), mhi(w * 4, h, 2);
    int32_t t = 1000;
    for (auto _ : s) {
        orvUpdateMotionHistoryu8s32(sil.data, w, h, sil.stride, reinterpret_cast<int32_t*>(mhi.data), mhi.stride,
                                    t++, 100);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1, 4}, 4));
}
BENCHMARK(MotionHistory)->Apply(orvb::sizes);

#if ORVIK_HAVE_OPENCV
void cv_updateMotionHistory(benchmark::State& s) {
    orvb::label(s, "orvUpdateMotionHistoryu8s32", "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    orvb::setThreads(int(s.range(2)));
    orvb::Plane sil(w, h, 1), mhi(w * 4, h, 2);
    // OpenCV needs a 32-bit float history, whereas the orvik call uses int32. Both take four bytes
    // per pixel, so the plane sizes and byte counts agree.
    cv::Mat m(h, w, CV_8U, sil.data, sil.stride), hist(h, w, CV_32F, mhi.data, mhi.stride);
    // Writes through the header into mhi itself, so the history starts from defined float values
    // before the first timestamp.
    hist = 0.f;
    double t = 1000;
    for (auto _ : s) {
        cv::motempl::updateMotionHistory(m, hist, t++, 100);
        benchmark::ClobberMemory();
    }
    orvb::setBytes(s, orvb::callBytes(w, h, {1, 4}, 4));
}
BENCHMARK(cv_updateMotionHistory)->Apply(orvb::sizes);
#endif

void memcpy_motion(benchmark::State& s) {
    orvb::label(s, "orvUpdateMotionHistoryu8s32", "memcpy");
    orvb::memcpyReference(s, orvb::callBytes(uint32_t(s.range(0)), uint32_t(s.range(1)), {1, 4}, 4));
}
BENCHMARK(memcpy_motion)->Apply(orvb::sizes);

}  // namespace

BENCHMARK_MAIN();
