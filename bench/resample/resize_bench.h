// Shared pieces of the resizing benchmarks: a destination size as a ratio of
// the source's, the bytes a call moves, the orvik runner and OpenCV's resize
// beside it at the same thread count.
#pragma once

#include "bench_util.h"

#if ORVIK_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace orvb {

// The destination is num / den of the source on each axis.
struct Ratio {
    uint32_t num, den;
};

// The source read and the destination written, for args {w, h, workers}.
inline size_t resizeBytes(benchmark::State& s, Ratio r) {
    const size_t w = size_t(s.range(0)), h = size_t(s.range(1));
    return w * h + (w * r.num / r.den) * (h * r.num / r.den);
}

// f(src, w, h, srcStride, dst, ow, oh, dstStride) on random planes.
template <class F>
void runResize(benchmark::State& s, const char* subject, Ratio r, F&& f) {
    label(s, subject, "orvik");
    const uint32_t w = uint32_t(s.range(0)), h = uint32_t(s.range(1));
    const uint32_t ow = w * r.num / r.den, oh = h * r.num / r.den;
    setThreads(int(s.range(2)));
    Plane a(w, h, 1), d(ow, oh, 2);
    for (auto _ : s) {
        f(a.data, w, h, a.stride, d.data, ow, oh, d.stride);
        benchmark::ClobberMemory();
    }
    setBytes(s, resizeBytes(s, r));
}

#if ORVIK_HAVE_OPENCV
inline void cvResize(benchmark::State& s, const char* subject, Ratio r, int interp) {
    label(s, subject, "opencv");
    const int w = int(s.range(0)), h = int(s.range(1));
    setThreads(int(s.range(2)));
    Plane a(uint32_t(w), uint32_t(h), 1);
    cv::Mat ma(h, w, CV_8U, a.data, a.stride), md;
    const cv::Size out(int(w * r.num / r.den), int(h * r.num / r.den));
    for (auto _ : s) {
        cv::resize(ma, md, out, 0, 0, interp);
        benchmark::ClobberMemory();
    }
    setBytes(s, resizeBytes(s, r));
}
#endif

}  // namespace orvb
